#pragma once
// The appearance record of the main window (panel widths, mode-button shape, button and tab
// compactness), its store, and the modeless panel of sliders that edits it live.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <nlohmann/json.hpp>

class QCheckBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace velkora::ui {

// Sizes in pixels. The field order is the order of the stored JSON object.
struct AdminSettings {
  int left_panel_width = 200;
  int right_panel_width = 450;
  // Wide enough for the longest label on one line; where four of them do not fit the right
  // panel's row, the row wraps.
  int mode_btn_width = 100;
  int mode_btn_height = 84;
  int mode_btn_font_px = 11;
  int mode_btn_radius = 8;
  bool mode_btn_layout_horizontal = true;
  int side_btn_min_height = 22;
  int side_btn_padding_v = 4;
  int side_btn_padding_h = 8;
  int side_btn_font_px = 12;
  int left_btn_min_height = 22;
  int left_btn_padding_v = 4;
  int left_btn_padding_h = 8;
  int left_btn_font_px = 12;
  int groupbox_margin_top = 14;
  int groupbox_padding = 12;
  int base_font_px = 12;
  int table_row_height = 24;
  int tab_font_px = 12;
  int tab_padding_v = 6;
  int tab_padding_h = 14;
  bool show_mode_buttons = true;
  bool show_metraj_report_block = true;

  static AdminSettings defaults() { return {}; }
  // The 24 names and values in field order.
  nlohmann::ordered_json to_dict() const;
  // Keys that are no field names are ignored, missing ones keep their defaults; values are taken
  // as they stand (only numbers beyond +-1000000 are cut there, to stay inside int). A value of
  // the wrong JSON type (a text or a fraction for a size, a number for a flag) throws
  // std::invalid_argument.
  static AdminSettings from_dict(const nlohmann::ordered_json& d);

  bool operator==(const AdminSettings&) const = default;
};

// Inclusive range and step of one whole-number field, as the panel's slider offers it.
struct AdminFieldRange {
  const char* name;
  int AdminSettings::*member;
  int minimum;
  int maximum;
  int step;
};
// Every whole-number field with its range, in field order.
const std::vector<AdminFieldRange>& admin_field_ranges();

// The record with every whole number brought into its range.
AdminSettings clamp_to_ranges(AdminSettings s);

// Store pair and key of the record.
inline constexpr const char* kAdminStoreOrganisation = "qirana";
inline constexpr const char* kAdminStoreApplication = "admin_panel";
inline constexpr const char* kAdminStoreKey = "admin_panel/state_json";

// The stored record; the defaults when nothing is stored or the text is not a JSON object of
// readable values. Out-of-range numbers are brought into their slider ranges.
AdminSettings load_admin_settings();
// Writes the record's JSON text under the key and syncs the store at once.
void save_admin_settings(const AdminSettings& s);

// A slider beside a spin box over the same range; moving either one moves the other.
class _SliderRow : public QWidget {
  Q_OBJECT
 public:
  _SliderRow(int minimum, int maximum, int value, int step = 1, const QString& suffix = QString(),
             QWidget* parent = nullptr);
  int value() const;
  // Sets both controls without reporting anything.
  void setValue(int v);
  QSlider* slider() const { return slider_; }
  QSpinBox* spin() const { return spin_; }

 signals:
  void valueChanged(int value);

 private:
  QSlider* slider_ = nullptr;
  QSpinBox* spin_ = nullptr;
};

// The modeless appearance panel. Every change of a control is applied at once through the change
// callback; closing only hides the panel.
class AdminPanelDialog : public QDialog {
  Q_OBJECT
 public:
  using ChangeCallback = std::function<void(const AdminSettings&)>;
  // `initial` empty: the stored record. `on_change` may be empty; its failures are ignored.
  AdminPanelDialog(QWidget* parent, std::optional<AdminSettings> initial,
                   ChangeCallback on_change = {});

  // The record of the current control values (the report-block flag carried over).
  AdminSettings settings() const;
  // The record the panel last reported.
  const AdminSettings& current() const { return current_; }

  // The controls, for the window's tests.
  _SliderRow* row(const std::string& field) const;
  QCheckBox* layout_check() const { return chk_horizontal_; }
  QCheckBox* visible_check() const { return chk_visible_; }
  QPushButton* reset_button() const { return btn_reset_; }
  QPushButton* save_button() const { return btn_save_; }
  QPushButton* close_button() const { return btn_close_; }
  QTabWidget* tabs() const { return tabs_; }
  QTimer* save_feedback_timer() const { return save_feedback_; }

 signals:
  void settingsChanged(const velkora::ui::AdminSettings& s);

 private:
  void build();
  void set_widgets(const AdminSettings& s);
  void on_control_changed();
  void on_reset();
  void on_save();

  AdminSettings current_;
  ChangeCallback on_change_;
  bool setting_widgets_ = false;
  std::vector<std::pair<std::string, _SliderRow*>> rows_;
  QCheckBox* chk_horizontal_ = nullptr;
  QCheckBox* chk_visible_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QPushButton* btn_reset_ = nullptr;
  QPushButton* btn_save_ = nullptr;
  QPushButton* btn_close_ = nullptr;
  QTimer* save_feedback_ = nullptr;
};

}  // namespace velkora::ui
