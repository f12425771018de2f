#pragma once
// Small conversions at the edge between the engine's UTF-8 texts and Qt's, and the number texts
// the window shows (through the platform's text forms, never QString::number).
#include <cstdint>
#include <string>

#include <QString>

#include "platform/text_forms.h"

namespace velkora::app {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }
inline QString qint(long long v) { return QString::fromStdString(std::to_string(v)); }
inline QString qfixed(double v, int decimals) {
  return QString::fromStdString(platform::format_fixed(v, decimals));
}

// A tool tip that shows `text` as it stands: names from drawings and users are never read as
// markup. A tool tip that looks like markup is shown as markup; escaped inside a paragraph of its
// own it always reads as typed.
inline QString plain_tooltip(const QString& text) {
  QString escaped = text.toHtmlEscaped();
  escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
  return QStringLiteral("<p style='white-space:pre'>") + escaped + QStringLiteral("</p>");
}

}  // namespace velkora::app
