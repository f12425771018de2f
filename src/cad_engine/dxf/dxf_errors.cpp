/*
 * Builds the exception and returns it, leaving the throw to the caller; a line of 0 leaves out the
 * position.
 */
#include "cad_engine/dxf/dxf_errors.h"

#include <charconv>

namespace velkora::dxf {

StructureError invalid_dxf(const std::string& what, std::size_t line) {
  std::string text = "invalid DXF " + what;
  if (line > 0) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, line);
    text += " (line " + std::string(buf, r.ptr) + ")";
  }
  return StructureError(text);
}

}  // namespace velkora::dxf
