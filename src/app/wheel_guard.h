#pragma once
// Combo boxes and spin boxes that sit in a scrolling panel or in the rows of a list: a wheel
// turned over one of them scrolls what holds it, and changes its value only while it has the
// keyboard focus. A user scrolling the panel would otherwise change the drawing's unit or a
// group's stock link by passing the pointer over a field.
class QWidget;

namespace velkora::app {

// Guards one combo box or spin box: the wheel no longer gives it the focus, and a wheel event
// while it lacks the focus passes on to its parents (the scroll area behind it). Other widgets
// are left as they are; guarding twice is harmless.
void guard_wheel(QWidget* field);
// Guards every combo box and spin box under `root` as it stands now.
void guard_wheel_under(QWidget* root);

}  // namespace velkora::app
