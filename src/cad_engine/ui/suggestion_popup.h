#pragma once
// The list of suggestions a completer opens under a field: as wide as its longest entry, so that
// a card's code and name read whole, and no wider than the screen leaves right of the field.
class QCompleter;
class QWidget;

namespace velkora::ui {

// Pixels an item's text keeps free on its two sides in the suggestion list.
inline constexpr int kSuggestionPadding = 12;

// Sizes the completer's list for the entries its model holds now, measured in the list's own
// font; an entry still wider than the room left is elided at its end (give entries their text as
// a tooltip). Call after filling the model and before the list opens.
void fit_suggestion_popup(QCompleter& completer, const QWidget& field);

}  // namespace velkora::ui
