#pragma once
// Entity-to-segment extraction: the entities of one layout of an opened drawing turned into one
// ordered list of coloured 2D line segments (world coordinates), written straight into column
// arrays with one linetype id and one alpha per segment. Curves become chords, block references
// and annotations are expanded into their parts, text becomes glyph outlines or boxes, SOLID and
// TRACE become their outline edges (their area is the fill triangulation's).
//
// Segment order is persistent data (projects store segment indices): the same drawing and
// settings give the same segments in the same order on every run.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cad_engine/drawing/colored_segments.h"
#include "cad_engine/drawing/load/load_stats.h"
#include "cad_engine/dxf/colors.h"
#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/expand.h"
#include "cad_engine/dxf/transform.h"

namespace velkora {

class BlockGeometryCache;
struct TextFonts;

// Default chord distance for flattening curves, in drawing units.
inline constexpr double FLATTEN_DISTANCE = 0.28;
// Deepest block nesting level that is still drawn (top level is 0).
inline constexpr int MAX_INSERT_DEPTH = 64;
// Largest absolute bulge still treated as straight.
inline constexpr double LWPOLY_BULGE_EPS = 1e-08;
// Half arm length of the cross drawn for a POINT.
inline constexpr double POINT_TICK = 0.6;
// An outline edge whose ends differ by less than this in both x and y is skipped.
inline constexpr double ZERO_EDGE = 1e-12;

enum LinetypeId : std::uint8_t {
  LINETYPE_CONTINUOUS = 0,
  LINETYPE_DASHED = 1,
  LINETYPE_DOTTED = 2,
  LINETYPE_CENTER = 3,
  LINETYPE_PHANTOM = 4,
};

// (processed, total) top-level entities; called on the extracting thread.
using ExtractProgressFn = std::function<void(long long processed, long long total)>;

struct ExtractOptions {
  double flatten_distance = FLATTEN_DISTANCE;
  // nullopt, "model" or "modelspace" (any case) for model space, else a paper-space layout name;
  // a name the drawing does not hold gives model space.
  std::optional<std::string> layout_name;
  // False leaves TEXT, ATTRIB and MTEXT out entirely (benchmark comparisons).
  bool include_text = true;
  // Texts as glyph outlines (true) or boxes (false) for the whole call; nullopt reads the
  // process-wide switch once, when the call starts. A load passes the choice it started with, so
  // that a switch flipped meanwhile cannot give it a mix of both.
  std::optional<bool> glyph_text;
  // Use the block geometry cache (unless QIRANA_DISABLE_BLOCK_CACHE switches it off).
  bool use_block_cache = true;
  // Parts and cells the expansion of block references and annotations may hand out.
  std::size_t expansion_budget = dxf::kDefaultExpansionBudget;
  // Expected number of segments, for reserving the columns once instead of regrowing them
  // (0: a guess from the entity count). Only address space is reserved; memory is used as the
  // segments come.
  std::size_t reserve_segments = 0;
  ExtractProgressFn progress;
};

// Extracts the layout's segments into `out` (appending) and raises the counters of `stats`.
// Entity-level failures are absorbed (counters, warnings); an error outside those guards at top
// level propagates. The linetype and alpha columns always end as long as the segment columns.
void colored_segments_from_doc(const dxf::Document& doc, ColoredSegmentColumns& out,
                               GeometryLoadStats& stats, const ExtractOptions& options = {});

// The entities of the layout that extraction walks for `layout_name` (see ExtractOptions).
const dxf::Layout& extraction_layout(const dxf::Document& doc,
                                     const std::optional<std::string>& layout_name);

// ---- per-entity attributes (shared with the fill triangulation) ---------------------------------

// The entity's displayed colour: true colour, else its index resolved through the layer table
// (BYLAYER), `block_rgb` (BYBLOCK; white at top level) or the colour table.
dxf::Rgb rgb_for_entity(const dxf::Document& doc, const dxf::Entity& entity,
                        const std::optional<dxf::Rgb>& block_rgb);
// The colour of a layer by name; white for a missing layer.
dxf::Rgb rgb_for_layer(const dxf::Document& doc, std::string_view layer_name);
// Linetype id from the entity's linetype name (BYLAYER: its layer's), by name patterns.
std::uint8_t resolve_linetype_id(const dxf::Entity& entity, const dxf::Document& doc);
// Linetype id of a linetype name already trimmed and upper-cased, not BYLAYER.
std::uint8_t linetype_id_for_name(std::string_view upper_name);
// 255 opaque .. 0 invisible, from the entity's own transparency only.
std::uint8_t resolve_alpha(const dxf::Entity& entity);
// The entity's layer name trimmed, "0" when empty.
std::string entity_layer_name(const dxf::Entity& entity);

// ---- the dispatcher ------------------------------------------------------------------------------

// The expansion context handed down with every entity: nesting depth, the colour BYBLOCK
// resolves to (null at top level), the producer tags every produced segment carries, and the
// map from the entity's coordinates to the world (null: the entity lies in the layout itself).
struct ProducerContext {
  int depth = 0;
  std::optional<dxf::Rgb> block_rgb;
  std::string_view ins_handle;
  std::string_view ins_block;
  const dxf::Matrix44* m = nullptr;
};

// Turns single entities into segments. One dispatcher serves one extraction call (or one block
// build of the block geometry cache, with no statistics and no cache).
class EntityDispatcher {
 public:
  // `budget` bounds branching expansion for the whole call; null gives the dispatcher one of its
  // own.
  EntityDispatcher(const dxf::Document& doc, ColoredSegmentColumns& out, GeometryLoadStats* stats,
                   double flatten_distance, BlockGeometryCache* block_cache,
                   bool include_text = true, dxf::ExpansionBudget* budget = nullptr);
  ~EntityDispatcher();
  EntityDispatcher(const EntityDispatcher&) = delete;
  EntityDispatcher& operator=(const EntityDispatcher&) = delete;

  // Appends the segments of one entity (and of its parts, for references and annotations).
  // Failures inside an entity's own geometry are absorbed; an unexpected error propagates to
  // the enclosing expansion (or, at top level, to the caller).
  void process_entity(const dxf::Entity& entity, const ProducerContext& ctx);

  // Texts as glyph outlines or boxes from now on; until set, each text asks the process-wide
  // switch.
  void set_glyph_text(bool on);

  // Where the texts' font checks are kept and missing fonts noted from now on (null: each text
  // checks its own font and nothing is noted).
  void set_text_fonts(TextFonts* fonts);

  dxf::ExpansionBudget& budget() { return *budget_; }

 private:
  void expand_annotation(const dxf::Entity& e, const ProducerContext& ctx);
  void expand_insert(const dxf::Entity& e, const ProducerContext& ctx);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  dxf::ExpansionBudget* budget_;
};

// ---- layouts and the block-reference list ------------------------------------------------------

// (layout name, number of entities directly in it): model space first, then by count, largest
// first, ties in the reader's order. Never fails.
std::vector<std::pair<std::string, std::int64_t>> list_layout_names(const dxf::Document& doc);

// The top-level block references of model space with their insertion points in world
// coordinates, in stored order, cells of a multiple insert one by one with the same handle text
// their segments carry; block names trimmed ("?" when blank). Each cell of a multiple insert takes
// one unit of `budget`; once it is spent no further cells are listed (the budget then holds the
// warning for the load report). Reader failures end the list with what it has; only exhausted
// memory propagates.
std::vector<InsertRef> collect_modelspace_inserts_wcs(const dxf::Document& doc, dxf::ExpansionBudget& budget);
// The same with a budget of the default size.
std::vector<InsertRef> collect_modelspace_inserts_wcs(const dxf::Document& doc);

}  // namespace velkora
