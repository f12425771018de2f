#pragma once
// The modal "Hesapla" dialog: one floor × apartment pair of spin boxes per region of the drawing
// and one for the groups outside every region ("Genel"). Accepting it writes the values into the
// regions and the window's general multipliers; cancelling writes nothing.
#include <vector>

#include <QDialog>

class QSpinBox;

namespace velkora::app {

class MainWindow;

class _MetrajCalculationDialog : public QDialog {
 public:
  // The spin boxes of one region row.
  struct RegionRow {
    int region_idx = 0;
    QSpinBox* floor = nullptr;
    QSpinBox* apartment = nullptr;
  };

  // Reads the window's regions and general multipliers; changes nothing until accepted.
  explicit _MetrajCalculationDialog(MainWindow& w);

  // Each region row's pair becomes the region's floor and apartment multipliers (for rows whose
  // region is still in the list), the "Genel" pair the general multipliers; then accepts.
  void _on_accept();

  const std::vector<RegionRow>& region_rows() const { return rows_; }
  QSpinBox* general_floor_spin() const { return general_floor_; }
  QSpinBox* general_apartment_spin() const { return general_apartment_; }

 private:
  MainWindow& w_;
  std::vector<RegionRow> rows_;
  QSpinBox* general_floor_ = nullptr;
  QSpinBox* general_apartment_ = nullptr;
};

}  // namespace velkora::app
