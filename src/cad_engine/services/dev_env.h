#pragma once
// Build mode and developer switches from the environment.

namespace velkora {

// True in the packaged build (CMake option VELKORA_PACKAGED), false in a developer build.
bool is_frozen_release();
// Developer switch: always false in the packaged build; otherwise true when the variable's value
// (empty when unset), trimmed and lower-cased, is "1", "yes" or "true".
bool dev_env_flag(const char* name);

}  // namespace velkora
