#pragma once
// Process environment, telling an absent variable from one set to the empty text.
// Changing the environment is not thread-safe: do it at start-up or in tests, before other threads
// run.
#include <optional>
#include <string>

namespace velkora::platform {

// The variable's value; nullopt when absent, "" when set to the empty text.
std::optional<std::string> env_get(const char* name);
// True when the variable exists, even with an empty value.
bool env_present(const char* name);
// Sets the variable, replacing any value.
void env_set(const char* name, const std::string& value);
// Sets the variable only when it is absent; an existing value (also "") is kept.
void env_set_unless_present(const char* name, const std::string& value);
// Removes the variable.
void env_unset(const char* name);

}  // namespace velkora::platform
