// velkora-loadbench [--no-text] [--save-cache] FILE...: runs the load worker's whole pipeline
// (read, extraction, line buffer, origin, fills, block references, fingerprints) without a
// window and prints one line of key=value pairs per file, for measuring loads and comparing
// them with other DXF readers.
//
// --no-text leaves TEXT, ATTRIB and MTEXT out. --save-cache also writes the scene to the disk
// geometry cache as the program would after a load (not with --no-text: that scene belongs to
// no render mode).
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "cad_engine/drawing/cache/disk_cache.h"
#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/drawing/shapes/text_path.h"
#include "platform/text_forms.h"

namespace {

using velkora::platform::format_fixed;

void print_line(const std::string& s) {
  const std::string line = s + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Resets the kernel's peak resident size of this process, so each file gets its own figure.
void reset_peak_rss() {
  std::ofstream f("/proc/self/clear_refs");
  if (f) f << "5";
}

// Peak resident size in megabytes (VmHWM), -1 when unknown.
double peak_rss_mb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      const auto n = velkora::platform::parse_double(line.substr(6, line.size() - 6 - 3));
      if (n) return *n / 1024.0;
    }
  }
  return -1.0;
}

std::string figures(const std::string& path, const velkora::DxfLoadOutcome& o) {
  const auto& r = o.result;
  const velkora::F64Array& buf = r.line_buf;
  double length = 0.0;
  double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
  double xmax = -xmin, ymax = -xmin;
  using velkora::kSegmentStride, velkora::kSegX1, velkora::kSegY1, velkora::kSegX2, velkora::kSegY2;
  for (std::size_t i = 0; i + kSegmentStride <= buf.size(); i += kSegmentStride) {
    length += std::hypot(buf[i + kSegX2] - buf[i + kSegX1], buf[i + kSegY2] - buf[i + kSegY1]);
    xmin = std::min({xmin, buf[i + kSegX1], buf[i + kSegX2]});
    xmax = std::max({xmax, buf[i + kSegX1], buf[i + kSegX2]});
    ymin = std::min({ymin, buf[i + kSegY1], buf[i + kSegY2]});
    ymax = std::max({ymax, buf[i + kSegY1], buf[i + kSegY2]});
  }
  std::string bbox = "none";
  if (!buf.empty()) {
    // World coordinates: the buffer is shifted by the load origin.
    bbox = format_fixed(xmin + r.origin_x, 3) + "," + format_fixed(ymin + r.origin_y, 3) + "," +
           format_fixed(xmax + r.origin_x, 3) + "," + format_fixed(ymax + r.origin_y, 3);
  }
  const auto& t = o.timings;
  return "file=" + path + " read_s=" + format_fixed(t.read_s, 3) +
         " extract_s=" + format_fixed(t.extract_s, 3) + " buffers_s=" + format_fixed(t.buffers_s, 3) +
         " fills_s=" + format_fixed(t.fills_s, 3) +
         " fingerprints_s=" + format_fixed(t.fingerprints_s, 3) + " total_s=" + format_fixed(t.total_s, 3) +
         " segments=" + std::to_string(buf.size() / kSegmentStride) + " length=" + format_fixed(length, 3) +
         " bbox=" + bbox + " triangles=" + std::to_string(r.fill_buf->size() / 9) +
         " inserts=" + std::to_string(r.inserts->size()) + " peak_rss_mb=" + format_fixed(peak_rss_mb(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  bool no_text = false;
  bool save_cache = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-text") no_text = true;
    else if (a == "--save-cache") save_cache = true;
    else files.push_back(a);
  }
  if (files.empty()) {
    print_line("Kullanim: velkora-loadbench [--no-text] [--save-cache] <dosya.dxf>...");
    return 2;
  }
  int status = 0;
  for (const auto& path : files) {
    reset_peak_rss();
    velkora::DxfLoadOptions options;
    options.include_text = !no_text;
    options.print_summary = false;
    try {
      const velkora::DxfLoadOutcome outcome = velkora::run_dxf_load(path, options, {});
      print_line(figures(path, outcome));
      if (save_cache && !no_text) {
        const std::string mode =
            std::string("glyph=") + (velkora::text_path_enabled() ? "1" : "0") + ";layout=modelspace";
        if (!velkora::save_disk_cache_entry(path, mode, outcome.result))
          std::fputs("disk cache: not saved\n", stderr);
      }
    } catch (const std::exception& e) {
      print_line("file=" + path + " error=" + e.what());
      status = 1;
    }
  }
  return status;
}
