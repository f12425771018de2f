#pragma once
// The takeoff panel's "Depodan düş + PDF rapor": hands the calculated totals, the drawing's file
// name and the project name to the stock tab's deduction.
#include <functional>
#include <optional>
#include <string>

#include <QString>

namespace velkora::app {

class MainWindow;

class DeductionHandoff {
 public:
  explicit DeductionHandoff(MainWindow& w) : w_(w) {}

  // Slot of `_btn_metraj_depodan_dus`: refuses without a calculation, with empty totals or
  // without a stock tab (each with its own box); otherwise runs the stock tab's deduction.
  void _on_metraj_depodan_dus_clicked();

  // The project package saved or opened last; none until projects are saved and opened.
  using ProjectPath = std::function<std::optional<QString>()>;
  void set_current_project_path(ProjectPath fn) { project_path_ = std::move(fn); }
  std::optional<QString> _current_project_path() const;

  // The project name booked with the deduction: the stem of the project package, else of the
  // drawing's path, else of its file name; a name of blanks only counts as none.
  static std::string deduction_project_name(const std::optional<QString>& project_path,
                                            const std::optional<QString>& drawing_path,
                                            const std::string& dxf_filename);

 private:
  MainWindow& w_;
  ProjectPath project_path_;
};

}  // namespace velkora::app
