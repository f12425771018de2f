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

}  // namespace velkora::app
