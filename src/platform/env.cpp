/*
 * Wraps the C environment calls so that an absent variable stays distinct from an empty one.
 */
#include "platform/env.h"

#include <cstdlib>

namespace velkora::platform {

std::optional<std::string> env_get(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  // Copied at once, since a later setenv or unsetenv may invalidate the pointer getenv returned.
  return std::string(v);
}

bool env_present(const char* name) { return std::getenv(name) != nullptr; }

// The final 1 lets setenv replace an existing value.
void env_set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void env_set_unless_present(const char* name, const std::string& value) {
  // overwrite = 0 keeps an existing value, the empty text included.
  ::setenv(name, value.c_str(), 0);
}

void env_unset(const char* name) { ::unsetenv(name); }

}  // namespace velkora::platform
