#pragma once
// The program's JSON text forms: a writer and a reader of its own over nlohmann::ordered_json.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velkora::platform {

// Writes `v` as JSON text. indent >= 0: items on their own lines, indented by `indent` spaces per
// level, ": " after keys, empty containers as [] and {}; indent < 0: one line with ", " and ": ".
// Non-ASCII text is kept as UTF-8 (bytes that are not UTF-8 become U+FFFD); control characters,
// '"' and '\' are escaped. Integers are written as integers, floats as the shortest text that
// reads back to the same value, with ".0" for whole values ("1.0", "1e+16", "1e-05", "-0.0").
// Non-finite floats become NaN, Infinity and -Infinity when `allow_nan`; without it they throw
// std::invalid_argument. The result matches Python's json.dumps(v, indent=indent,
// ensure_ascii=False) (separators=(", ", ": ") for the one-line form). Binary and discarded
// values are not JSON and throw std::invalid_argument.
std::string json_dump(const nlohmann::ordered_json& v, int indent = 2, bool allow_nan = true);

struct JsonReadOptions {
  int max_depth = 256;            // deeper nesting is refused; each level costs a stack frame
  bool allow_nan_literals = true; // NaN, Infinity, -Infinity accepted as numbers
  bool skip_bom = true;           // a leading UTF-8 byte-order mark is ignored; else it is an error
};

// A text that is not valid JSON; `offset()` is the byte position where reading stopped.
class JsonParseError : public std::runtime_error {
 public:
  JsonParseError(const std::string& what, std::size_t offset)
      : std::runtime_error(what), offset_(offset) {}
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// Reads one JSON value (white space around it allowed, nothing else after it). Numbers without
// fraction or exponent become integers (signed 64-bit; unsigned above that range; a float when
// even that overflows), others floats. Strings must be valid UTF-8; \u escapes with surrogate
// pairs are decoded, a lone surrogate becomes U+FFFD. A repeated key keeps its last value at the
// position of its first occurrence. Throws JsonParseError, never anything else, on bad input.
nlohmann::ordered_json json_parse(std::string_view text, const JsonReadOptions& opts = {});

// How json_parse_parallel divides a text between threads.
struct JsonSplit {
  std::size_t min_text_bytes = std::size_t{4} << 20;  // smaller texts are read on the calling thread
  std::size_t min_slice_bytes = std::size_t{1} << 20; // each thread reads at least this much
  unsigned max_threads = 0;                            // 0: one per hardware thread
};

// Exactly json_parse(text, opts): the same value (types, key order, repeated keys) and, for text
// that is not JSON, the same JsonParseError. A large text whose top level is a list or an object
// is read by several threads, each taking a run of its items; the threads have all ended when it
// returns or throws. Any other text, and every error, goes through json_parse itself. json_parse
// stays on the calling thread; this is for texts that may run to many megabytes (the cached texts
// of a large drawing).
nlohmann::ordered_json json_parse_parallel(std::string_view text, const JsonReadOptions& opts = {},
                                           const JsonSplit& split = {});

}  // namespace velkora::platform
