#include "cad_engine/ui/admin_panel.h"

#include <algorithm>
#include <stdexcept>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "cad_engine/services/settings_factory.h"
#include "cad_engine/ui/wheel_guard.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"

namespace velkora::ui {

namespace {

using Json = nlohmann::ordered_json;

// One field of the record in stored order: a whole number or a flag.
struct FieldRef {
  const char* name;
  // Exactly one of the two member pointers is set in each row. to_dict and from_dict test `number`
  // first and otherwise use `flag` unchecked, so a row with neither would dereference a null
  // member pointer.
  int AdminSettings::*number = nullptr;
  bool AdminSettings::*flag = nullptr;
};

// The order here becomes the key order of the stored text, because ordered_json keeps insertion
// order. A setting needs a row here to be saved and loaded; a numeric one also needs a row in
// admin_field_ranges to be clamped or given a slider.
const std::vector<FieldRef>& fields() {
  using S = AdminSettings;
  static const std::vector<FieldRef> list = {
      {"left_panel_width", &S::left_panel_width},
      {"right_panel_width", &S::right_panel_width},
      {"mode_btn_width", &S::mode_btn_width},
      {"mode_btn_height", &S::mode_btn_height},
      {"mode_btn_font_px", &S::mode_btn_font_px},
      {"mode_btn_radius", &S::mode_btn_radius},
      {"mode_btn_layout_horizontal", nullptr, &S::mode_btn_layout_horizontal},
      {"side_btn_min_height", &S::side_btn_min_height},
      {"side_btn_padding_v", &S::side_btn_padding_v},
      {"side_btn_padding_h", &S::side_btn_padding_h},
      {"side_btn_font_px", &S::side_btn_font_px},
      {"left_btn_min_height", &S::left_btn_min_height},
      {"left_btn_padding_v", &S::left_btn_padding_v},
      {"left_btn_padding_h", &S::left_btn_padding_h},
      {"left_btn_font_px", &S::left_btn_font_px},
      {"groupbox_margin_top", &S::groupbox_margin_top},
      {"groupbox_padding", &S::groupbox_padding},
      {"base_font_px", &S::base_font_px},
      {"table_row_height", &S::table_row_height},
      {"tab_font_px", &S::tab_font_px},
      {"tab_padding_v", &S::tab_padding_v},
      {"tab_padding_h", &S::tab_padding_h},
      {"show_mode_buttons", nullptr, &S::show_mode_buttons},
      {"show_metraj_report_block", nullptr, &S::show_metraj_report_block},
  };
  return list;
}

// Compares text, not pointers, since `name` comes from other string literals. Gives null for a
// name without a range, such as the flags; add_rows and set_widgets dereference the result
// directly, so they may pass on just names from the range table.
const AdminFieldRange* range_of(const std::string& name) {
  for (const auto& r : admin_field_ranges())
    if (name == r.name) return &r;
  return nullptr;
}

std::unique_ptr<QSettings> open_store() {
  return make_settings(QString::fromLatin1(kAdminStoreOrganisation),
                       QString::fromLatin1(kAdminStoreApplication));
}

}  // namespace

// Numbers go in as JSON integers and flags as JSON booleans, the very types from_dict insists on,
// so a record survives the round trip.
Json AdminSettings::to_dict() const {
  Json d = Json::object();
  for (const auto& f : fields()) {
    if (f.number) d[f.name] = this->*f.number;
    else d[f.name] = this->*f.flag;
  }
  return d;
}

// Starts from a default-constructed record and overwrites the fields whose keys are present, so
// {"base_font_px": 14} changes that one field. Unknown keys are ignored. A wrong type throws
// instead of being skipped, and the caller then gets no record at all.
AdminSettings AdminSettings::from_dict(const Json& d) {
  AdminSettings s;
  if (!d.is_object()) throw std::invalid_argument("not an object");
  for (const auto& f : fields()) {
    auto it = d.find(f.name);
    if (it == d.end()) continue;
    if (f.number) {
      // Whole numbers only: a fraction or a text is no pixel size.
      if (!it->is_number_integer()) throw std::invalid_argument(std::string("not a whole number: ") + f.name);
      const auto v = it->get<long long>();
      // Far outside any size; kept inside int so the later clamp sees a sane number.
      s.*f.number = static_cast<int>(std::clamp<long long>(v, -1000000, 1000000));
    } else {
      // A stored 0 or 1 is not taken for a flag; it throws like any other wrong type.
      if (!it->is_boolean()) throw std::invalid_argument(std::string("not a flag: ") + f.name);
      s.*f.flag = it->get<bool>();
    }
  }
  return s;
}

// Each row holds name, member, minimum, maximum and step. The same bounds clamp a loaded record
// and limit its slider, so a loaded value can be shown unchanged. The minimum must not exceed the
// maximum, or std::clamp is undefined. The step sets how far one key press or arrow click moves;
// values between steps remain valid.
const std::vector<AdminFieldRange>& admin_field_ranges() {
  using S = AdminSettings;
  static const std::vector<AdminFieldRange> list = {
      {"left_panel_width", &S::left_panel_width, 180, 420, 4},
      {"right_panel_width", &S::right_panel_width, 280, 520, 4},
      {"mode_btn_width", &S::mode_btn_width, 60, 200, 2},
      {"mode_btn_height", &S::mode_btn_height, 40, 180, 2},
      {"mode_btn_font_px", &S::mode_btn_font_px, 8, 18, 1},
      {"mode_btn_radius", &S::mode_btn_radius, 0, 24, 1},
      {"side_btn_min_height", &S::side_btn_min_height, 16, 60, 1},
      {"side_btn_padding_v", &S::side_btn_padding_v, 0, 16, 1},
      {"side_btn_padding_h", &S::side_btn_padding_h, 2, 24, 1},
      {"side_btn_font_px", &S::side_btn_font_px, 8, 18, 1},
      {"left_btn_min_height", &S::left_btn_min_height, 16, 60, 1},
      {"left_btn_padding_v", &S::left_btn_padding_v, 0, 16, 1},
      {"left_btn_padding_h", &S::left_btn_padding_h, 2, 24, 1},
      {"left_btn_font_px", &S::left_btn_font_px, 8, 18, 1},
      {"groupbox_margin_top", &S::groupbox_margin_top, 6, 30, 1},
      {"groupbox_padding", &S::groupbox_padding, 4, 24, 1},
      {"base_font_px", &S::base_font_px, 9, 18, 1},
      {"table_row_height", &S::table_row_height, 16, 60, 1},
      {"tab_font_px", &S::tab_font_px, 9, 18, 1},
      {"tab_padding_v", &S::tab_padding_v, 2, 16, 1},
      {"tab_padding_h", &S::tab_padding_h, 4, 28, 1},
  };
  return list;
}

// Works on its own copy and leaves the flags alone, as they have no range. A left_panel_width of 0
// becomes 180 and one of 100000 becomes 420.
AdminSettings clamp_to_ranges(AdminSettings s) {
  for (const auto& r : admin_field_ranges()) s.*r.member = std::clamp(s.*r.member, r.minimum, r.maximum);
  return s;
}

AdminSettings load_admin_settings() {
  try {
    auto store = open_store();
    const QString text = store->value(QString::fromLatin1(kAdminStoreKey)).toString();
    if (text.isEmpty()) return AdminSettings::defaults();
    const Json d = platform::json_parse(text.toStdString());
    if (!d.is_object()) return AdminSettings::defaults();
    // The record is applied to the window at start: a hand-edited store with a width of 0 or
    // 100000 must not leave the window unusable, and the sliders could not show it either.
    return clamp_to_ranges(AdminSettings::from_dict(d));
  } catch (const std::exception& error) {
    platform::log_ignored("admin panel: read the stored appearance, taking the defaults", error);
    return AdminSettings::defaults();
  }
}

// Stores the numbers as given, without clamping; load_admin_settings applies the ranges when it
// reads them back.
void save_admin_settings(const AdminSettings& s) {
  auto store = open_store();
  // Compact one-line object; every key is ASCII and every value a number or a flag.
  store->setValue(QString::fromLatin1(kAdminStoreKey),
                  QString::fromStdString(platform::json_dump(s.to_dict(), -1)));
  // Writes the change out now instead of leaving it to the destructor of `store`.
  store->sync();
}

// ---------------------------------------------------------------------------------------------

_SliderRow::_SliderRow(int minimum, int maximum, int value, int step, const QString& suffix,
                       QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);

  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(minimum, maximum);
  slider_->setSingleStep(step);
  // A page step is five single steps, so a row with step 4 jumps 20; the lower bound of 1 keeps
  // paging alive if the step is 0.
  slider_->setPageStep(std::max(5 * step, 1));
  slider_->setMinimumWidth(160);
  slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  spin_ = new QSpinBox(this);
  spin_->setRange(minimum, maximum);
  spin_->setSingleStep(step);
  spin_->setSuffix(suffix);
  spin_->setFixedWidth(82);

  row->addWidget(slider_, 1);
  row->addWidget(spin_, 0);
  // Runs before the connections below and blocks signals itself, so building a row reports
  // nothing.
  setValue(value);

  // Each control mirrors the other silently, so one move reports exactly once.
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    {
      QSignalBlocker block(spin_);
      spin_->setValue(v);
    }
    // Emitted after the blocker's scope has ended, so a listener finds both controls in agreement
    // and able to signal again.
    emit valueChanged(v);
  });
  connect(spin_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    {
      QSignalBlocker block(slider_);
      slider_->setValue(v);
    }
    emit valueChanged(v);
  });
}

// Either control would do: they share one range, and every change to one is copied to the other.
int _SliderRow::value() const { return spin_->value(); }

// Sets both controls without emitting valueChanged, so code that changes a row must announce the
// change itself, as on_reset does. A value out of range is limited by both controls to the same
// bound.
void _SliderRow::setValue(int v) {
  QSignalBlocker a(slider_);
  QSignalBlocker b(spin_);
  slider_->setValue(v);
  spin_->setValue(v);
}

// ---------------------------------------------------------------------------------------------

namespace {

struct RowLabel {
  // Must name a row of admin_field_ranges, since add_rows takes the bounds and the member from
  // there.
  const char* field;
  const char* label;
};

QScrollArea* scroll_page(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  // Scrolling a page over its spin boxes must not change the window's settings.
  guard_wheel_under(content);
  return scroll;
}

QFormLayout* form_on(QWidget* host) {
  auto* form = new QFormLayout(host);
  form->setSpacing(10);
  // A slider row is at least 250 px wide; beside a long label it would not fit the panel's
  // width, so such a row puts its slider under the label instead of being cut off.
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  return form;
}

}  // namespace

AdminPanelDialog::AdminPanelDialog(QWidget* parent, std::optional<AdminSettings> initial,
                                   ChangeCallback on_change)
    : QDialog(parent),
      current_(initial ? *initial : load_admin_settings()),
      on_change_(std::move(on_change)) {
  setObjectName(QStringLiteral("adminPanelDialog"));
  setWindowTitle(QStringLiteral("⚙ Yönetici Paneli — UI Ayarları"));
  setModal(false);
  resize(460, 720);
  setMinimumSize(420, 540);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  build();
  set_widgets(current_);
  connect(this, &AdminPanelDialog::settingsChanged, this, [this](const AdminSettings& s) {
    if (!on_change_) return;
    // A failing window update must not take the panel down with it.
    try {
      on_change_(s);
    } catch (...) {
      platform::log_ignored("admin panel: apply the appearance to the window");
    }
  });
}

// Runs once, after current_ is set, because each new row takes its starting value from it. The
// page widgets are created without a parent and get their owner when they are added to a layout,
// scroll area or tab.
void AdminPanelDialog::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(10, 10, 10, 10);
  root->setSpacing(8);

  auto* title = new QLabel(QStringLiteral("⚙ Yönetici Paneli"), this);
  title->setStyleSheet(QStringLiteral(
      "font-size: 16px; font-weight: bold; color: #fef3c7; padding: 6px 4px;"));
  root->addWidget(title);
  auto* sub = new QLabel(QStringLiteral("Tüm panel boyutları, buton ölçüleri ve fontlar buradan "
                                        "ayarlanır. Değişiklikler anında uygulanır."),
                         this);
  sub->setWordWrap(true);
  sub->setStyleSheet(QStringLiteral("color: #94a3b8; font-size: 11px;"));
  root->addWidget(sub);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("adminTabs"));
  root->addWidget(tabs_, 1);

  const QString px = QStringLiteral(" px");
  // Entering a row in rows_ is what makes set_widgets and settings() include it, so a further
  // slider needs just a label here and its rows in the two field tables.
  auto add_rows = [&](QFormLayout* form, std::initializer_list<RowLabel> labels) {
    for (const auto& l : labels) {
      const AdminFieldRange* r = range_of(l.field);
      auto* row = new _SliderRow(r->minimum, r->maximum, current_.*r->member, r->step, px);
      form->addRow(QString::fromUtf8(l.label), row);
      rows_.emplace_back(l.field, row);
      // The new value is dropped because on_control_changed reads all controls again.
      connect(row, &_SliderRow::valueChanged, this, [this] { on_control_changed(); });
    }
  };

  {
    auto* page = new QWidget;
    add_rows(form_on(page), {{"left_panel_width", "Sol panel genişliği:"},
                             {"right_panel_width", "Sağ panel genişliği:"}});
    tabs_->addTab(scroll_page(page), QStringLiteral("Paneller"));
  }
  {
    auto* page = new QWidget;
    QFormLayout* form = form_on(page);
    add_rows(form, {{"mode_btn_width", "Genişlik:"},
                    {"mode_btn_height", "Yükseklik:"},
                    {"mode_btn_font_px", "Yazı boyutu:"},
                    {"mode_btn_radius", "Köşe yuvarlaklığı:"}});
    chk_horizontal_ = new QCheckBox(QStringLiteral("Yan yana göster (kapalıysa alt alta)"));
    form->addRow(QStringLiteral("Düzen:"), chk_horizontal_);
    chk_visible_ = new QCheckBox(QStringLiteral("Mod butonları görünür"));
    form->addRow(QStringLiteral("Görünürlük:"), chk_visible_);
    // toggled also fires when code calls setChecked, which is why set_widgets blocks the signals
    // of both boxes.
    connect(chk_horizontal_, &QCheckBox::toggled, this, [this] { on_control_changed(); });
    connect(chk_visible_, &QCheckBox::toggled, this, [this] { on_control_changed(); });
    tabs_->addTab(scroll_page(page), QStringLiteral("Mod butonları"));
  }
  {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setSpacing(8);
    auto* right = new QGroupBox(QStringLiteral("Sağ panel butonları (Hesapla / Depodan düş / Rapor)"));
    add_rows(form_on(right), {{"side_btn_min_height", "Min yükseklik:"},
                              {"side_btn_padding_v", "Dikey padding:"},
                              {"side_btn_padding_h", "Yatay padding:"},
                              {"side_btn_font_px", "Yazı boyutu:"}});
    auto* left = new QGroupBox(QStringLiteral("Sol panel butonları (Dosya / Proje / Görünüm)"));
    add_rows(form_on(left), {{"left_btn_min_height", "Min yükseklik:"},
                             {"left_btn_padding_v", "Dikey padding:"},
                             {"left_btn_padding_h", "Yatay padding:"},
                             {"left_btn_font_px", "Yazı boyutu:"}});
    // The long group titles would otherwise be wider than the panel and cut off.
    for (QGroupBox* g : {right, left}) g->setStyleSheet(QStringLiteral("QGroupBox { font-size: 12px; }"));
    col->addWidget(right);
    col->addWidget(left);
    // Takes up the spare height, so the two groups stay together at the top of the page.
    col->addStretch(1);
    tabs_->addTab(scroll_page(page), QStringLiteral("Butonlar"));
  }
  {
    auto* page = new QWidget;
    add_rows(form_on(page), {{"groupbox_margin_top", "GroupBox üst boşluk:"},
                             {"groupbox_padding", "GroupBox iç padding:"},
                             {"base_font_px", "Genel yazı boyutu:"},
                             {"table_row_height", "Tablo satır yüksekliği:"},
                             {"tab_font_px", "Sekme yazı boyutu:"},
                             {"tab_padding_v", "Sekme dikey padding:"},
                             {"tab_padding_h", "Sekme yatay padding:"}});
    tabs_->addTab(scroll_page(page), QStringLiteral("Genel / Tablo"));
  }

  auto* buttons = new QHBoxLayout;
  btn_reset_ = new QPushButton(QStringLiteral("↺ Varsayılana sıfırla"), this);
  btn_save_ = new QPushButton(QStringLiteral("💾 Kaydet"), this);
  btn_save_->setToolTip(QStringLiteral(
      "Mevcut ayarları kalıcı olarak kaydet (uygulama yeniden açıldığında yüklenir)."));
  btn_close_ = new QPushButton(QStringLiteral("Kapat"), this);
  buttons->addWidget(btn_reset_);
  buttons->addStretch(1);
  buttons->addWidget(btn_save_);
  buttons->addWidget(btn_close_);
  root->addLayout(buttons);

  save_feedback_ = new QTimer(this);
  // Fires once per save and puts the button's usual caption back after 1.5 seconds.
  save_feedback_->setSingleShot(true);
  save_feedback_->setTimerType(Qt::PreciseTimer);
  save_feedback_->setInterval(1500);
  connect(save_feedback_, &QTimer::timeout, this,
          [this] { btn_save_->setText(QStringLiteral("💾 Kaydet")); });

  connect(btn_reset_, &QPushButton::clicked, this, [this] { on_reset(); });
  connect(btn_save_, &QPushButton::clicked, this, [this] { on_save(); });
  // A plain close hides the panel; it keeps its record for the next showing.
  connect(btn_close_, &QPushButton::clicked, this, [this] { close(); });
}

// Null for a field without a slider, the flags included. The row still belongs to the dialog.
_SliderRow* AdminPanelDialog::row(const std::string& field) const {
  for (const auto& [name, r] : rows_)
    if (name == field) return r;
  return nullptr;
}

// Shows a record without reporting it. If a control signalled halfway through, on_control_changed
// would read a mix of new and old values back into current_; the flag and the blockers both
// prevent that.
void AdminPanelDialog::set_widgets(const AdminSettings& s) {
  setting_widgets_ = true;
  // range_of cannot give null here, since add_rows has already looked up each name in rows_.
  for (const auto& [name, r] : rows_) r->setValue(s.*range_of(name)->member);
  {
    QSignalBlocker a(chk_horizontal_);
    QSignalBlocker b(chk_visible_);
    chk_horizontal_->setChecked(s.mode_btn_layout_horizontal);
    chk_visible_->setChecked(s.show_mode_buttons);
  }
  setting_widgets_ = false;
}

// Lays the controls' present values over a copy of current_, so a field without a control passes
// through unchanged.
AdminSettings AdminPanelDialog::settings() const {
  AdminSettings s = current_;  // carries the report-block flag, which has no control
  for (const auto& [name, r] : rows_) s.*range_of(name)->member = r->value();
  s.mode_btn_layout_horizontal = chk_horizontal_->isChecked();
  s.show_mode_buttons = chk_visible_->isChecked();
  return s;
}

void AdminPanelDialog::on_control_changed() {
  if (setting_widgets_) return;
  // Updated before the signal goes out, so current_ already matches what the listeners receive.
  current_ = settings();
  emit settingsChanged(current_);
}

// Also resets the report-block flag, which the user cannot reach through a control. set_widgets is
// silent, so the signal is emitted by hand, once for the whole record rather than once per row.
// The store keeps its old record until the next save.
void AdminPanelDialog::on_reset() {
  current_ = AdminSettings::defaults();
  set_widgets(current_);
  emit settingsChanged(current_);
}

void AdminPanelDialog::on_save() {
  save_admin_settings(settings());
  btn_save_->setText(QStringLiteral("✓ Kaydedildi"));
  // Starting a running timer begins its interval afresh, so a second press keeps the confirmation
  // up for the full time.
  save_feedback_->start();
}

}  // namespace velkora::ui
