#pragma once
// Combo boxes, spin boxes (dates too) and sliders that sit in a scrolling panel or in the rows
// of a list: a wheel turned over one of them scrolls what holds it, and changes its value only
// while it has the keyboard focus. A user scrolling a panel would otherwise change the drawing's
// unit, a group's stock link or a card's amount by passing the pointer over a field.
class QWidget;

namespace velkora::ui {

// Guards one combo box, spin box or slider (never a scroll bar): the wheel no longer gives it
// the focus, and a wheel event while it lacks the focus passes on to its parents (the scroll
// area behind it). Other widgets are left as they are; guarding twice is harmless.
void guard_wheel(QWidget* field);
// Guards every combo box, spin box and slider under `root` as it stands now.
void guard_wheel_under(QWidget* root);

}  // namespace velkora::ui
