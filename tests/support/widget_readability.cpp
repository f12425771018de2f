#include "support/widget_readability.h"
#include <QAbstractItemView>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStatusBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>

#include <algorithm>
#include <sstream>

#include "app/shell/elided_combo.h"

namespace velkora::test {

namespace {

// QLineEdit keeps this many pixels free on both sides of its text.
constexpr int kLineEditTextMargin = 2;

// displayText is what the field paints, so a password field yields its mask characters. Other
// kinds of widget give an empty string, which one_widget leaves out of the description.
QString shown_text(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->displayText();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return QString();
}

std::string one_widget(const QWidget* w) {
  std::string s = w->metaObject()->className();
  if (!w->objectName().isEmpty()) s += "#" + w->objectName().toStdString();
  // simplified turns line breaks and runs of spaces into single spaces, which keeps a multi-line
  // label on one line of the report. A text of 40 characters then shows its first 32 and an
  // ellipsis.
  QString text = shown_text(w).simplified();
  if (!text.isEmpty()) {
    if (text.size() > 32) text = text.left(32) + QStringLiteral("…");
    s += " «" + text.toStdString() + "»";
  }
  return s;
}

std::string size_text(QSize s) { return std::to_string(s.width()) + "×" + std::to_string(s.height()); }

// Size first, then position: a rectangle 80 wide and 20 high at x 5, y 10 reads 80×20+5+10.
std::string rect_text(const QRect& r) {
  return size_text(r.size()) + "+" + std::to_string(r.x()) + "+" + std::to_string(r.y());
}

// An overlay lies over the widget below it by design and lets every click through.
bool is_overlay(const QWidget* w) { return w->testAttribute(Qt::WA_TransparentForMouseEvents); }

// Dialogs and popups can be children too, but they are windows with positions of their own on the
// screen, so they are left out. isVisible is also false below a hidden ancestor, so a tree that
// was never shown yields no children and no faults.
std::vector<QWidget*> visible_children(const QWidget* p) {
  std::vector<QWidget*> out;
  for (QObject* o : p->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isWindow() && w->isVisible()) out.push_back(w);
  }
  return out;
}

class Checker {
 public:
  explicit Checker(const ReadabilityOptions& o) : options_(o) {}

  // An overlay is exempt from the sibling comparison alone; its position in the parent, its text
  // and its children are still checked.
  void walk(QWidget* p) {
    const std::vector<QWidget*> kids = visible_children(p);
    check_siblings(kids);
    for (QWidget* k : kids) {
      check_inside_parent(p, k);
      check_text(k);
      walk(k);
    }
  }

  std::vector<std::string> faults;

 private:
  void fault(const QWidget* w, const std::string& what) { faults.push_back(describe_widget(w) + ": " + what); }

  bool floats(const QWidget* w) const {
    return is_overlay(w) || (!w->objectName().isEmpty() && options_.floating.contains(w->objectName()));
  }

  void check_siblings(const std::vector<QWidget*>& kids) {
    for (std::size_t i = 0; i < kids.size(); ++i) {
      if (floats(kids[i])) continue;
      for (std::size_t j = i + 1; j < kids.size(); ++j) {
        if (floats(kids[j])) continue;
        const QRect a = kids[i]->geometry(), b = kids[j]->geometry();
        if (a.intersects(b)) {
          fault(kids[i], "lies over " + one_widget(kids[j]) + " (" + rect_text(a) + " and " + rect_text(b) + ")");
        }
      }
    }
  }

  // A child that runs out of its parent loses the part outside. Scrolled content may be taller
  // than its viewport where the area scrolls down, but never wider: a control that only
  // scrolling sideways brings into view is one a user does not find.
  void check_inside_parent(const QWidget* p, const QWidget* k) {
    const QRect g = k->geometry();
    bool check_w = true, check_h = true;
    if (p->objectName() == QLatin1String("qt_scrollarea_viewport")) {
      auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
      check_h = area && area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
      // Content may sit above the viewport while it is scrolled down.
      if (area && options_.scrolls_sideways.contains(area->objectName())) check_w = false;
      if (check_w && g.width() > p->width()) {
        const bool bar = area && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        fault(k, std::string(bar ? "is hidden sideways in its scroll area (" : "wider than its viewport (") +
                     std::to_string(g.width()) + " in " + std::to_string(p->width()) + ")");
      }
      if (check_h && g.height() > p->height()) fault(k, "taller than its viewport");
      return;
    }
    const QRect r = p->rect();
    if ((check_w && (g.left() < r.left() || g.right() > r.right())) ||
        (check_h && (g.top() < r.top() || g.bottom() > r.bottom()))) {
      fault(k, "runs out of its parent (" + rect_text(g) + " in " + size_text(r.size()) + ")");
    }
  }

  void check_text(QWidget* w) {
    if (options_.elided.contains(w->objectName()) && !w->objectName().isEmpty()) return;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return check_button(b);
    if (auto* l = qobject_cast<QLabel*>(w)) return check_label(l);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return check_line_edit(e);
    if (auto* c = qobject_cast<QComboBox*>(w)) return check_combo(c);
    if (auto* g = qobject_cast<QGroupBox*>(w)) return check_group(g);
    if (auto* t = qobject_cast<QTabBar*>(w)) return check_tabs(t);
    if (auto* bar = qobject_cast<QStatusBar*>(w)) return check_status_message(bar);
  }

 public:
  // A popup list (a completer's suggestions): each row shows its whole text, or ends in "…" with
  // the whole text as its tooltip.
  void check_list_rows(QListView* v) {
    const QAbstractItemModel* m = v->model();
    if (!m) return;
    const int margin = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
    for (int row = 0; row < m->rowCount(v->rootIndex()); ++row) {
      const QModelIndex i = m->index(row, v->modelColumn(), v->rootIndex());
      const QString text = i.data(Qt::DisplayRole).toString();
      const int have = std::min(v->visualRect(i).width(), v->viewport()->width()) - 2 * margin;
      const int need = v->fontMetrics().horizontalAdvance(text);
      if (need <= have) continue;
      if (v->textElideMode() != Qt::ElideNone && i.data(Qt::ToolTipRole).toString() == text) continue;
      fault(v, "cuts the row «" + text.toStdString() + "» (" + std::to_string(have) + " px for " +
                   std::to_string(need) + ")");
    }
  }

 private:
  // QStatusBar draws its message itself, cut off where the permanent widgets begin; the
  // window's own bar ends it in "…" and holds it whole in a tooltip.
  void check_status_message(QStatusBar* bar) {
    const QString m = bar->currentMessage();
    if (m.isEmpty() || bar->property(app::kElidesTextProperty).toBool()) return;
    int right = bar->width() - 12;
    for (QWidget* k : visible_children(bar)) right = std::min(right, k->x() - 2);
    const int have = right - 6, need = bar->fontMetrics().horizontalAdvance(m);
    if (need > have) {
      fault(bar, "cuts its message «" + m.toStdString() + "» (" + std::to_string(have) + " px for " +
                     std::to_string(need) + ")");
    }
  }

  // A combo that ends its current text in an ellipsis on purpose lists its items whole in the
  // popup.
  void check_popup_items(QComboBox* c) {
    const QAbstractItemView* view = c->view();
    // The popup is taken to be as wide as the combo or the view's minimum width, whichever is
    // larger, less the frame on both sides. A combo 200 wide with a view minimum of 260 and a
    // frame of 1 leaves 258 pixels for an item.
    const int have = std::max(c->width(), view->minimumWidth()) - 2 * view->frameWidth();
    for (int i = 0; i < c->count(); ++i) {
      const QString text = c->itemText(i);
      const int need = view->fontMetrics().horizontalAdvance(text);
      if (have < need) {
        fault(c, "cuts the item «" + text.toStdString() + "» in its popup (" + std::to_string(have) +
                     " px for " + std::to_string(need) + ")");
      }
    }
  }

  void check_button(QAbstractButton* b) {
    // A button with only an icon has no text to cut.
    if (b->text().isEmpty()) return;
    const QSize hint = b->sizeHint();
    if (b->width() < hint.width() || b->height() < hint.height()) {
      fault(b, "cuts its text (" + size_text(b->size()) + ", needs " + size_text(hint) + ")");
      return;
    }
    // Reached only when the size hint fits, so a button gets at most one fault about its text.
    if (auto* p = qobject_cast<QPushButton*>(b)) check_push_button_label(p);
  }

  // A style sheet's maximum size also caps the size hint, so a push button's label is measured
  // against the room its style leaves inside border and padding.
  void check_push_button_label(QPushButton* b) {
    // QPushButton::initStyleOption is protected, so the option is filled by hand. initFrom sets
    // just the common state, and the flags below have to match the button because a style may
    // reserve room for a menu arrow or a default frame.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    opt.features = QStyleOptionButton::None;
    if (b->isFlat()) opt.features |= QStyleOptionButton::Flat;
    if (b->menu()) opt.features |= QStyleOptionButton::HasMenu;
    if (b->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    // TextShowMnemonic leaves the ampersand out of the measurement, so "&Open" counts as "Open".
    QSize need = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    // Only the width grows for an icon: a 50 pixel text with a 16 pixel icon needs 50 + 16 + 4 =
    // 70. The needed height stays that of the text.
    if (!b->icon().isNull()) need.rwidth() += b->iconSize().width() + 4;
    if (room.width() < need.width() || room.height() < need.height()) {
      fault(b, "cuts its label (" + size_text(room.size()) + " inside, needs " + size_text(need) + ")");
    }
  }

  void check_label(QLabel* l) {
    // A label without text may still show a pixmap, which the size hint comparison at the end
    // covers.
    if (l->text().isEmpty() && l->pixmap(Qt::ReturnByValue).isNull()) return;
    if (l->wordWrap() && !l->text().isEmpty()) {
      // A wrapped label may take any width down to its longest word, and then needs its height.
      const int min_w = l->minimumSizeHint().width();
      if (l->width() < min_w) {
        fault(l, "narrower than its longest word (" + std::to_string(l->width()) + " < " + std::to_string(min_w) + ")");
        return;
      }
      // The needed height depends on the current width, so it means something only after the width
      // has passed. A label 120×30 whose text wraps to a height of 48 at width 120 is a fault.
      const int need_h = l->heightForWidth(l->width());
      if (l->height() < need_h) {
        fault(l, "cuts its wrapped lines (" + size_text(l->size()) + ", needs height " + std::to_string(need_h) + ")");
      }
      return;
    }
    const QSize hint = l->sizeHint();
    if (l->width() < hint.width() || l->height() < hint.height()) {
      fault(l, "cuts its text (" + size_text(l->size()) + ", needs " + size_text(hint) + ")");
    }
  }

  // The width QLineEdit leaves for its text, computed as the widget lays out its own painting.
  static int line_edit_text_width(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->contentsRect();
    // A frameless field gets a line width of 0, so the style takes off no frame that is not
    // painted.
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    opt.features = QStyleOptionFrame::None;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    // Text margins set on the field come off as well as the fixed margin on both sides: a contents
    // rectangle 100 wide with no text margins leaves 100 - 4 = 96 pixels.
    return r.width() - m.left() - m.right() - 2 * kLineEditTextMargin;
  }

  void check_line_edit(QLineEdit* e) {
    const QString text = e->displayText();
    const int have = line_edit_text_width(e);
    if (text.isEmpty()) {
      // The field ends a long placeholder in "…" itself; its whole text is then in the tooltip.
      const QString hint = e->placeholderText();
      if (hint.isEmpty() || e->fontMetrics().horizontalAdvance(hint) <= have) return;
      if (e->toolTip().contains(hint)) return;
      fault(e, "cuts its placeholder «" + hint.toStdString() + "» without a tooltip");
      return;
    }
    // One more pixel for the cursor: without it the field scrolls its first character away.
    const int need = e->fontMetrics().horizontalAdvance(text) + 1;
    if (have >= need) return;
    // A field that elides on purpose shows the start of its text with "…" while a user is not
    // editing it, and the whole text as its tooltip.
    if (e->property(app::kElidesTextProperty).toBool() && !e->hasFocus() && e->toolTip() == text) return;
    fault(e, "scrolls its text (" + std::to_string(have) + " px for " + std::to_string(need) + ")");
  }

  void check_combo(QComboBox* c) {
    if (c->isEditable()) return;  // its line edit is checked as a field
    // An unset property converts to false, so an ordinary combo goes on to the measurement of its
    // closed field.
    if (c->property(app::kElidesTextProperty).toBool()) return check_popup_items(c);
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.frame = c->hasFrame();
    opt.subControls = QStyle::SC_All;
    // The edit field part of the style's layout leaves out the arrow and the frame, so it is the
    // room for the label even though this combo cannot be edited.
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    // The label is drawn one pixel in from each side of the field.
    const int have = field.width() - 2;
    // Each item is measured, not just the current one, because the user may pick another and the
    // closed field must then show it whole.
    for (int i = 0; i < c->count(); ++i) {
      const QString text = c->itemText(i);
      int need = c->fontMetrics().horizontalAdvance(text);
      if (!c->itemIcon(i).isNull()) need += c->iconSize().width() + 4;
      if (have < need) {
        fault(c, "cuts the item «" + text.toStdString() + "» (" + std::to_string(have) + " px for " +
                     std::to_string(need) + ")");
      }
    }
  }

  void check_group(QGroupBox* g) {
    if (g->title().isEmpty()) return;
    // The minimum size hint takes in both the title and the layout inside, so the fault can come
    // from either. Height is not compared.
    const int need = g->minimumSizeHint().width();
    if (g->width() < need) {
      fault(g, "narrower than its title and contents (" + std::to_string(g->width()) + " < " +
                   std::to_string(need) + ")");
    }
  }

  void check_tabs(QTabBar* t) {
    for (int i = 0; i < t->count(); ++i) {
      if (!t->isTabVisible(i)) continue;
      const QRect r = t->tabRect(i);
      const int need = t->fontMetrics().horizontalAdvance(t->tabText(i));
      // A tab can be wide enough and still be cut by the bar: in a bar 200 wide, a tab from pixel
      // 180 to 239 is a fault whatever its text.
      if (!t->rect().contains(r) || r.width() < need) {
        fault(t, "cuts the tab «" + t->tabText(i).toStdString() + "» (" + rect_text(r) + " in " +
                     size_text(t->size()) + ")");
      }
    }
  }

  // Held by reference, so the options must outlive the checker. In readability_faults they do:
  // even the default argument lives until the calling expression ends.
  const ReadabilityOptions& options_;
};

}  // namespace

// Looks at three ancestors at most. A skipped Qt viewport still uses up one of the three, so a
// label inside a scroll area names at most two parents. A group box without an object name is
// identified by its title instead.
std::string describe_widget(const QWidget* w) {
  std::string s = one_widget(w);
  int depth = 0;
  for (const QWidget* p = w->parentWidget(); p && depth < 3; p = p->parentWidget(), ++depth) {
    if (p->objectName().startsWith(QLatin1String("qt_"))) continue;  // Qt's own viewports
    s += " in " + std::string(p->metaObject()->className());
    if (!p->objectName().isEmpty()) s += "#" + p->objectName().toStdString();
    else if (auto* g = qobject_cast<const QGroupBox*>(p)) s += " «" + g->title().toStdString() + "»";
  }
  return s;
}

std::vector<std::string> readability_faults(QWidget* top, const ReadabilityOptions& options) {
  Checker c(options);
  if (auto* list = qobject_cast<QListView*>(top); list && list->isWindow()) c.check_list_rows(list);
  c.walk(top);
  return std::move(c.faults);
}

}  // namespace velkora::test
