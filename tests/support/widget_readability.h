#pragma once
// Readability of a shown widget tree as a user meets it: no visible widget lies over a visible
// sibling or runs out of its parent, and no button, label, field, combo box, group box title or
// tab shows less than its whole text, unless it ends in "…" on purpose with the whole text in its
// tooltip; no control lies where only sideways scrolling shows it.
#include <QSet>
#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace velkora::test {

struct ReadabilityOptions {
  // Object names of widgets whose text is elided on purpose; their text is not measured.
  QSet<QString> elided;
  // Object names of cards that float over the window on purpose (the tour's step card): they may
  // lie over their siblings, while their own contents are read as any other widget's.
  QSet<QString> floating;
  // Object names of scroll areas that may scroll their content sideways as a whole.
  QSet<QString> scrolls_sideways;
};

// One line per fault, naming the widget by its class, object name, text and parents.
std::vector<std::string> readability_faults(QWidget* top, const ReadabilityOptions& options = {});

// Short description of a widget for messages: "QPushButton#name «text» in Parent#name".
std::string describe_widget(const QWidget* w);

}  // namespace velkora::test
