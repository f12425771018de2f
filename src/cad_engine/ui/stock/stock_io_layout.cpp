// The widgets of the "📥 Veri Aktarımı" tab. The tab's own object name is addressed by no style
// rule: each widget below carries its own look, and the rest comes from the window's style sheet.
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "cad_engine/ui/stock/stock_io_tab.h"
#include "cad_engine/ui/wheel_guard.h"

namespace velkora::ui {

namespace {

// The sheet goes through Latin-1, so a style passed here must not hold characters beyond it; the
// visible text is a QString and has no such limit. The parent owns the label, as with the other
// widgets these helpers create.
QLabel* styled_label(const QString& text, const char* sheet, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QString::fromLatin1(sheet));
  return l;
}

QLabel* hint_label(const QString& text, QWidget* parent) {
  // Transparent, so that the hint sits on its group's background rather than the window's.
  QLabel* l = styled_label(text, "font-size: 12px; color: #94a3b8; background: transparent;", parent);
  // Without wrapping, a long hint would ask for its full single-line width and force the whole
  // page wider.
  l->setWordWrap(true);
  // Keeps Qt from guessing the format, so a "<" or "&" in a hint appears as typed instead of being
  // taken for markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Builds a titled frame that already carries an empty vertical layout. Callers fetch that layout
// through `layout()` and cast it, so its type here and the casts in `build_ui` must change
// together.
QGroupBox* column_group(const QString& title, const char* title_color, const char* border, QWidget* parent) {
  auto* g = new QGroupBox(title, parent);
  // %1 is the title colour and stands in two places, %2 is the border colour; the two-argument
  // `arg` fills every occurrence of both in one pass.
  g->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid %2; border-radius: 10px; margin-top: 14px;"
                                  " padding: 14px 12px 12px 12px; font-weight: bold; color: %1; }"
                                  "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                  " left: 14px; padding: 0 8px; color: %1; }")
                       .arg(QString::fromLatin1(title_color), QString::fromLatin1(border)));
  auto* col = new QVBoxLayout(g);
  col->setSpacing(10);
  col->setContentsMargins(14, 22, 14, 14);
  return g;
}

// The accent is pasted into the style sheet as the background, so it must be a colour that Qt
// style sheets accept, such as "#0f766e".
QPushButton* action_button(const QString& text, const QString& tip, const char* accent, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setToolTip(tip);
  b->setMinimumHeight(40);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: #f8fafc;"
                                  " border: 1px solid rgba(255,255,255,0.18); border-radius: 8px;"
                                  " padding: 8px 14px; font-weight: bold; text-align: left; }")
                       .arg(QString::fromLatin1(accent)));
  return b;
}

}  // namespace

// Creates the widgets and stores those used later in members: the counts label, both button
// arrays, the strategy box and the log. It has to run before `wire` and `_refresh_counts`, which
// use these pointers without checking them.
void DepoIOTab::build_ui() {
  // Below the height its two columns and the log need (the window's smallest sizes), the page
  // scrolls instead of squeezing its buttons over one another; above it the scroll area is
  // invisible.
  auto* outer = new QVBoxLayout(this);
  // The page inside the scroll area brings its own margin of 16; a margin here would add to it.
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("depoIOTabScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content grow with the viewport and stop at its minimum size, which is the point where
  // scrolling starts. Without it the content would not follow the window's size.
  scroll->setWidgetResizable(true);
  // The selectors work by object name: `depoIOTabScroll` and `depoIOTabContent` must match the
  // names set on the two widgets, and `qt_scrollarea_viewport` is the name Qt itself gives the
  // viewport. Renaming one side alone loses the transparent background.
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea#depoIOTabScroll { background: transparent; border: none; }\n"
      "QScrollArea#depoIOTabScroll > QWidget#qt_scrollarea_viewport,"
      " QWidget#depoIOTabContent { background: transparent; }"));
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("depoIOTabContent"));
  // The scroll area takes ownership of the content here; the layout and the widgets added to it
  // afterwards live and die with it.
  scroll->setWidget(content);
  outer->addWidget(scroll);

  auto* root = new QVBoxLayout(content);
  root->setContentsMargins(16, 16, 16, 16);
  root->setSpacing(14);

  root->addWidget(styled_label(QStringLiteral("📦 Veri Aktarımı — toplu içe / dışa aktar"),
                               "font-size: 16px; font-weight: bold; color: #fbbf24;", content));
  // The placeholder text lasts only until the constructor calls `_refresh_counts`, which replaces
  // it with the counts or with zeros.
  counts_label_ = styled_label(QStringLiteral("Yükleniyor…"), "font-size: 13px; color: #cbd5f5;", content);
  // `_refresh_counts` writes the numbers inside bold, coloured HTML tags, which plain text format
  // would show literally.
  counts_label_->setTextFormat(Qt::RichText);
  counts_label_->setWordWrap(true);
  root->addWidget(counts_label_);
  root->addWidget(hint_label(
      QStringLiteral("Excel / CSV / JSON dosyalarından depoya toplu ürün yükleyebilir, mevcut deponun kopyasını "
                     "dışa aktarıp başka bir bilgisayara taşıyabilirsiniz. İçe aktarımda kişisel veri yer almaz; "
                     "yalnızca ürün şeması (kod, ad, birim, fiyat, min, miktar) işlenir."),
      content));

  auto* columns = new QHBoxLayout();
  columns->setSpacing(20);
  // The stretch of 1 gives the columns first claim on spare height; the heading, the hints and the
  // log are added without one.
  root->addLayout(columns, 1);

  // Export column.
  QGroupBox* out = column_group(QStringLiteral("📤 Dışa Aktar (depodan dışarı)"), "#38bdf8",
                                "rgba(56,189,248,0.3)", content);
  // Valid because `column_group` installs a QVBoxLayout on the group it returns.
  auto* out_col = static_cast<QVBoxLayout*>(out->layout());
  out_col->addWidget(hint_label(QStringLiteral("Mevcut depodaki tüm ürünleri seçtiğiniz formatta tek dosyada kaydeder. "
                                               "Dışa aktarılan dosya başka bir depoya doğrudan içe aktarılabilir."),
                                out));
  out_col->addSpacing(4);
  const char* kExportAccent = "#0f766e";
  // The index is the numeric value of the tab's `Format`: `wire` connects slot 0 to Excel, 1 to
  // CSV and 2 to JSON. Swapping two entries here would leave a button with the wrong label for its
  // action.
  export_buttons_[0] = action_button(QStringLiteral("📊 Excel (.xlsx) olarak dışa aktar"),
                                     QStringLiteral("Tüm ürünleri bir Excel dosyasına yazar (libxlsxwriter)."),
                                     kExportAccent, out);
  export_buttons_[1] = action_button(QStringLiteral("📄 CSV olarak dışa aktar"),
                                     QStringLiteral("Virgülle ayrılmış değerler — herhangi bir tablo aracında açılır."),
                                     kExportAccent, out);
  export_buttons_[2] = action_button(QStringLiteral("🗂  JSON olarak dışa aktar"),
                                     QStringLiteral("Yapı korumak için JSON — programatik aktarım için ideal."),
                                     kExportAccent, out);
  for (QPushButton* b : export_buttons_) out_col->addWidget(b);
  // Takes up the spare height at the bottom, so the buttons stay together at the top when the
  // other column is taller.
  out_col->addStretch(1);
  // Both columns are added with a stretch of 1, which shares the spare width equally between them.
  columns->addWidget(out, 1);

  // Import column.
  QGroupBox* in = column_group(QStringLiteral("📥 İçe Aktar (dışardan depoya)"), "#fbbf24",
                               "rgba(251,191,36,0.35)", content);
  auto* in_col = static_cast<QVBoxLayout*>(in->layout());
  in_col->addWidget(hint_label(QStringLiteral("Excel / CSV / JSON dosyasından ürün listesini deponuza yükler. "
                                              "Eşleşme «kod» sütununa göre yapılır; kişisel veri saklanmaz."),
                               in));
  auto* strategy_row = new QHBoxLayout();
  strategy_row->addWidget(styled_label(QStringLiteral("Birleştirme:"), "background: transparent;", in));
  strategy_ = new QComboBox(in);
  // The second argument is the item's data, which `_apply_import` reads as the strategy key. The
  // visible text can be reworded freely, but the key must stay one that `parse_merge_strategy`
  // knows, and "replace_all" is also compared literally to decide whether to ask for confirmation.
  strategy_->addItem(QStringLiteral("Yalnızca yenileri ekle (eşleşeni atla)"), QStringLiteral("merge_skip"));
  strategy_->addItem(QStringLiteral("Eşleşeni güncelle, yenileri ekle"), QStringLiteral("merge_update"));
  strategy_->addItem(QStringLiteral("Tümünü değiştir (eski deponun ÜZERİNE yaz)"), QStringLiteral("replace_all"));
  // Starts on the choice that leaves existing cards alone; overwriting the stock takes a
  // deliberate selection.
  strategy_->setCurrentIndex(0);
  strategy_row->addWidget(strategy_, 1);
  in_col->addLayout(strategy_row);
  in_col->addSpacing(4);
  const char* kImportAccent = "#b45309";
  // Same slot order as the export buttons, for the same reason: `wire` pairs each index with a
  // format.
  import_buttons_[0] = action_button(
      QStringLiteral("📊 Excel (.xlsx) dosyasından içe aktar"),
      QStringLiteral("Satırlar programın kendi çalışma kitabı okuyucusuyla okunur; başlık satırı otomatik tanınır."),
      kImportAccent, in);
  import_buttons_[1] = action_button(QStringLiteral("📄 CSV dosyasından içe aktar"),
                                     QStringLiteral("UTF-8 / UTF-8-sig CSV. Başlık satırı zorunlu."), kImportAccent, in);
  import_buttons_[2] = action_button(QStringLiteral("🗂  JSON dosyasından içe aktar"),
                                     QStringLiteral("Nesnelerden oluşan bir JSON listesi; her nesne bir ürün."),
                                     kImportAccent, in);
  for (QPushButton* b : import_buttons_) in_col->addWidget(b);
  in_col->addStretch(1);
  columns->addWidget(in, 1);

  // Operation log of this session.
  auto* log_group = new QGroupBox(QStringLiteral("📝 İşlem geçmişi"), content);
  auto* log_col = new QVBoxLayout(log_group);
  log_col->setContentsMargins(12, 18, 12, 12);
  log_ = new QPlainTextEdit(log_group);
  log_->setReadOnly(true);
  log_->setPlaceholderText(QStringLiteral("Henüz bir işlem yapılmadı."));
  // Counts towards the content's minimum height, so in a low window the page scrolls before the
  // log shrinks below 120 pixels.
  log_->setMinimumHeight(120);
  QFont mono(QStringLiteral("Consolas"));
  // If the named font is not installed, the hint makes Qt look for another fixed-width one.
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(12);
  // The style sheet below names a font too, and Qt lets a style sheet win over `setFont`; change
  // family and size in both places.
  log_->setFont(mono);
  log_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #0c1220; color: #cbd5f5;"
                                     " border: 1px solid rgba(56,189,248,0.18); border-radius: 8px; padding: 8px;"
                                     " font-family: Consolas, monospace; font-size: 12px; }"));
  log_col->addWidget(log_);
  root->addWidget(log_group);
  // The page scrolls: the merge strategy changes only under the user's own choice.
  guard_wheel_under(content);
}

}  // namespace velkora::ui
