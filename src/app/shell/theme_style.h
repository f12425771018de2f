#pragma once
// The program's dark look: the application style sheet, the layer row style and the styles the
// main window sets on single widgets.
#include <QString>

namespace velkora::app {

// The application style sheet, addressed to widget types and object names.
const QString& app_stylesheet();

// The rule that draws the tick mark (assets/theme/check_tick.svg) in a ticked check box's
// indicator, for check boxes inside `scope` (a selector and a blank, or empty for all). The
// indicator's own rules give its fill and border; without the asset the box stays filled.
QString check_tick_qss(const QString& scope = QString());

// Style of one row frame of the layers dialog.
const QString& layer_row_qss();

// Common part of the four takeoff mode buttons (size, font, disabled look).
const QString& mode_button_base_qss();

// Colours of one mode button: "magic", "box", "cable" or "cable_line"; the common part included.
QString mode_button_qss(const QString& which);

const QString& status_label_qss();
const QString& similarity_label_qss();
const QString& meta_label_qss();
const QString& skip_label_qss();
const QString& selection_scroll_qss();
const QString& total_summary_qss();
const QString& report_scroll_qss();

}  // namespace velkora::app
