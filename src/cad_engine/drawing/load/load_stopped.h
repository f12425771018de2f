#pragma once
// A drawing load that nobody waits for any more (the window is going away): thrown at the load's
// next progress step once its stop was requested, and let through by every step that otherwise
// carries a failing progress report past. The outcome is a stopped load, not a failure.
#include <stdexcept>
#include <stop_token>

namespace velkora {

class DxfLoadStopped : public std::runtime_error {
 public:
  DxfLoadStopped() : std::runtime_error("DXF load stopped") {}
};

// Throws DxfLoadStopped once a stop was requested on `stop`.
inline void throw_if_stop_requested(const std::stop_token& stop) {
  if (stop.stop_requested()) throw DxfLoadStopped();
}

}  // namespace velkora
