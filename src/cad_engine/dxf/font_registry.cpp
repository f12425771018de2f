/*
 * Chooses a shipped font file for a drawing's text style and keeps the folder where fonts are
 * looked for. The choice compares case-folded names, first for an exact file name and then for
 * fragments of the file or family name, ending at a default face. The folder is process-wide state
 * behind a mutex; the font choice itself does not use it.
 */
#include "cad_engine/dxf/font_registry.h"

#include <mutex>

#include <unicode/unistr.h>

#include "platform/paths.h"

namespace velkora::dxf {

namespace {

// Guards g_folder. font_folder returns a copy, so no caller reads the path after the lock is
// released.
std::mutex g_folder_mutex;
std::filesystem::path g_folder;  // empty: the default

std::string folded(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.foldCase();
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool contains(const std::string& hay, std::string_view needle) { return hay.find(needle) != std::string::npos; }

}  // namespace

std::filesystem::path font_folder() {
  std::lock_guard lock(g_folder_mutex);
  if (!g_folder.empty()) return g_folder;
  return platform::program_dir() / "assets" / "fonts";
}

void set_font_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(g_folder_mutex);
  // Setting an empty path brings back the default folder.
  g_folder = folder;
}

std::string shipped_font_for(std::string_view style_font_file, std::string_view truetype_family) {
  static constexpr std::string_view kShipped[] = {"DejaVuSans.ttf", "DejaVuSansMono.ttf",
                                                  "LiberationSans-Regular.ttf", "LiberationSerif-Regular.ttf"};
  // Only the last path component counts, so "fonts/ARIAL.TTF" is compared as "arial.ttf".
  std::string name = folded(std::filesystem::path(std::string(style_font_file)).filename().string());
  for (auto s : kShipped)
    if (name == folded(s)) return std::string(s);
  // The space keeps a fragment from matching across the end of the file name and the start of the
  // family.
  std::string key = name + " " + folded(truetype_family);
  // Drawings name Windows fonts; the metric-compatible Liberation faces stand in for them.
  if (contains(key, "cour") || contains(key, "mono") || contains(key, "consol")) return "DejaVuSansMono.ttf";
  // Has to come before the next test: "Liberation Serif" also contains "liberation" and would
  // otherwise get the sans face.
  if (contains(key, "times") || contains(key, "serif") || contains(key, "roman")) return "LiberationSerif-Regular.ttf";
  if (contains(key, "arial") || contains(key, "helvet") || contains(key, "liberation")) return "LiberationSans-Regular.ttf";
  // SHX shape fonts (txt, simplex, romans, isocp, ...) and anything unknown: the default face.
  return std::string(kDefaultFontFile);
}

std::string shipped_font_for_style(const TextStyle* style) {
  if (!style) return std::string(kDefaultFontFile);
  return shipped_font_for(style->font_file, style->truetype_family);
}

}  // namespace velkora::dxf
