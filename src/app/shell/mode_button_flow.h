#pragma once
// The layout of the takeoff mode buttons: side by side, centred, as many in a row as the row's
// width holds, the rest in further rows of as equal a count as possible (four buttons that do
// not fit one row stand two over two, never three over one). Switched to one column, the
// buttons stand one under the other. Buttons keep their own fixed size in either form, so a
// narrow panel never squeezes or cuts one.
#include <QLayout>
#include <vector>

namespace velkora::app {

class ModeButtonFlow : public QLayout {
 public:
  explicit ModeButtonFlow(QWidget* parent = nullptr);
  ~ModeButtonFlow() override;

  // Side by side (wrapping into rows as needed) or one column.
  void set_side_by_side(bool on);
  bool side_by_side() const { return side_by_side_; }

  // Buttons per row at `width` (hidden ones left out); at least 1.
  int columns_for_width(int width) const;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<QLayoutItem*> shown() const;
  // Lays the shown items out in `rect` (only measuring when `place` is false); returns the
  // height used, margins included.
  int arrange(const QRect& rect, bool place) const;

  std::vector<QLayoutItem*> items_;
  bool side_by_side_ = true;
};

}  // namespace velkora::app
