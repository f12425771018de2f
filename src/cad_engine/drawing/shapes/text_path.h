#pragma once
// TEXT, ATTRIB and MTEXT as line segments: either the flattened outlines of their glyphs
// ("detailed text") or a four-segment box around the text as a placeholder.
//
// Which of the two is drawn is decided per entity by a process-wide switch: the shell's runtime
// setting when one is set, otherwise the environment variable TOMREL_TEXT_PATH. Because the same
// short labels recur hundreds of times, the outlines of a text are kept as a template per (text,
// style, height), laid left-aligned from the origin, and placed again by one affine map per text
// (alignment, rotation, stretch); the load worker empties that template cache before each
// extraction.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad_engine/drawing/colored_segments.h"
#include "cad_engine/dxf/colors.h"
#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/transform.h"

namespace velkora {

// ---- the glyph switch ------------------------------------------------------------------------

// True when texts are drawn as glyph outlines: the runtime setting when set, else
// TOMREL_TEXT_PATH (trimmed) is exactly "1", "true", "True", "yes" or "on" (default "1").
// Safe to call from any thread.
bool text_path_enabled();

// Sets the runtime setting (written by the GUI thread, read by the load worker): true or false
// override the environment, nullopt follows it again.
void set_runtime_glyph(std::optional<bool> enabled);

// The runtime setting as last set; nullopt when the environment decides.
std::optional<bool> runtime_glyph();

// True unless TOMREL_GLYPH_CACHE (trimmed) is "0", "false", "False", "no" or "off".
bool glyph_cache_enabled();

// Chord distance for glyph outlines: TOMREL_TEXT_FLATTEN when it is a finite number (at least
// 0.1), else max(5 x flatten_distance, 1.5).
double glyph_flatten_distance(double flatten_distance);

// ---- the template cache ----------------------------------------------------------------------

struct GlyphCacheStats {
  std::size_t size = 0;    // templates held
  std::int64_t hits = 0;   // lookups that found a template since the last clearing
  std::int64_t misses = 0; // lookups that did not
  bool operator==(const GlyphCacheStats&) const = default;
  // {"size", "hits", "misses"}
  nlohmann::ordered_json to_json() const;
};

// Empties the template cache and zeroes its counters; returns the values they had.
GlyphCacheStats clear_glyph_cache();

// The current size and counters.
GlyphCacheStats glyph_cache_stats();

// The height part of a template key: height x 1000 rounded to the nearest integer.
std::int64_t glyph_height_key(double height);

// ---- appending text segments -----------------------------------------------------------------

// Whether the fonts of one extraction's texts can be loaded, decided once per text style, and
// the shipped font files that could not be, each once in the order first met: their texts are
// drawn as placeholder boxes measured without the font. For one extraction (one thread).
struct TextFonts {
  std::vector<std::string> missing;
  // True when the font of texts of `style` cannot be loaded (noting it in `missing`).
  bool font_missing(const dxf::Document& doc, const std::string& style);
  // The load report's warning for the missing fonts; empty when none is missing.
  std::string warning() const;

 private:
  std::unordered_map<std::string, bool> missing_by_style_;
};

// What every segment of one text carries (resolved by the extraction). Text segments always get
// linetype id 0 and the kind SEGMENT_TEXT.
struct TextSegmentContext {
  dxf::Rgb rgb;
  std::string_view layer;
  std::string_view ins_handle;
  std::string_view ins_block;
  std::uint8_t alpha = 255;
  double flatten_distance = 0.28;  // the extraction's chord distance for curves
  // Maps the entity's coordinates to the world: the composed block-reference matrix for block
  // content, null for an entity of the layout itself.
  const dxf::Matrix44* placement = nullptr;
  // Glyph outlines (true) or boxes (false), as the load chose when it started; nullopt asks the
  // process-wide switch.
  std::optional<bool> glyph_text;
  // Where the extraction keeps its font checks (null: each text checks its font itself, and a
  // missing one is noted nowhere).
  TextFonts* fonts = nullptr;
};

// Appends the segments of a TEXT or ATTRIB entity to `segments`: glyph outlines when glyph text
// is on (ctx.glyph_text, else the switch) and they can be made, else the four sides of the
// text's bounding box (nothing when the box is flat). Without its font the text is a box whose
// width is estimated from its characters, and the font is noted in ctx.fonts. The glyphs stand where the entity places
// its text: about its alignment point (ALIGNED and FIT stretched between their two points),
// turned, with its width factor, slant and mirroring, exactly as the box is measured. Returns
// true when anything was appended. Never throws.
bool append_text_entity(const dxf::Document& doc, const dxf::Entity& entity,
                        ColoredSegmentColumns& segments, const TextSegmentContext& ctx);

// The same for an MTEXT entity: one line per line break of its plain text, each aligned and the
// whole text placed about its attachment point along its own direction, lines a CAD line pitch
// (5/3 of the character height times the line spacing factor) apart.
bool append_mtext_entity(const dxf::Document& doc, const dxf::Entity& entity,
                         ColoredSegmentColumns& segments, const TextSegmentContext& ctx);

}  // namespace velkora
