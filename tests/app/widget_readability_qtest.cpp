// The readability check itself, on small widget trees with one known fault each (or none): a
// check that passed everything would let the window's surfaces pass unseen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>

#include "app/shell/elided_combo.h"
#include "app/shell/status_message_bar.h"
#include "cad_engine/ui/eliding_line_edit.h"
#include "support/widget_readability.h"

using velkora::test::readability_faults;

namespace {

// One row of the table. The test shows what `build` made and then branches on `fault`: an empty
// string demands that nothing is reported, any other text demands exactly one report containing
// it.
struct Case {
  const char* name;
  // Gets a window already sized 400 by 200 but not yet shown. What it adds must end up owned by
  // that window, directly or through a layout, so that it goes away with it.
  std::function<void(QWidget&)> build;
  // Part of the one fault expected; empty: none.
  std::string fault;
};

// A combo of region names in a column narrower than the longest, eliding its field; its popup
// widened to its items or not.
void eliding_combo(QWidget& top, bool popup_fitted) {
  auto* c = new QComboBox(&top);
  c->addItems({QStringLiteral("Tüm çizim"), QStringLiteral("Zemin Kat — Daire Tipi A (Kuzey Blok)")});
  c->setGeometry(0, 0, 100, 24);
  // Done in both variants, so the two cases built from this differ only in whether the popup was
  // fitted.
  velkora::app::elide_combo_text(c);
  if (popup_fitted) velkora::app::fit_combo_popup(c);
}

// A scroll area of `rows_wide` wide rows, as many as fill `content_h`, in a 200 px column.
void rows_in_scroll_area(QWidget& top, int rows_wide, int content_h) {
  auto* area = new QScrollArea(&top);
  area->setGeometry(0, 0, 200, 150);
  // The content follows the viewport's width but never shrinks below its minimum: rows 600 wide
  // stay wider than the 200 px area and run out sideways, while rows 150 wide fit.
  area->setWidgetResizable(true);
  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  // Counts 30 px per row: 60 gives two rows (y = 0 and 30), 900 gives thirty, far more than the
  // 150 px height shows at once.
  for (int y = 0; y + 30 <= content_h; y += 30) {
    auto* row = new QWidget;
    row->setMinimumSize(rows_wide, 24);
    col->addWidget(row);
  }
  // Set last, because a scroll area needs its widget to have its layout already. It also takes
  // ownership of the content.
  area->setWidget(content);
}

// A status bar of the window's width with its three permanent buttons and a long message.
void status_bar_with_long_message(QWidget& top, QStatusBar* bar) {
  bar->setGeometry(0, 150, 400, 44);
  // Permanent widgets stay visible beside a temporary message, so the message has only the width
  // they leave.
  bar->addPermanentWidget(new QPushButton(QStringLiteral("🎓 Hızlı Öğrenim")));
  bar->addPermanentWidget(new QPushButton(QStringLiteral("📖 Kullanım")));
  // Without a timeout the message stays up, so it is still showing when the check runs.
  bar->showMessage(QStringLiteral("Önceki öğrenim oturumu güvenli şekilde geri alındı; stok ve bölgeler eski halinde."));
  Q_UNUSED(top);
}

// Sound layouts stand beside faulty ones that resemble them, so both a missed fault and a false
// alarm fail the test.
const Case kCases[] = {
    {"a form of label and field reads whole",
     [](QWidget& top) {
       auto* form = new QFormLayout(&top);
       form->addRow(QStringLiteral("Kod"), new QLineEdit(QStringLiteral("KBL-001")));
       auto* combo = new QComboBox;
       combo->addItems({QStringLiteral("adet"), QStringLiteral("paket")});
       form->addRow(QStringLiteral("Birim"), combo);
       form->addRow(new QPushButton(QStringLiteral("Kaydet / Güncelle")));
     },
     ""},
    {"a label over the left of its field",
     [](QWidget& top) {
       (new QLabel(QStringLiteral("Kod"), &top))->setGeometry(0, 0, 80, 24);
       (new QLineEdit(QStringLiteral("KBL-001"), &top))->setGeometry(40, 0, 160, 24);
     },
     "lies over"},
    {"an overlay lies over the view on purpose",
     [](QWidget& top) {
       (new QWidget(&top))->setGeometry(0, 0, 200, 100);
       auto* overlay = new QWidget(&top);
       // Both widgets cover the same rectangle, so only this attribute marks the second as a
       // deliberate overlay.
       overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
       overlay->setGeometry(0, 0, 200, 100);
     },
     ""},
    {"a card that floats over the window on purpose, named so",
     [](QWidget& top) {
       (new QWidget(&top))->setGeometry(0, 0, 200, 100);
       auto* card = new QWidget(&top);
       // Must match the name the test puts into `options.floating`; otherwise the card counts as
       // an ordinary widget lying over another.
       card->setObjectName(QStringLiteral("learningTooltip"));
       card->setGeometry(50, 50, 100, 40);
     },
     ""},
    {"a field too narrow for its text",
     [](QWidget& top) { (new QLineEdit(QStringLiteral("0.00 ₺ toplam tutar"), &top))->setGeometry(0, 0, 60, 24); },
     "scrolls its text"},
    {"a style sheet's maximum width under the label",
     [](QWidget& top) {
       auto* b = new QPushButton(QStringLiteral("✨\nKutu eşleşme"), &top);
       // A style sheet's width limits apply to the content without its padding, so the button is
       // about 38 px wide: 30 plus 4 on each side.
       b->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 4px; min-width: 30px; max-width: 30px; }"));
       // Only the position is given; a fixed geometry would compete with the style sheet's width,
       // which is what this case is about.
       b->move(0, 0);
     },
     "cuts its label"},
    {"a wrapped label without the height for its lines",
     [](QWidget& top) {
       auto* l = new QLabel(QStringLiteral("Her satır: blok adı ve çizimdeki yerleşim sayısı"), &top);
       l->setWordWrap(true);
       l->setGeometry(0, 0, 90, 16);
     },
     "cuts its wrapped lines"},
    {"a combo box narrower than one of its items",
     [](QWidget& top) {
       auto* c = new QComboBox(&top);
       c->addItems({QStringLiteral("m"), QStringLiteral("1 birim = mm  (×0.001)")});
       // The first item added, "m", is the current one and fits in 70 px. The expected fault
       // therefore concerns an item that is not on display.
       c->setGeometry(0, 0, 70, 24);
     },
     "cuts the item «1 birim = mm  (×0.001)»"},
    {"a combo that elides its field on purpose and lists its items whole",
     [](QWidget& top) { eliding_combo(top, true); }, ""},
    {"a combo that elides its field but cuts its items in the popup",
     [](QWidget& top) { eliding_combo(top, false); },
     "cuts the item «Zemin Kat — Daire Tipi A (Kuzey Blok)» in its popup"},
    {"a child running out of its parent",
     [](QWidget& top) {
       auto* box = new QWidget(&top);
       // The child below starts at x = 60 and is 80 wide, so it ends at 140, 40 px past this
       // parent's right edge.
       box->setGeometry(0, 0, 100, 40);
       (new QWidget(box))->setGeometry(60, 0, 80, 20);
     },
     "runs out of its parent"},
    {"a scroll area that hides a row's end sideways",
     [](QWidget& top) { rows_in_scroll_area(top, 600, 60); },
     "is hidden sideways in its scroll area"},
    {"a long panel scrolled down keeps every control in view across",
     [](QWidget& top) { rows_in_scroll_area(top, 150, 900); }, ""},
    {"a status bar cutting its message mid-letter",
     [](QWidget& top) { status_bar_with_long_message(top, new QStatusBar(&top)); },
     "cuts its message «Önceki öğrenim oturumu"},
    {"the window's status bar ends its message in an ellipsis",
     [](QWidget& top) { status_bar_with_long_message(top, new velkora::app::StatusMessageBar(&top)); }, ""},
    {"a placeholder cut without its whole text anywhere",
     [](QWidget& top) {
       auto* e = new QLineEdit(&top);
       e->setPlaceholderText(QStringLiteral("Kod (boş bırakılırsa malzeme adı kullanılır)"));
       e->setGeometry(0, 0, 120, 24);
     },
     "cuts its placeholder «Kod (boş bırakılırsa"},
    {"a name field ends a long name in an ellipsis and holds it in its tooltip",
     [](QWidget& top) {
       // Same placeholder and width as the plain line edit in the case before, so the widget class
       // alone makes the difference.
       auto* e = new velkora::ui::ElidingLineEdit(&top);
       e->setPlaceholderText(QStringLiteral("Kod (boş bırakılırsa malzeme adı kullanılır)"));
       e->setGeometry(0, 0, 120, 24);
       auto* name = new velkora::ui::ElidingLineEdit(&top);
       name->setText(QStringLiteral("NYM 3x2,5 mm² kablo, 100 m makara, gri (TSE belgeli)"));
       // Starts at y = 40, below the first field's end at 24, so the two don't overlap and add a
       // fault of their own.
       name->setGeometry(0, 40, 120, 24);
     },
     ""},
    {"a group box narrower than its title",
     [](QWidget& top) {
       auto* g = new QGroupBox(QStringLiteral("Sağ panel butonları (Hesapla / Depodan düş / Rapor)"), &top);
       g->setGeometry(0, 0, 120, 60);
     },
     "narrower than its title"},
};

}  // namespace

TEST(WidgetReadability, FindsEachKnownFaultAndNothingElse) {
  for (const Case& c : kCases) {
    // A new window for each case, destroyed with its children at the end of the pass, so no widget
    // carries over to the next.
    QWidget top;
    top.resize(400, 200);
    c.build(top);
    top.show();
    // Sizes from layouts and style sheets are settled only once the window is shown, so measuring
    // waits for that. A failure here ends the whole test, leaving later cases unrun.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    QApplication::processEvents();
    velkora::test::ReadabilityOptions options;
    // Set for every case, but it matters only where a widget bears this name.
    options.floating.insert(QStringLiteral("learningTooltip"));
    const std::vector<std::string> faults = readability_faults(&top, options);
    if (c.fault.empty()) {
      EXPECT_TRUE(faults.empty()) << c.name << ": " << (faults.empty() ? "" : faults.front());
      continue;
    }
    // Joined up front so that a wrong count prints every fault found, not just the number.
    std::string all;
    for (const auto& f : faults) all += "\n  " + f;
    // Exactly one, so a build that causes a second, unintended fault fails too. Being an ASSERT,
    // it also keeps `front()` below from running on an empty list.
    ASSERT_EQ(faults.size(), 1u) << c.name << ":" << all;
    // A substring match: the table gives only the telling part of the report, such as the start of
    // a long placeholder.
    EXPECT_NE(faults.front().find(c.fault), std::string::npos) << c.name << ": " << faults.front();
  }
}
