#pragma once
// The rows of the "Seçim grupları" box: one row per selection group in list order, or a hint
// when there is no group yet. A row holds on its first line the visibility box, the label, the
// colour button and the delete button, and under them the group's stock-link combo, so that a
// row fits the panel at every width the panel takes; a label too long for its line ends in "…"
// and its tool tip holds the whole text. Each row's handlers name their group by its id.
#include <functional>
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QString>

#include "app/drawing/scene_state.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QVBoxLayout;
class QWidget;

namespace velkora::app {

class MainWindow;

// The row label by group form: "{name}: {metres or centimetres}" for a cable group, the name
// alone for a loose-line group, "{name}: {points}" for a symbol group ("Sembol" for no name).
QString row_label_text(const SelectionGroup& g);
// The row's tool tip as plain text (lines separated by "\n").
QString row_tooltip_text(const SelectionGroup& g);

// A one-line label that shows as much of its text as its width allows: the whole text, or its
// start ending in "…". It can be made as narrow as a few letters; its tool tip then also holds
// the whole text.
class RowLabel : public QLabel {
  Q_OBJECT
 public:
  explicit RowLabel(QWidget* parent);
  // The whole text and the tool tip (plain text) it comes with.
  void set_full_text(const QString& text, const QString& tip);
  const QString& full_text() const { return full_; }
  bool elided() const { return text() != full_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();
  QString full_;
  QString tip_;
};

class SelectionRows {
 public:
  explicit SelectionRows(MainWindow& w) : w_(w) {}

  // Builds the stock-link combo of a row for a group name, or returns null for none; the row
  // places it under its buttons. Until a factory is set rows have no combo.
  using MatchComboFactory = std::function<QComboBox*(const std::string& group_name, QWidget* parent)>;
  void set_match_combo_factory(MatchComboFactory f) { match_combo_factory_ = std::move(f); }

  // Rebuilds every row from the group list (a new scene, a restored project, a new combo
  // factory); the old rows are deleted on the next turn of the event loop (a row's own button
  // may be what asked for the rebuild). The first rows stand at once and the rest follow a
  // slice per turn of the event loop, so that a list of a thousand groups never holds the
  // window still; the rows area shows the rows built so far. A change to the list meanwhile
  // updates the rows already built, and the later slices build from the list as it then is.
  void _rebuild_selection_rows();
  // True while a whole rebuild still has rows to build on later turns of the event loop.
  bool rebuild_pending() const { return building_; }
  // Brings the rows in line with the group list after a commit, an undo, a removal or a
  // bundle's further line: rows of removed groups go, new groups get a row at their place, and
  // a kept row changes only where its group did (label, tool tip, visibility, and the combo when
  // the group's name changed). The rows then show what a rebuild would show.
  void _update_selection_rows();
  // The rows' host may not become narrower than its rows can be made; it otherwise takes the
  // width of the rows area. The rows area shows at least a few rows. Failures are ignored.
  void _adjust_selection_host_width();
  // Builds the combo anew in every row whose combo `stale` picks (a stock that had no card has
  // one now).
  void renew_match_combos(const std::function<bool(const QComboBox*)>& stale);
  // Calls `fn` with the combo of every row built so far and the group name it was built for.
  void for_each_match_combo(const std::function<void(QComboBox*, const std::string&)>& fn) const;

  // Rows the area shows at least, when there are that many.
  static constexpr int kRowsShownAtLeast = 4;
  // Rows a rebuild builds in one turn of the event loop (each costs a few milliseconds, mostly
  // its combo).
  static constexpr int kRowsPerTurn = 32;

 private:
  struct Row {
    GroupId id = 0;
    QFrame* frame = nullptr;
    QVBoxLayout* lines = nullptr;
    QCheckBox* visible = nullptr;
    RowLabel* label = nullptr;
    QComboBox* combo = nullptr;
    std::string combo_name;  // the group name the combo was built for
    QString label_text;
    QString tip_text;
  };

  Row make_row(const SelectionGroupList::Entry& e, QWidget* host);
  // Label, tool tip and visibility box from the group; the combo when its name changed.
  void refresh_row(Row& row, const SelectionGroup& g);
  void set_combo(Row& row, const std::string& name);
  // Takes every item out of the host's layout; the widgets go on the next turn of the loop.
  void clear_layout();
  void show_empty_hint();
  void schedule_adjust();
  // The next slice of a rebuild: rows for the groups after the rows built so far.
  void build_more_rows();
  void schedule_more_rows();
  // Deletes the rows a rebuild took away, a slice per turn of the event loop.
  void schedule_deletions();
  void delete_some_rows();
  // Runs `step` on the next turn of the event loop, once however often it is asked for before
  // then; `pending` tells whether it is queued.
  void post_once(bool& pending, void (SelectionRows::*step)());

  MainWindow& w_;
  MatchComboFactory match_combo_factory_;
  // In layout order, which is list order; while a rebuild is under way, the rows of the first
  // groups of the list.
  std::vector<Row> rows_;
  QLabel* hint_ = nullptr;
  bool adjust_pending_ = false;
  bool building_ = false;       // a rebuild has rows still to build
  bool more_pending_ = false;   // its next slice is queued
  std::vector<QPointer<QWidget>> doomed_;  // hidden rows waiting for deletion
  bool deletions_pending_ = false;
};

}  // namespace velkora::app
