/*
 * Works out the project text of a stock movement from free text typed or stored elsewhere. Both
 * public resolvers try an explicit project name first and only then fall back to other texts,
 * which pass through the same chain: test for the "dxf:" tag, strip it, reduce the rest to a file
 * stem. Every function is pure, so calls need no order and share no state.
 */
#include "cad_engine/stock/project_names.h"

#include "cad_engine/stock/stock_record.h"
#include "platform/unicode.h"

namespace velkora::stock {

namespace {

// The prefix must already be case-folded by the caller, because only the text is folded here.
bool starts_with_folded(std::string_view text, std::string_view folded_prefix) {
  // Only the leading characters matter; folding the whole (possibly long) note is not needed.
  const std::size_t n = platform::count_code_points(folded_prefix);
  const std::string head = platform::casefold(platform::cut_code_points(text, n));
  return head.compare(0, folded_prefix.size(), folded_prefix) == 0 && head.size() >= folded_prefix.size();
}

}  // namespace

std::string file_stem(std::string_view p) {
  // A drive ("C:") is only ever a single ASCII character followed by a colon.
  if (p.size() >= 2 && p[1] == ':' && static_cast<unsigned char>(p[0]) < 0x80) p.remove_prefix(2);
  const std::size_t sep = p.find_last_of("/\\");
  if (sep != std::string_view::npos) p.remove_prefix(sep + 1);
  const std::size_t dot = p.rfind('.');
  // A dot at position 0 is kept, so a name never shrinks to nothing through its extension:
  // "C:Plan.v2.dxf" gives "Plan.v2".
  if (dot != std::string_view::npos && dot != 0) p = p.substr(0, dot);
  return std::string(p);
}

bool starts_with_dxf_tag(std::string_view text) { return starts_with_folded(text, "dxf:"); }

std::string after_dxf_tag(std::string_view text) {
  // The four characters go without a check, so callers test with starts_with_dxf_tag first. "dxf::
  // Plan.dxf" leaves ": Plan.dxf", then "Plan.dxf".
  const std::size_t head = platform::cut_code_points(text, 4).size();
  std::string rest = trim_text(text.substr(head));
  std::size_t colons = 0;
  while (colons < rest.size() && rest[colons] == ':') ++colons;
  return trim_text(std::string_view(rest).substr(colons));
}

std::string resolve_dxf_project_name(std::string_view project_name, std::string_view dxf_filename,
                                     std::string_view ref) {
  std::string name = trim_text(project_name);
  if (!name.empty()) return name;
  for (std::string_view candidate : {dxf_filename, ref}) {
    std::string t = trim_text(candidate);
    if (t.empty()) continue;
    if (starts_with_dxf_tag(t)) t = after_dxf_tag(t);
    // A candidate holding only the tag is empty by now and lets the next one have its turn.
    if (!t.empty()) return file_stem(t);
  }
  return {};
}

std::string movement_display_project(std::string_view project_name, std::string_view note) {
  std::string name = trim_text(project_name);
  if (!name.empty()) return name;
  std::string n = trim_text(note);
  if (n.empty()) return {};
  if (starts_with_dxf_tag(n)) {
    const std::string rest = after_dxf_tag(n);
    return rest.empty() ? std::string() : file_stem(rest);
  }
  for (std::string_view automatic : {"yeni kart", "kart güncelleme", "barkod okutma"})
    if (starts_with_folded(n, automatic)) return {};
  return n;
}

}  // namespace velkora::stock
