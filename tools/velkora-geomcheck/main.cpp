// velkora-geomcheck <dosya.dxf>: loads one drawing's model space the way the program does and
// prints the segment count, the QA hint and the first segment, for checking the extraction from
// the command line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "cad_engine/drawing/colored_segments.h"
#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/drawing/load/load_stats.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/dxf/reader.h"
#include "platform/text_forms.h"

namespace {

void print_line(const std::string& s) {
  const std::string line = s + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// A text as the program's diagnostics quote it: in single quotes, with a backslash before
// backslashes and quotes.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string first_segment(const velkora::ColoredSegmentColumns& s) {
  using velkora::platform::format_shortest;
  std::string out = "(";
  for (std::size_t i = 0; i < velkora::kSegmentStride; ++i) out += format_shortest(s.xyrgb[i]) + ", ";
  out += quoted(s.layers.table()[s.layer[0]]) + ", ";
  out += quoted(s.handles.table()[s.handle[0]]) + ", ";
  out += quoted(s.blocks.table()[s.block[0]]) + ")";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_line("Kullanim: velkora-geomcheck <dosya.dxf>");
    return 2;
  }
  const std::filesystem::path path(argv[1]);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    print_line("Dosya yok: " + std::filesystem::absolute(path, ec).string());
    return 1;
  }
  try {
    const velkora::dxf::Document doc = velkora::dxf::read_file(path);
    velkora::ColoredSegmentColumns segments;
    velkora::GeometryLoadStats stats;
    velkora::colored_segments_from_doc(doc, segments, stats);
    print_line("Segment: " + std::to_string(segments.size()));
    print_line("QA: " + stats.status_hint());
    if (segments.size() > 0) print_line("Ornek: " + first_segment(segments));
  } catch (const std::exception& e) {
    // A read failure ends the command with that error, as an uncaught error would.
    std::fflush(stdout);
    const std::string msg = std::string("Hata: ") + e.what() + "\n";
    std::fwrite(msg.data(), 1, msg.size(), stderr);
    return 1;
  }
  return 0;
}
