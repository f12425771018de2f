#pragma once
// The rows of the "Seçim grupları" box: one row per selection group in list order (visibility
// box, label, colour button, the group's stock-link combo, delete button), or a hint when there
// is no group yet. Each row's handlers name their group by its id.
#include <functional>
#include <string>

#include <QString>

#include "app/scene_state.h"

class QComboBox;
class QWidget;

namespace velkora::app {

class MainWindow;

// The row label by group form: "{name}: {metres or centimetres}" for a cable group, the name
// alone for a loose-line group, "{name}: {points}" for a symbol group ("Sembol" for no name).
QString row_label_text(const SelectionGroup& g);
// The row's tool tip as plain text (lines separated by "\n").
QString row_tooltip_text(const SelectionGroup& g);
// A tool tip that shows `text` as it stands: names from drawings and users are never read as
// markup.
QString plain_tooltip(const QString& text);

class SelectionRows {
 public:
  explicit SelectionRows(MainWindow& w) : w_(w) {}

  // Builds the stock-link combo of a row for a group name, or returns null for none; the row
  // places it between the colour and delete buttons. Until a factory is set rows have no combo.
  using MatchComboFactory = std::function<QComboBox*(const std::string& group_name, QWidget* parent)>;
  void set_match_combo_factory(MatchComboFactory f) { match_combo_factory_ = std::move(f); }

  // Rebuilds the rows from the group list; the old rows are deleted on the next turn of the
  // event loop (a row's own button may be what asked for the rebuild).
  void _rebuild_selection_rows();
  // Lets the rows' host take its size hint as its width; failures are ignored.
  void _adjust_selection_host_width();

 private:
  QWidget* make_row(const SelectionGroupList::Entry& e, QWidget* host);

  MainWindow& w_;
  MatchComboFactory match_combo_factory_;
};

}  // namespace velkora::app
