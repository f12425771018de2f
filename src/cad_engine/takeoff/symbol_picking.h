#pragma once
// The decisions of symbol picking that need no window: what a clicked token names, which block
// references a box holds and how they group by block name, what the chooser lists, the fallback
// label of a template group, and what a symbol group commits (handles, points, block name and
// the duplicate-guard key). The window shows the dialogs and messages and keeps the groups.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/takeoff/region_def.h"
#include "cad_engine/takeoff/template_matching.h"

namespace velkora::takeoff {

// A box narrower or lower than this (normalized units) is refused.
inline constexpr double kMinBoxSide = 1e-06;
inline constexpr std::string_view kAnonymousBlockKey = "?";
inline constexpr std::string_view kAnonymousBlockDisplay = "(anonim sembol)";
inline constexpr std::string_view kDefaultSymbolLabel = "Sembol";

// Handle (as the scene's segment tags give it) -> centre of the bounding box of the segments the
// block reference produced.
using HandleCentreMap = std::unordered_map<std::string, PointXY>;

enum class PickTokenKind {
  empty,          // nothing under the click
  loose_segment,  // "s|<index>": a loose segment, for the loose-line tools
  handle,         // a block reference, `handle` set (trimmed, not empty)
  unreadable,     // any other token, an unreadable number or an index outside the references
};

struct PickTokenReading {
  PickTokenKind kind = PickTokenKind::empty;
  std::string handle;  // for `handle`
  std::string token;   // the trimmed token, for `loose_segment`
};

// Reads a token of the view's symbol pick: "h|<handle>" names a handle, "i|<n>" the n-th block
// reference of `refs` (by its trimmed handle), "s|..." a loose segment.
PickTokenReading read_pick_token(std::string_view token, const std::vector<InsertRef>& refs);

// True when the box is too small to pick with (width or height below kMinBoxSide).
bool box_too_small(const RegionRect& box);

// The block references whose symbol centre (the centre of their segments' box, by trimmed
// handle, else the insertion point) lies in the rectangle (corners in either order, edges
// included), in reference order, with trimmed handles. One pass, one lookup per reference.
std::vector<InsertPickRef> _collect_inserts_in_rect(const RegionRect& rect, const std::vector<InsertRef>& refs,
                                                    const HandleCentreMap& bbox_centres);

// The symbol centre of every reference as the collection above tests it, in reference order. A
// scene computes them once, so that each box is a pass over plain numbers instead of a lookup per
// reference.
std::vector<PointXY> symbol_centres(const std::vector<InsertRef>& refs, const HandleCentreMap& bbox_centres);
// The same collection over centres made by `symbol_centres` for `refs` (one per reference).
std::vector<InsertPickRef> _collect_inserts_in_rect(const RegionRect& rect, const std::vector<InsertRef>& refs,
                                                    const std::vector<PointXY>& centres);

struct BlockGroup {
  std::string block_name;  // trimmed; "?" for references without a name
  std::vector<InsertPickRef> refs;
};

// References grouped by trimmed block name ("?" for an empty one), groups in order of first
// appearance, references in their order.
std::vector<BlockGroup> group_by_block_name(const std::vector<InsertPickRef>& refs);

// One tick box of the chooser: "{display}  —  {n} adet", display being the block name or
// "(anonim sembol)" for "?" or an empty name.
struct ChooserEntry {
  std::string block_name;
  std::string text;
  std::size_t count = 0;
};
std::vector<ChooserEntry> chooser_entries(const std::vector<BlockGroup>& groups);
// Height of the chooser's scroll area for `blocks` boxes: 32 px a box plus 24, between 140 and
// 480.
int chooser_scroll_height(std::size_t blocks);

// Fallback label of a template group: the block name ("Sembol" when empty); but when the first
// template's cluster label names variants, that label up to its first " — " (the primary block
// name with its variant count).
std::string template_group_fallback_label(std::string_view block_name, const std::vector<InsertPickRef>& templates,
                                          const std::unordered_map<std::string, int>& cluster_by_handle,
                                          const std::vector<std::string>& cluster_labels);

// The marker point of a block reference: its segments' box centre when known, else the
// insertion point of the first reference with that handle; none for an empty handle or neither.
std::optional<PointXY> _point_for_handle(std::string_view handle, const HandleCentreMap& bbox_centres,
                                         const TemplateMatcher& matcher);

// What committing a symbol group takes from the matches.
struct SymbolCommitPlan {
  // Trimmed, non-empty, each once, in match order; one point per handle.
  std::vector<std::string> handles;
  std::vector<PointXY> points;
  std::string block_name;  // first non-empty trimmed block name of the matches, else the fallback
  // The duplicate guard's key: the set of `handles`, sorted. Removal takes out the set of the
  // group's handles, so the key is built from that same list; a key built from the raw matches
  // (untrimmed, with empty or repeated handles) would never be taken out again.
  std::vector<std::string> guard_key;
};

// The plan, or none for no matches (the window then shows the empty-result message). When no
// match has a usable handle, the points are the insertion points of all matches and the handle
// list (and key) stay empty.
std::optional<SymbolCommitPlan> plan_symbol_commit(const std::vector<InsertPickRef>& matches,
                                                   std::string_view fallback_label, const HandleCentreMap& bbox_centres,
                                                   const TemplateMatcher& matcher);

// What the symbol palette remembers for a block: a colour ("#rrggbb") and a name, either absent.
struct PaletteMemory {
  std::optional<std::string> colour;
  std::string name;
};
// The palette as the symbol commit asks it, by block name and the key of the block's shape. This
// one remembers nothing; the palette itself answers through an override.
class SymbolPaletteLookup {
 public:
  virtual ~SymbolPaletteLookup() = default;
  virtual PaletteMemory lookup(std::string_view /*block_name*/, std::string_view /*fingerprint_key*/) const {
    return {};
  }
};

}  // namespace velkora::takeoff
