#pragma once
// The line geometry of a scene as one flat array (seven doubles per segment: x1 y1 x2 y2 r g b),
// and its packing into the 32-bit vertex data the OpenGL view uploads.
//
// Everything here is a pure function: inputs are never changed, results are new arrays.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "cad_engine/drawing/colored_segments.h"
#include "cad_engine/drawing/load_result.h"

namespace velkora {

// Largest coordinate magnitude (drawing units, after the origin shift) that 32-bit vertex data may
// carry. A magnitude equal to the limit is accepted; only a larger one fails.
inline constexpr double DEFAULT_FLOAT32_VBO_MAX_ABS = 50000.0;

// One segment of the line buffer: kSegmentStride doubles, its end points then its colour. Segment
// k starts at index k * kSegmentStride; the fields lie at these offsets from that start.
inline constexpr std::size_t kSegmentStride = 7;
inline constexpr std::size_t kSegX1 = 0, kSegY1 = 1, kSegX2 = 2, kSegY2 = 3;  // first, second end
inline constexpr std::size_t kSegR = 4, kSegG = 5, kSegB = 6;                 // its colour

// Floats per vertex and per segment of the two line vertex layouts.
inline constexpr std::size_t kPlainVertexFloats = 5;   // x y r g b
inline constexpr std::size_t kLineVertexFloats = 8;    // x y r g b a phase pattern
inline constexpr std::size_t kPlainSegmentFloats = 10;
inline constexpr std::size_t kLineSegmentFloats = 16;

// Raised by the buffer builders and packers; what() is the user-visible text.
class BufferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the builder makes of one load's extracted segments.
struct Flat7WithTags {
  F64Array flat7;           // x1 y1 x2 y2 r g b per segment, world coordinates
  StringColumnPtr layers;   // layer name per segment
  StringColumnPtr handles;  // producing top-level block-reference handle, "" for none
  StringColumnPtr blocks;   // its block name, "" for none
};

// Builds the line buffer and the per-segment text columns from extraction's columns, in segment
// order. Empty input gives an empty buffer and empty columns. Throws BufferError with
// "each segment must be a 10-tuple (7 floats + layer + insert_handle + block)" when the columns
// disagree in length (or name an id outside their table), and with
// "line buffer contains non-finite values (nan/inf)" when any number is NaN or infinite.
Flat7WithTags colored_segments10_to_flat7_layers_handles(const ColoredSegmentColumns& segments);
// The same, taking over the columns' arrays instead of copying them (saves a copy of the whole
// buffer on large drawings); `segments` is left empty (partly emptied when it throws).
Flat7WithTags colored_segments10_to_flat7_layers_handles(ColoredSegmentColumns&& segments);

// The segments whose layer is in `visible`, in buffer order, as a new buffer.
// Throws "buffer size must be a multiple of 7" and
// "layer_per_segment length N != segment count M".
std::vector<double> filter_colored_flat7_by_layers(std::span<const double> buf,
                                                   const StringColumn& layer_per_segment,
                                                   const std::unordered_set<std::string>& visible);

// Number of segments (size / kSegmentStride); throws "buffer size must be a multiple of 7".
std::size_t colored_line_segment_count(std::span<const double> buf);

// Packs into the 5-float layout (x y r g b per vertex, two vertices per segment). Unless
// `skip_validate`, refuses non-finite values and, with `strict_extent`, coordinates beyond
// `max_abs` (Turkish text naming the largest magnitude).
std::vector<float> colored_flat7_to_interleaved_float32_vbo(
    std::span<const double> buf, double max_abs = DEFAULT_FLOAT32_VBO_MAX_ABS,
    bool strict_extent = true, bool skip_validate = false);

// Alpha per segment for the 8-float layout: absent (all opaque), 0..255 integers, or fractions
// 0..1. A list whose length is not the segment count counts as absent.
using AlphaPerSegment =
    std::variant<std::monostate, std::span<const std::uint8_t>, std::span<const float>>;

// The checks the packers make before they pack (see above), on their own: the view validates a
// buffer once and then packs it piece by piece straight into graphics memory.
void validate_flat7_for_packing(std::span<const double> buf, double max_abs = DEFAULT_FLOAT32_VBO_MAX_ABS,
                                bool strict_extent = true, bool skip_validate = false);

// Segments [first, first + count) of `buf` in the 5-float layout, written to `out` (10 floats
// per segment); exactly the values the whole-buffer packer gives for them. No checks.
void pack_plain_segments(std::span<const double> buf, std::size_t first, std::size_t count, float* out);

// Packs into the 8-float layout (x y r g b a phase pattern per vertex): the phase runs from 0 at
// the first end point to the segment's length at the second, the pattern is the linetype id.
// A linetype list whose length is not the segment count gives pattern 0 everywhere.
// Validation as for the 5-float packer.
std::vector<float> colored_flat7_with_linetype_to_vbo7(
    std::span<const double> buf, std::span<const std::uint8_t> lt_per_seg = {},
    AlphaPerSegment alpha_per_seg = {}, double max_abs = DEFAULT_FLOAT32_VBO_MAX_ABS,
    bool strict_extent = true, bool skip_validate = false);

// The alpha, 0 to 1, that the 8-float layout gives segment k (1 without a list of the segment
// count).
float segment_alpha(const AlphaPerSegment& alpha_per_seg, std::size_t n_segments, std::size_t k);

// Segments [first, first + count) of `buf` in the 8-float layout, written to `out` (16 floats
// per segment); exactly the values the whole-buffer packer gives for them. Lists whose length
// is not the segment count count as absent, as there. No checks.
void pack_line_segments(std::span<const double> buf, std::span<const std::uint8_t> lt_per_seg,
                        const AlphaPerSegment& alpha_per_seg, std::size_t first, std::size_t count,
                        float* out);

}  // namespace velkora
