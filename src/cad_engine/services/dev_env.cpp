/*
 * Tells a packaged build from a developer build at compile time and, in the latter alone, reads an
 * environment variable as an on/off switch.
 */
#include "cad_engine/services/dev_env.h"

#include <string>
#include <string_view>

#include "platform/env.h"

namespace velkora {

bool is_frozen_release() {
#ifdef VELKORA_PACKAGED
  return true;
#else
  return false;
#endif
}

bool dev_env_flag(const char* name) {
  // A shipped program never acts on developer switches, whatever the user's environment holds.
  if (is_frozen_release()) return false;
  const std::string value = platform::env_get(name).value_or(std::string());
  std::string_view v(value);
  // Compares character codes directly, so the locale has no say; besides the blank, tab to
  // carriage return and 0x1C to 0x1F are trimmed.
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); };
  while (!v.empty() && space(v.front())) v.remove_prefix(1);
  while (!v.empty() && space(v.back())) v.remove_suffix(1);
  std::string lower(v);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "1" || lower == "yes" || lower == "true";
}

}  // namespace velkora
