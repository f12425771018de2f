/*
 * Places layout items in centred rows or in one column, reading nothing from an item but its size
 * hint and whether it is empty. Measuring and placing share one routine, arrange, so the height
 * reported for a width and the geometry set later come from the same split into rows. The layout
 * owns its items: addItem takes them in, takeAt gives them away, and the destructor deletes the
 * rest. Hidden items stay in the list and keep their index, but count in no size and no row.
 */
#include "app/shell/mode_button_flow.h"

#include <algorithm>

#include <QWidget>

namespace velkora::app {

namespace {

constexpr int kDefaultSpacing = 8;

}  // namespace

ModeButtonFlow::ModeButtonFlow(QWidget* parent) : QLayout(parent) {
  setSpacing(kDefaultSpacing);
  setContentsMargins(0, 0, 0, 0);
}

// Only the layout items still in the list are deleted; the widgets behind them belong to their
// parent widget.
ModeButtonFlow::~ModeButtonFlow() {
  for (QLayoutItem* item : items_) delete item;
}

void ModeButtonFlow::set_side_by_side(bool on) {
  if (side_by_side_ == on) return;
  side_by_side_ = on;
  invalidate();
}

void ModeButtonFlow::addItem(QLayoutItem* item) { items_.push_back(item); }

int ModeButtonFlow::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* ModeButtonFlow::itemAt(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

// Ownership passes to the caller. An index out of range gives null, which is how the usual Qt loop
// that empties a layout knows it is done.
QLayoutItem* ModeButtonFlow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

Qt::Orientations ModeButtonFlow::expandingDirections() const { return {}; }

bool ModeButtonFlow::hasHeightForWidth() const { return true; }

// The rectangle's height of 0 does not matter: arrange reads only its position and width.
int ModeButtonFlow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

std::vector<QLayoutItem*> ModeButtonFlow::shown() const {
  std::vector<QLayoutItem*> out;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) out.push_back(item);  // a hidden button takes no place
  return out;
}

// With spacing 8 and items 100 wide, a width of 320 holds three (100 + 108 + 108 = 316); a fourth
// would need 424. The first item counts even when it is wider than the width.
int ModeButtonFlow::columns_for_width(int width) const {
  if (!side_by_side_) return 1;
  int used = 0, columns = 0;
  for (QLayoutItem* item : shown()) {
    const int w = item->sizeHint().width();
    const int next = columns == 0 ? w : used + spacing() + w;
    if (columns > 0 && next > width) break;
    used = next;
    ++columns;
  }
  return std::max(columns, 1);
}

QSize ModeButtonFlow::sizeHint() const {
  const std::vector<QLayoutItem*> items = shown();
  int w = 0, h = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const QSize s = items[i]->sizeHint();
    if (side_by_side_) {
      w += s.width() + (i > 0 ? spacing() : 0);
      h = std::max(h, s.height());
    } else {
      w = std::max(w, s.width());
      h += s.height() + (i > 0 ? spacing() : 0);
    }
  }
  const QMargins m = contentsMargins();
  return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

QSize ModeButtonFlow::minimumSize() const {
  // One button per row is the narrowest form; the height follows from heightForWidth.
  int w = 0, h = 0;
  for (QLayoutItem* item : shown()) {
    w = std::max(w, item->sizeHint().width());
    h = std::max(h, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void ModeButtonFlow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int ModeButtonFlow::arrange(const QRect& rect, bool place) const {
  const QMargins m = contentsMargins();
  const QRect r = rect.marginsRemoved(m);
  const std::vector<QLayoutItem*> items = shown();
  if (items.empty()) return m.top() + m.bottom();

  // Rows of as equal a count as the width allows: with room for three of four buttons the
  // rows hold two and two.
  const int n = static_cast<int>(items.size());
  const int fit = columns_for_width(r.width());
  // Both divisions round up. Four items with fit 3 give 6 / 3 = 2 rows and 5 / 2 = 2 per row; five
  // give 2 rows of 3 and 2. Neither divisor can be 0, as n and fit are at least 1 here.
  const int rows = (n + fit - 1) / fit;
  const int per_row = (n + rows - 1) / rows;

  int y = r.y();
  for (int first = 0; first < n; first += per_row) {
    const int last = std::min(n, first + per_row);
    int row_w = 0, row_h = 0;
    for (int i = first; i < last; ++i) {
      const QSize s = items[static_cast<std::size_t>(i)]->sizeHint();
      row_w += s.width() + (i > first ? spacing() : 0);
      row_h = std::max(row_h, s.height());
    }
    // Each row is centred, as the stretches on both sides of a single row would centre it.
    int x = r.x() + std::max(0, (r.width() - row_w) / 2);
    for (int i = first; i < last; ++i) {
      QLayoutItem* item = items[static_cast<std::size_t>(i)];
      const QSize s = item->sizeHint();
      if (place) item->setGeometry(QRect(QPoint(x, y + (row_h - s.height()) / 2), s));
      x += s.width() + spacing();
    }
    y += row_h + (last < n ? spacing() : 0);
  }
  return y - r.y() + m.top() + m.bottom();
}

}  // namespace velkora::app
