// One fuzz input through both reads. Any DXF error is an expected answer; a crash, a hang or
// another kind of exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cad_engine/dxf/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool recover : {false, true}) {
    try {
      if (recover) {
        velkora::dxf::RecoverResult r = velkora::dxf::recover_read_bytes(bytes);
        // Touch what the load flow touches first.
        (void)r.document.layout_names();
        for (const auto& e : r.document.modelspace().entities) (void)r.document.entity_by_handle(e.handle);
      } else {
        (void)velkora::dxf::read_bytes(bytes);
      }
    } catch (const velkora::dxf::DxfError&) {
    }
  }
  return 0;
}
