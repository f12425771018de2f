/*
 * Creates the main window's widgets and hands them back as pointers in the caller's FrameWidgets,
 * while Qt's parent links own them. build_tabs_and_columns makes the tabs, fills the two side
 * columns through the local helpers and sets them on either side of the canvas. build_status_bar
 * and build_window_actions need only the window and can run without it. No signals are connected
 * here, so behaviour has to be attached through the stored pointers. Several controls start
 * disabled and must be enabled by whoever attaches that behaviour.
 */
#include "app/shell/window_frame.h"

#include <cmath>
#include <exception>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/shell/canvas_host.h"
#include "app/shell/elided_combo.h"
#include "app/shell/mode_button_flow.h"
#include "app/shell/status_message_bar.h"
#include "app/shell/theme_style.h"
#include "app/shell/wrap_anywhere_label.h"
#include "cad_engine/ui/admin_panel.h"
#include "cad_engine/ui/stock/stock_io_tab.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/log_ignored.h"

namespace velkora::app {

namespace {

// Gives panel buttons the hand cursor in one place. The status bar buttons are created directly
// and keep the normal arrow.
QPushButton* make_button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// With wrap set, the label is a WrapAnywhereLabel held through its QLabel base, so callers treat
// both kinds alike. Without it the text stays on one line. The object name is shared by all labels
// made here, so it serves as a style sheet hook and cannot be used to find a single label.
QLabel* make_inset_label(const QString& text, QWidget* parent, bool wrap) {
  // A wrapping summary line may carry a file name without blanks, longer than the panel is
  // wide: it breaks inside the name rather than being cut.
  QLabel* l = wrap ? new WrapAnywhereLabel(text, parent) : new QLabel(text, parent);
  l->setObjectName(QStringLiteral("insetLabel"));
  // Texts here carry file and layer names: never read them as markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Wraps a finished column panel in a vertically scrolling area. The content should already have
// its layout, since the area sizes it from that. setWidget also takes ownership: the panel moves
// from its first parent into the scroll area, and deleting the area deletes the panel.
QScrollArea* make_side_scroll(const QString& name, int width, QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // With no horizontal bar, anything wider than the viewport could not be reached. That is why the
  // labels in the columns wrap and the panel's width is limited below.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(content);
  set_side_column_width(scroll, content, width);
  return scroll;
}

// Returns an area that is still empty; the caller has to create the rows host and pass it to
// setWidget. The height stays between min_h and max_h, and rows beyond that scroll. Passing
// QWIDGETSIZE_MAX as max_h means no upper limit.
QScrollArea* make_rows_scroll(const QString& name, int min_h, int max_h, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMinimumHeight(min_h);
  scroll->setMaximumHeight(max_h);
  return scroll;
}

// Makes a tall checkable button with the icon on the first line and the label below, such as "✨"
// over "Sihirli seçim". The style key must be one that mode_button_qss knows. Nothing here makes
// the buttons exclusive, so checking one leaves the others as they are.
QPushButton* make_mode_button(const QString& icon, const QString& label, const QString& style,
                              const QString& tooltip, QWidget* parent) {
  auto* b = make_button(icon + QStringLiteral("\n") + label, parent);
  // The appearance settings break the label into lines for the button's width.
  b->setProperty(kModeIconProperty, icon);
  // Icon and label are kept apart as properties because the button's text joins them with a line
  // break. Code that breaks the label anew can start from these and need not take the shown text
  // apart.
  b->setProperty(kModeLabelProperty, label);
  b->setCheckable(true);
  b->setStyleSheet(mode_button_qss(style));
  const ui::AdminSettings shape = ui::AdminSettings::defaults();
  // The default settings give a size to start from. As a fixed size it keeps the layout from
  // stretching or shrinking the button, so a later change must set a new fixed size.
  b->setFixedSize(shape.mode_btn_width, shape.mode_btn_height);
  b->setEnabled(false);
  b->setToolTip(tooltip);
  return b;
}

// Fills the tool column from top to bottom; the order of the addWidget calls is the order on
// screen. The panel gets its layout and widgets first and goes into its scroll area at the end.
void build_left_column(QWidget* parent, FrameWidgets& w) {
  w._left_panel = new QWidget(parent);
  w._left_panel->setObjectName(QStringLiteral("toolSidePanel"));
  auto* col = new QVBoxLayout(w._left_panel);
  col->setSpacing(8);
  col->setContentsMargins(10, 10, 10, 10);

  w._lbl_left_title = new QLabel(QStringLiteral("⚡ tomrel\nDXF Viewer"), w._left_panel);
  QFont brand(QStringLiteral("Arial"), 14);
  brand.setBold(true);
  w._lbl_left_title->setFont(brand);
  w._lbl_left_title->setAlignment(Qt::AlignCenter);
  w._lbl_left_title->setObjectName(QStringLiteral("brandTitle"));
  col->addWidget(w._lbl_left_title);

  w.file_group = new QGroupBox(QStringLiteral("📁 Dosya"), w._left_panel);
  auto* file_col = new QVBoxLayout(w.file_group);
  w._btn_open = make_button(QStringLiteral("📂 DXF aç"), w.file_group);
  // A button's shortcut works only while the button is visible and enabled. Ctrl+O therefore does
  // nothing while another tab covers this one, unlike the shortcuts that build_window_actions puts
  // on the window itself.
  w._btn_open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
  w._btn_open->setToolTip(QStringLiteral("DXF dosyası aç (Ctrl+O)"));
  file_col->addWidget(w._btn_open);
  col->addWidget(w.file_group);

  w.project_group = new QGroupBox(QStringLiteral("🗂 Proje"), w._left_panel);
  w.project_group->setObjectName(QStringLiteral("projectGroup"));
  auto* proj_col = new QVBoxLayout(w.project_group);
  w._btn_project_save = make_button(QStringLiteral("💾 Proje kaydet"), w.project_group);
  w._btn_project_save->setObjectName(QStringLiteral("projectSaveBtn"));
  w._btn_project_save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  w._btn_project_save->setToolTip(QStringLiteral(
      "Açık DXF + tüm seçimler/hesaplamalar tek .qelm paketinde saklanır (Ctrl+S)."));
  // While the button is disabled Ctrl+S is dead as well, so the shortcut needs no check of its
  // own.
  w._btn_project_save->setEnabled(false);
  proj_col->addWidget(w._btn_project_save);
  w._btn_project_open = make_button(QStringLiteral("📂 Proje aç"), w.project_group);
  w._btn_project_open->setObjectName(QStringLiteral("projectOpenBtn"));
  w._btn_project_open->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
  w._btn_project_open->setToolTip(
      QStringLiteral("Daha önce kaydedilmiş .qelm projesini geri yükler (Ctrl+Shift+O)."));
  proj_col->addWidget(w._btn_project_open);
  w._btn_project_recent = new QToolButton(w.project_group);
  w._btn_project_recent->setText(QStringLiteral("🕒 Son projeler"));
  w._btn_project_recent->setObjectName(QStringLiteral("projectRecentBtn"));
  w._btn_project_recent->setCursor(Qt::PointingHandCursor);
  w._btn_project_recent->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The menu starts empty and is stored so that its entries can be filled in later. The button
  // owns it.
  w._project_recent_menu = new QMenu(w._btn_project_recent);
  w._btn_project_recent->setMenu(w._project_recent_menu);
  // A click opens the menu at once. The button has no action of its own, so the other popup modes
  // would leave a plain click without effect.
  w._btn_project_recent->setPopupMode(QToolButton::InstantPopup);
  // A tool button keeps its hint width by default; Expanding makes it as wide as the push buttons
  // above it.
  w._btn_project_recent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  proj_col->addWidget(w._btn_project_recent);
  col->addWidget(w.project_group);

  w.view_group = new QGroupBox(QStringLiteral("🛠 Görünüm"), w._left_panel);
  auto* view_col = new QVBoxLayout(w.view_group);
  w._btn_fit = make_button(QStringLiteral("🔍 Tümünü göster"), w.view_group);
  view_col->addWidget(w._btn_fit);
  w._btn_layers = make_button(QStringLiteral("📑 Katmanlar"), w.view_group);
  w._btn_layers->setToolTip(QStringLiteral("Katman görünürlüğü (tomrel düzeni)."));
  w._btn_layers->setEnabled(false);
  view_col->addWidget(w._btn_layers);
  w._btn_define_region = make_button(QStringLiteral("🧭 Kat tanımla"), w.view_group);
  // Stays pressed while region drawing is on, so its checked state shows the mode to the user.
  w._btn_define_region->setCheckable(true);
  w._btn_define_region->setToolTip(
      QStringLiteral("Açıkken tuvalde sürükleyip dikdörtgen bölge çizersiniz."));
  w._btn_define_region->setEnabled(false);
  view_col->addWidget(w._btn_define_region);
  w._cmb_regions = new QComboBox(w.view_group);
  w._cmb_regions->setEnabled(false);
  // Region names are the user's; longer ones end in an ellipsis in this narrow column.
  elide_combo_text(w._cmb_regions);
  view_col->addWidget(w._cmb_regions);
  col->addWidget(w.view_group);

  w.summary_group = new QGroupBox(QStringLiteral("📊 Özet"), w._left_panel);
  auto* sum_col = new QVBoxLayout(w.summary_group);
  w._file_label = make_inset_label(QStringLiteral("Dosya: —"), w.summary_group, true);
  // Counts of a large drawing ("1130616 / 1130616 segment") are wider than the column.
  w._entity_label = make_inset_label(QStringLiteral("0 öğe"), w.summary_group, true);
  w._type_label = make_inset_label(QStringLiteral("Tip: —"), w.summary_group, true);
  w._units_label = make_inset_label(QStringLiteral("Çizim birimi: —"), w.summary_group, true);
  w._units_label->setToolTip(QStringLiteral("DXF başlığındaki $INSUNITS değeri (okuma)."));
  // Starts without text, as does the skip label below. Both still sit in the layout, so filling
  // them later needs no change to the column.
  w._meta_label = make_inset_label(QString(), w.summary_group, true);
  w._meta_label->setStyleSheet(meta_label_qss());
  w._skip_label = make_inset_label(QString(), w.summary_group, true);
  w._skip_label->setStyleSheet(skip_label_qss());
  w._skip_label->setToolTip(QStringLiteral(
      "Bu çizimde DXF okuyucunun desteklemediği için atlanan öğe türleri.\n"
      "Küçük bir sayı planda fark edilmez."));
  // The order in this list is the order of the lines in the summary box. A label missing from it
  // would still be a child of the group, but would be drawn unplaced in its corner.
  for (QLabel* l : {w._file_label, w._entity_label, w._type_label, w._units_label, w._meta_label,
                    w._skip_label}) {
    sum_col->addWidget(l);
  }
  col->addWidget(w.summary_group);

  w.layout_label = new QLabel(QStringLiteral("Sayfa:"), w._left_panel);
  col->addWidget(w.layout_label);
  w.layout_combo = new QComboBox(w._left_panel);
  // The second argument is the item's data, kept apart from the name the user sees. Modelspace is
  // present from the start, so the combo has a current item even before a drawing is opened.
  w.layout_combo->addItem(QStringLiteral("Modelspace"), QString(""));
  w.layout_combo->setToolTip(QStringLiteral(
      "DXF açıkken sayfayı değiştir — boş layout'lar listelenmez. Paperspace antet/tabela içerir."));
  col->addWidget(w.layout_combo);
  w.cb_detailed_text = new QCheckBox(QStringLiteral("Detaylı yazı"), w._left_panel);
  // Set right after creation, before anything can be connected to the check box, so this first
  // state triggers no reload.
  w.cb_detailed_text->setChecked(true);
  w.cb_detailed_text->setToolTip(QStringLiteral(
      "Açık (önerilir): TEXT/MTEXT'ler harf harf çizilir — yazılar okunur.\n"
      "Kapalı: yazı yerinde küçük dikdörtgen görünür (hızlı yükleme).\n"
      "Değişiklik anında etkili olur; iki mod ayrı ayrı önbelleklenir."));
  col->addWidget(w.cb_detailed_text);
  // Takes the height left over, which keeps the groups together at the top instead of spreading
  // them down a tall window.
  col->addStretch(1);

  w._left_scroll = make_side_scroll(QStringLiteral("toolSideScroll"), 200, w._left_panel, parent);
}

// The right column's title with the similarity threshold under it.
void add_panel_title(FrameWidgets& w, QVBoxLayout* col) {
  w._metraj_header_lbl = new QLabel(QStringLiteral("📋 Metraj kontrolü"), w._right_panel);
  w._metraj_header_lbl->setAlignment(Qt::AlignCenter);
  w._metraj_header_lbl->setObjectName(QStringLiteral("metrajPanelTitle"));
  w._metraj_header_lbl->setWordWrap(true);
  col->addWidget(w._metraj_header_lbl);

  // Rounds instead of cutting off, because a decimal fraction is rarely exact in binary. For
  // example 0.29 * 100.0 comes out just below 29; a plain cast would show 28, rounding shows 29.
  const int pct = static_cast<int>(std::nearbyint(kDefaultSimilarityThreshold * 100.0));
  w._lbl_similarity =
      new QLabel(QStringLiteral("Benzerlik %") + QString::fromStdString(std::to_string(pct)),
                 w._right_panel);
  w._lbl_similarity->setAlignment(Qt::AlignCenter);
  w._lbl_similarity->setStyleSheet(similarity_label_qss());
  col->addWidget(w._lbl_similarity);
}

// "Son seçim": the last pick's block and count, and the four mode buttons.
void add_pick_box(FrameWidgets& w, QVBoxLayout* col) {
  w._symbol_pick_group = new QGroupBox(QStringLiteral("Son seçim"), w._right_panel);
  w._symbol_pick_group->setObjectName(QStringLiteral("metrajPickCard"));
  auto* pick_col = new QVBoxLayout(w._symbol_pick_group);
  pick_col->setContentsMargins(10, 10, 10, 10);
  pick_col->setSpacing(6);
  // Block names may be long and blank-free (anonymous blocks): they break inside the name.
  w.symbol_block_label = new WrapAnywhereLabel(QStringLiteral("Blok (bilgi): —"), w._symbol_pick_group);
  w.symbol_block_label->setObjectName(QStringLiteral("symbolBlockName"));
  w.symbol_block_label->setWordWrap(true);
  w.symbol_block_label->setTextFormat(Qt::PlainText);
  pick_col->addWidget(w.symbol_block_label);
  w.symbol_count_label = new QLabel(QString(), w._symbol_pick_group);
  w.symbol_count_label->setObjectName(QStringLiteral("symbolCount"));
  w.symbol_count_label->setWordWrap(true);
  w.symbol_count_label->setTextFormat(Qt::PlainText);
  pick_col->addWidget(w.symbol_count_label);
  w._mode_btn_row = new QWidget(w._symbol_pick_group);
  w._mode_btn_row->setObjectName(QStringLiteral("metrajModeRow"));
  // Four buttons of their full width do not always fit the panel's row: they wrap into a
  // second row rather than shrink.
  auto* row = new ModeButtonFlow(w._mode_btn_row);
  // The same gap as between the cards' inner parts; the flow also has to count it when it decides
  // how many fixed-width buttons fit in a row.
  row->setSpacing(8);
  w.magic_btn = make_mode_button(QStringLiteral("✨"), QStringLiteral("Sihirli seçim"),
                                 QStringLiteral("magic"),
                                 QStringLiteral("Aktif bölge içinde geometri bazlı eşleşme yapar."),
                                 w._mode_btn_row);
  w.box_pick_btn = make_mode_button(
      QStringLiteral("🔲"), QStringLiteral("Kutu eşleşme"), QStringLiteral("box"),
      QStringLiteral("Sembol etrafına küçük bir kare çiz; kutudaki sembol(ler) template alınıp "
                     "benzerleri seçilir. ESC ile iptal."),
      w._mode_btn_row);
  w.cable_btn = make_mode_button(
      QStringLiteral("🔌"), QStringLiteral("Kablo metrajı"), QStringLiteral("cable"),
      QStringLiteral("Açıkken kablo çizgisine tıklayın — aynı katman+renkteki tüm çizgiler tek "
                     "grupta toplanır. Renkler aynıysa yanındaki «📏 Tek çizgi» modunu kullanın. "
                     "ESC ile kapanır."),
      w._mode_btn_row);
  w.cable_line_btn = make_mode_button(
      QStringLiteral("📏"), QStringLiteral("Tek çizgi"), QStringLiteral("cable_line"),
      QStringLiteral("Her tıklamada yalnızca tıkladığınız çizgi eklenir; katman+renk ile gruplama "
                     "yok. Uzunluk birimi: alttaki Kablo seçimi → mm/cm/m. «Kablo metrajı» ile "
                     "aynı anda açılmaz. Ctrl+Z: son tıklamayı geri alır. ESC ile kapanır."),
      w._mode_btn_row);
  // The flow places the buttons in this order, so if the row is too narrow it is the later ones,
  // starting from the end, that move down.
  for (QPushButton* b : {w.magic_btn, w.box_pick_btn, w.cable_btn, w.cable_line_btn}) {
    row->addWidget(b);
  }
  pick_col->addWidget(w._mode_btn_row);
  col->addWidget(w._symbol_pick_group);
}

// "Kablo seçimi": the drawing unit, the single-line bundle name and the last cable's labels.
void add_cable_box(FrameWidgets& w, QVBoxLayout* col) {
  w._cable_settings_group = new QGroupBox(QStringLiteral("Kablo seçimi"), w._right_panel);
  w._cable_settings_group->setObjectName(QStringLiteral("metrajCableCard"));
  auto* cable_col = new QVBoxLayout(w._cable_settings_group);
  cable_col->setContentsMargins(10, 10, 10, 10);
  cable_col->setSpacing(6);
  w.cable_unit_title = new QLabel(QStringLiteral("Çizim birimi:"), w._cable_settings_group);
  cable_col->addWidget(w.cable_unit_title);
  w.cable_unit_combo = new QComboBox(w._cable_settings_group);
  // Each item carries a short key ("auto", "mm", "cm", "m") beside its text. Reading the key keeps
  // code independent of the wording, and the first item's text can then name the drawing's own
  // unit without changing what it stands for. By the factors shown, 2500 drawing units are 2.5 m
  // as mm, 25 m as cm and 2500 m as m.
  w.cable_unit_combo->addItem(QStringLiteral("Otomatik (DXF: —)"), QStringLiteral("auto"));
  w.cable_unit_combo->addItem(QStringLiteral("1 birim = mm  (×0.001)"), QStringLiteral("mm"));
  w.cable_unit_combo->addItem(QStringLiteral("1 birim = cm  (×0.01)"), QStringLiteral("cm"));
  w.cable_unit_combo->addItem(QStringLiteral("1 birim = m   (×1.0)"), QStringLiteral("m"));
  // Leaves the choice to the drawing's own unit until the user overrides it.
  w.cable_unit_combo->setCurrentIndex(0);
  w.cable_unit_combo->setToolTip(QStringLiteral(
      "DXF dosyasındaki $INSUNITS değeri bazen yanlış olur (ör. mm yazıp aslında cm'de çizilmiş "
      "projeler).\n"
      "Otomatik: dosyadaki etiketi kullan; etiket yoksa cm say.\n"
      "Diğer seçenekler: kullanıcı override (tüm kablo metresi yeniden hesaplanır)."));
  cable_col->addWidget(w.cable_unit_combo);
  w._cable_bundle_name_lbl = new QLabel(
      QStringLiteral("Tek çizgi — grup adı (aynı isimde birikir):"), w._cable_settings_group);
  // The caption and the name field below are hidden one by one and not as a group, so they have to
  // be shown and hidden together. While hidden they take no room in the card.
  w._cable_bundle_name_lbl->hide();
  cable_col->addWidget(w._cable_bundle_name_lbl);
  // Has a name from the start, so single lines can be collected before the user types one.
  w._cable_bundle_name_edit = new QLineEdit(QStringLiteral("Kablo"), w._cable_settings_group);
  w._cable_bundle_name_edit->setPlaceholderText(QStringLiteral("Örn: Lamba kablosu, Priz hattı…"));
  w._cable_bundle_name_edit->setToolTip(QStringLiteral(
      "«📏 Tek çizgi» açıkken: buradaki isimle aynı satırdaki gruba her tıklama eklenir. İsmi "
      "değiştirirseniz yeni grup başlar."));
  w._cable_bundle_name_edit->hide();
  cable_col->addWidget(w._cable_bundle_name_edit);
  w.cable_color_label = new QLabel(QStringLiteral("Renk (RGB): —"), w._cable_settings_group);
  w.cable_color_label->setObjectName(QStringLiteral("symbolHint"));
  w.cable_color_label->setWordWrap(true);
  cable_col->addWidget(w.cable_color_label);
  w.cable_length_label = new QLabel(QStringLiteral("Kablo: —"), w._cable_settings_group);
  w.cable_length_label->setObjectName(QStringLiteral("symbolCount"));
  w.cable_length_label->setWordWrap(true);
  cable_col->addWidget(w.cable_length_label);
  col->addWidget(w._cable_settings_group);
}

// "Seçim grupları": the group rows, their total, the calculation and the stock deduction.
void add_selection_box(FrameWidgets& w, QVBoxLayout* col) {
  w._selection_group = new QGroupBox(QStringLiteral("Seçim grupları"), w._right_panel);
  auto* sel_col = new QVBoxLayout(w._selection_group);
  sel_col->setContentsMargins(10, 10, 10, 10);
  sel_col->setSpacing(8);
  // The rows area takes the height the panel has to spare (the rows set its least height).
  w._selection_scroll = make_rows_scroll(QStringLiteral("metrajSelectionScroll"), 120, QWIDGETSIZE_MAX,
                                         w._selection_group);
  w._selection_scroll->setStyleSheet(selection_scroll_qss());
  w._selection_rows_host = new QWidget(w._selection_scroll);
  w._selection_rows_host->setObjectName(QStringLiteral("metrajSelectionRowsHost"));
  w._selection_rows_layout = new QVBoxLayout(w._selection_rows_host);
  w._selection_rows_layout->setContentsMargins(0, 0, 0, 0);
  w._selection_rows_layout->setSpacing(6);
  // The host grows with its rows as the layout takes them: laid out in a host still of its old
  // height, every row would be squeezed and moved, and moved back once the area resized it.
  w._selection_rows_layout->setSizeConstraint(QLayout::SetMinimumSize);
  // Done after the host has its layout, which the area uses to size it. The area owns the host
  // from here on; rows are added to the stored layout and not to the scroll area.
  w._selection_scroll->setWidget(w._selection_rows_host);
  sel_col->addWidget(w._selection_scroll);
  w._lbl_total_summary =
      new QLabel(QStringLiteral("Toplam: 0 sembol · 0 m kablo"), w._selection_group);
  w._lbl_total_summary->setObjectName(QStringLiteral("metrajTotalSummary"));
  w._lbl_total_summary->setStyleSheet(total_summary_qss());
  sel_col->addWidget(w._lbl_total_summary);
  w._btn_metraj_hesapla = make_button(QStringLiteral("Hesapla"), w._selection_group);
  w._btn_metraj_hesapla->setObjectName(QStringLiteral("metrajHesaplaBtn"));
  w._btn_metraj_hesapla->setToolTip(QStringLiteral(
      "Her bölge için kat sayısı × daire çarpanı girin; toplam adet/uzunluk otomatik hesaplanır "
      "ve aşağıdaki rapora yansır."));
  w._btn_metraj_hesapla->setEnabled(false);
  sel_col->addWidget(w._btn_metraj_hesapla);
  w._btn_metraj_depodan_dus =
      make_button(QStringLiteral("Depodan düş + PDF rapor"), w._selection_group);
  w._btn_metraj_depodan_dus->setObjectName(QStringLiteral("metrajDepodanDusBtn"));
  w._btn_metraj_depodan_dus->setToolTip(QStringLiteral(
      "DXF metrajda hesaplanan toplam adet/uzunluğu depodaki ürünlerle eşleştir; önce stoktan "
      "düşer, ardından PDF raporu kaydedersiniz (düşmeden PDF alınmaz)."));
  // Disabled like the calculation button above, as it works on calculated totals that do not exist
  // yet.
  w._btn_metraj_depodan_dus->setEnabled(false);
  sel_col->addWidget(w._btn_metraj_depodan_dus);
  // This is the only part of the right column with a stretch, so spare height goes to the
  // selection list and the other cards keep their own.
  col->addWidget(w._selection_group, 1);
}

// "Metraj raporu": the calculated rows, hidden until a calculation fills them.
void add_report_box(FrameWidgets& w, QVBoxLayout* col) {
  w._metraj_report_group = new QGroupBox(QStringLiteral("Metraj raporu"), w._right_panel);
  w._metraj_report_group->setObjectName(QStringLiteral("metrajReportGroup"));
  auto* rep_col = new QVBoxLayout(w._metraj_report_group);
  rep_col->setContentsMargins(10, 10, 10, 10);
  rep_col->setSpacing(8);
  // Bounded on both sides, unlike the selection list: at least 140 pixels, and from 360 on the
  // rows scroll. A long report thus cannot push the buttons below it far down the column.
  w._metraj_report_scroll = make_rows_scroll(QStringLiteral("metrajReportScroll"), 140, 360,
                                             w._metraj_report_group);
  w._metraj_report_scroll->setStyleSheet(report_scroll_qss());
  w._metraj_report_rows_host = new QWidget(w._metraj_report_scroll);
  w._metraj_report_rows_host->setObjectName(QStringLiteral("metrajReportRowsHost"));
  w._metraj_report_rows_layout = new QVBoxLayout(w._metraj_report_rows_host);
  w._metraj_report_rows_layout->setContentsMargins(0, 0, 0, 0);
  w._metraj_report_rows_layout->setSpacing(4);
  w._metraj_report_scroll->setWidget(w._metraj_report_rows_host);
  rep_col->addWidget(w._metraj_report_scroll);
  // Hiding the group is enough to hide the whole card and free its space. The parts inside are not
  // hidden themselves, so showing the group brings them all back.
  w._metraj_report_group->hide();
  col->addWidget(w._metraj_report_group);
}

// The report and analytics buttons side by side.
void add_report_buttons(FrameWidgets& w, QVBoxLayout* col) {
  w._btn_metraj_report = make_button(QStringLiteral("📋 Rapor (tablo, Excel, PDF)"), w._right_panel);
  w._btn_metraj_report->setObjectName(QStringLiteral("metrajReportBtn"));
  w._btn_metraj_report->setToolTip(
      QStringLiteral("Tek diyalogda metraj tablosu önizleme + Excel/PDF/JSON kaydetme."));
  w._btn_metraj_report->setEnabled(false);
  // The analytics dialog opens beside the report: it reads the same payload, after a calculation.
  w._btn_metraj_analytics = make_button(QStringLiteral("📊 Analiz"), w._right_panel);
  w._btn_metraj_analytics->setObjectName(QStringLiteral("metrajAnalyticsBtn"));
  w._btn_metraj_analytics->setToolTip(QStringLiteral(
      "Profesyonel metraj analizi: özet, bölge kıyası, en büyük kalemler ve stok eşleşmesi. "
      "Önce «Hesapla» ile metraj hesabı yapın."));
  w._btn_metraj_analytics->setEnabled(false);
  // As tall as the report button beside it, whatever size the appearance settings give that one.
  w._btn_metraj_analytics->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  auto* report_row = new QHBoxLayout();
  report_row->setContentsMargins(0, 0, 0, 0);
  report_row->setSpacing(8);
  // Stretch 1 against 0 gives the report button the spare width, while the analytics button stays
  // near the width of its text.
  report_row->addWidget(w._btn_metraj_report, 1);
  report_row->addWidget(w._btn_metraj_analytics, 0);
  col->addLayout(report_row);
}

// Creates the panel first because the add_ helpers use w._right_panel as the parent of what they
// make. They share no other state with each other, so their order here only decides the order on
// screen.
void build_right_column(QWidget* parent, FrameWidgets& w) {
  w._right_panel = new QWidget(parent);
  w._right_panel->setObjectName(QStringLiteral("metrajSidePanel"));
  auto* col = new QVBoxLayout(w._right_panel);
  col->setSpacing(14);
  col->setContentsMargins(14, 14, 14, 14);

  add_panel_title(w, col);
  add_pick_box(w, col);
  add_cable_box(w, col);
  add_selection_box(w, col);
  add_report_box(w, col);
  add_report_buttons(w, col);
  // A spacer with stretch 0 gives way to the selection box and its stretch of 1. It matters only
  // when no stretched part is visible, where it keeps the remaining cards from being pulled apart.
  col->addStretch(0);

  w._right_scroll =
      make_side_scroll(QStringLiteral("metrajSideScroll"), 450, w._right_panel, parent);
}

}  // namespace

// Sets the area's width and the panel's limits together, and replaces earlier limits, so it can be
// called again with a new width. It does not change the widget inside the area.
void set_side_column_width(QScrollArea* scroll, QWidget* panel, int width) {
  scroll->setFixedWidth(width);
  // The panel fills the viewport: the column's whole width, less the scroll bar while one
  // shows. A panel fixed at the column's width would lose its right edge under the bar.
  panel->setMinimumWidth(0);
  // An upper limit only, so the panel can follow the viewport. In a column of 450 with a 12-pixel
  // scroll bar the viewport is 438 wide and the panel becomes 438; fixed at 450, its last 12
  // pixels would be out of reach.
  panel->setMaximumWidth(width);
}

// Builds the central tab widget and the whole takeoff page. The stock tab has to exist before the
// two tabs that take it as an argument. An exception from either of the first two stock tabs
// leaves this function, and the window frame stays incomplete.
void build_tabs_and_columns(QMainWindow* win, FrameWidgets& w) {
  w._main_tabs = new QTabWidget(win);
  w._main_tabs->setObjectName(QStringLiteral("mainTabs"));
  w._main_tabs->setDocumentMode(true);
  w._main_tabs->setMovable(false);
  w._main_tabs->tabBar()->setExpanding(false);
  w._main_tabs->tabBar()->setUsesScrollButtons(true);
  win->setCentralWidget(w._main_tabs);

  w.takeoff_tab = new QWidget(w._main_tabs);
  auto* tab_col = new QVBoxLayout(w.takeoff_tab);
  tab_col->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget(w.takeoff_tab);
  auto* body_row = new QHBoxLayout(body);
  body_row->setContentsMargins(5, 5, 5, 5);
  body_row->setSpacing(5);
  tab_col->addWidget(body, 1);
  // The first page added becomes the current one, so the window opens on the takeoff tab.
  w._main_tabs->addTab(w.takeoff_tab, QStringLiteral("🧮 DXF Metraj"));

  w._depo_tab = new ui::DepoTab(w._main_tabs);
  w._main_tabs->addTab(w._depo_tab, QStringLiteral("📦 Depo Stok Yönetimi"));
  // Receives the stock tab as well as its parent, so it must be created after it. Swapping these
  // steps would pass a pointer that is not set yet.
  w._stock_mov_tab = new ui::StockMovementsTab(w._depo_tab, w._main_tabs);
  w._main_tabs->addTab(w._stock_mov_tab, QStringLiteral("📒 Stok hareket"));
  // The import/export tab is a convenience: when it cannot be built the window has no such page.
  try {
    w._depo_io_tab = new ui::DepoIOTab(w._depo_tab, w._main_tabs);
    w._main_tabs->addTab(w._depo_io_tab, QStringLiteral("📥 Veri Aktarımı"));
  } catch (const std::exception& e) {
    platform::log_ignored("window frame: import/export tab left out", e);
    // Marks the page as absent, so code using this pointer must check it for null first. If the
    // constructor threw, nothing was assigned above and the member would keep whatever it held
    // before. Only exceptions derived from std::exception are absorbed; others pass through.
    w._depo_io_tab = nullptr;
  }

  // Both columns start as children of body and leave their scroll areas in w for the row below.
  // They must be built before the addWidget calls at the end, which use those areas.
  build_left_column(body, w);
  build_right_column(body, w);

  w.canvas_shell = new QFrame(body);
  w.canvas_shell->setObjectName(QStringLiteral("canvasShell"));
  auto* shell_col = new QVBoxLayout(w.canvas_shell);
  shell_col->setContentsMargins(10, 10, 10, 10);
  w._canvas_host = new CanvasWithOverlay(w.canvas_shell);
  shell_col->addWidget(w._canvas_host, 1);

  body_row->addWidget(w._left_scroll, 0);
  // Only the canvas stretches; the columns have fixed widths. In a body 1400 wide, 10 go to
  // margins, 10 to gaps and 200 + 450 to the columns, which leaves 730 for the canvas frame.
  body_row->addWidget(w.canvas_shell, 1);
  body_row->addWidget(w._right_scroll, 0);
}

// Installs the status bar and fills its right side. Permanent widgets line up in the order they
// are added and are not covered by temporary messages: three labels, the progress bar, then three
// buttons.
void build_status_bar(QMainWindow* win, FrameWidgets& w) {
  auto* bar = new StatusMessageBar(win);
  win->setStatusBar(bar);
  bar->showMessage(QStringLiteral("Hazır — DXF açın; bölge seçip sihirli seçim yapın"));

  // Creates a label, adds it to the bar and returns it, so the order of the calls below is the
  // order on screen. The bar owns the labels; w only refers to them.
  auto make_status_label = [&](const QString& text, const QString& tip) {
    auto* l = new QLabel(text, bar);
    l->setStyleSheet(status_label_qss());
    l->setTextFormat(Qt::PlainText);  // the region label shows names users typed
    l->setToolTip(tip);
    bar->addPermanentWidget(l, 0);
    return l;
  };
  w._sb_region_label = make_status_label(
      QStringLiteral("📐 Tüm çizim"),
      QStringLiteral("Aktif kat (region). Boşsa tüm çizim seçim için kullanılır."));
  w._sb_symbols_label = make_status_label(
      QStringLiteral("◯ 0 sembol / 0 grup"),
      QStringLiteral("Görünür seçim gruplarındaki toplam sembol ve grup sayısı."));
  w._sb_cable_label = make_status_label(
      QStringLiteral("∿ 0 m kablo"),
      QStringLiteral("Görünür kablo gruplarının toplam metrajı (Çizim birimi ayarına göre)."));

  w._load_progress = new QProgressBar(bar);
  w._load_progress->setRange(0, 100);
  w._load_progress->setValue(0);
  w._load_progress->setTextVisible(true);
  // %p is replaced by the percentage and the last % is printed as it is. With the range 0 to 100
  // the value is the percentage, so 42 reads "42%".
  w._load_progress->setFormat(QStringLiteral("%p%"));
  w._load_progress->setMinimumWidth(180);
  w._load_progress->setMaximumWidth(220);
  w._load_progress->setMaximumHeight(16);
  bar->addPermanentWidget(w._load_progress, 0);
  // Keeps its place between the labels and the buttons while hidden, without taking room. Showing
  // it again is enough; it need not be added a second time.
  w._load_progress->hide();

  w._learning_btn = new QPushButton(QStringLiteral("🎓 Hızlı Öğrenim"), bar);
  w._learning_btn->setToolTip(
      QStringLiteral("Demo proje üzerinde adım adım öğrenme modunu başlatır."));
  bar->addPermanentWidget(w._learning_btn, 0);
  w._help_btn = new QPushButton(QStringLiteral("📖 Kullanım"), bar);
  w._help_btn->setToolTip(QStringLiteral("Kullanım kılavuzunu açar."));
  bar->addPermanentWidget(w._help_btn, 0);
  w._terms_btn = new QPushButton(QStringLiteral("Kullanım Sözleşmesi"), bar);
  bar->addPermanentWidget(w._terms_btn, 0);
}

// Creates actions that have no visible menu entry or button here and are reached by their
// shortcuts. The pointers go into w so that handlers can be connected to them.
void build_window_actions(QMainWindow* win, FrameWidgets& w) {
  // menuBar() creates the bar if the window has none yet, so the call also settles that it exists
  // and stays out of sight.
  win->menuBar()->hide();
  w.block_counts_action = new QAction(QStringLiteral("Blok adetleri"), win);
  w.block_counts_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
  // Having the window as parent only settles ownership. It is addAction that makes the shortcut
  // work, and it does so on whichever tab is open, since the action belongs to the window and not
  // to a page.
  win->addAction(w.block_counts_action);
  w.batch_excel_action = new QAction(QStringLiteral("Toplu DXF analizi (Excel)"), win);
  w.batch_excel_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
  w.batch_excel_action->setStatusTip(QStringLiteral(
      "Bir klasör seç; içindeki tüm DXF dosyalarını analiz edip tek bir Excel raporu üret "
      "(özet + blok adetleri)."));
  win->addAction(w.batch_excel_action);
  // The takeoff written straight to a file, without the report dialog.
  const struct {
    // Points at the member of w that receives the action, so the loop below fills the caller's
    // struct directly. A further export needs one more row here and a member to hold it.
    QAction** action;
    const char* text;
    const char* keys;
  } exports[] = {{&w.export_json_action, "JSON dışa aktar", "Ctrl+Shift+J"},
                 {&w.export_pdf_action, "PDF dışa aktar", "Ctrl+Shift+P"},
                 {&w.export_excel_action, "Excel dışa aktar", "Ctrl+Shift+X"}};
  // Each pass creates one action, stores it through the pointer and registers it with the window.
  // The texts are read as UTF-8 because they hold letters such as "ı" and "ş"; the key names are
  // plain ASCII, so Latin-1 is enough.
  for (const auto& e : exports) {
    *e.action = new QAction(QString::fromUtf8(e.text), win);
    (*e.action)->setShortcut(QKeySequence(QString::fromLatin1(e.keys)));
    win->addAction(*e.action);
  }
}

}  // namespace velkora::app
