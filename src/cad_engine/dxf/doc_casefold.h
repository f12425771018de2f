#pragma once
// Case-blind keys for the document's table lookups.
#include <string>
#include <string_view>

namespace velkora::dxf {

// Full Unicode case folding of UTF-8 text; plain ASCII takes a fast path.
std::string fold_key(std::string_view utf8);

}  // namespace velkora::dxf
