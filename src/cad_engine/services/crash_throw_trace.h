#pragma once
// The stack where an exception was thrown. By the time a failure reaches the crash hook (through
// the application's notify() or a thread's catch-all) the stack has been unwound, and a trace
// taken there shows only the catch site. So every throw in the process records its frames, keyed
// by the thrown object, and the crash reporter asks for them when it formats a failure.
#include <exception>
#include <vector>

namespace velkora {

// Return addresses of the stack at the throw of `e`'s object, most recent call first, starting at
// the function that threw; empty when that throw was not recorded (it happened long ago, before
// the recorder was linked in, or `e` holds no object).
std::vector<void*> throw_site_frames(const std::exception_ptr& e);

}  // namespace velkora
