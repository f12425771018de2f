#pragma once
// The user guide: a modal dialog of rich text on the dark background, opened from the status
// bar's "📖 Kullanım" button.
#include <functional>

#include <QString>

class QDialog;
class QWidget;

namespace velkora::app {

// The guide's rich text: title, system requirements, where the data is kept, the takeoff reports
// and the keyboard shortcuts.
QString user_guide_html();

// A new guide dialog owned by `parent` (deleted when closed): title, 720 × 640, the 32-pixel logo
// as window icon when there is one, the read-only text browser scrolled to its start and the
// "Kapat" button.
QDialog* build_user_guide_dialog(QWidget* parent);

// Builds a fresh guide dialog and runs it modally; nothing is returned or stored.
void show_user_guide(QWidget* parent);

}  // namespace velkora::app
