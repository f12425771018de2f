#pragma once
// Applies the appearance record to the main window's widgets and to the application-wide style
// sheet: side-panel widths, the mode buttons' shape, direction and visibility, and the extra
// rules for the side-panel buttons, group boxes, main tabs and right-panel labels.
#include <QString>

class QFont;
class QWidget;

#include "cad_engine/ui/admin_panel.h"

namespace velkora::app {

struct FrameWidgets;

// The extra style sheet rules of the record, to follow the application style sheet.
QString _build_admin_stylesheet(const ui::AdminSettings& s);

// The style sheet of one mode button ("magic", "box", "cable" or "cable_line") shaped by `s`.
QString admin_mode_button_qss(const QString& which, const ui::AdminSettings& s);

// The lines of a mode button: the icon, then the label's words, a new line wherever the next
// word would not fit `room` pixels in `font`. A single word wider than `room` keeps its line.
QString mode_button_text(const QString& icon, const QString& label, const QFont& font, int room);

// Applies `s` to the frame of `window` at once; a part that fails is skipped and the others
// still apply. The extra rules follow the application style sheet on the application and, when
// the window carries that sheet itself, on the window too.
void apply_admin_settings(QWidget* window, FrameWidgets& w, const ui::AdminSettings& s);

}  // namespace velkora::app
