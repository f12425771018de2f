#pragma once
// What the canvas makes of a line buffer before anything reaches the graphics card: the bounds,
// the vertex layouts and the runs that draw them. Kept apart from the widget so that a failure
// (bad size, NaN, coordinates beyond the 32-bit limit) is known before the view changes.
//
// Segments with a linetype pattern or an alpha below opaque need the 8-float layout (phase,
// pattern and alpha per vertex). The others draw the same pixels from a lighter plain layout: the
// two end points (16 bytes per segment) and, per vertex, the number of the segment's colour in a
// palette of the buffer's distinct colours (1 or 2 bytes), instead of 64 bytes per segment; they
// also go through a lighter program. A buffer is therefore laid out in runs, in buffer order: each
// run a stretch of segments of one layout, stored in that layout's own vertex buffers. Drawing
// the runs one after the other draws exactly what one draw over the whole buffer in the 8-float
// layout would.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/view/camera.h"

namespace velkora::view {

// The largest coordinate magnitude the view accepts: whatever a 32-bit float holds. The load
// keeps a drawing's whole body, which for a wide plan in millimetres lies beyond the line
// buffer's 50000 (a 130 m hall reaches 65000 about its centre); 32-bit floats still resolve 0.01
// units up to about 131000, and further out a line only loses precision far zoomed in, which is
// better than a drawing that is not shown at all.
inline constexpr double kViewMaxAbs = 3.4028234663852886e38;  // FLT_MAX

// (min x, max x, min y, max y) over both end points of every segment; the buffer must not be
// empty and its size must be a multiple of 7. Large buffers are scanned on several threads.
Bounds flat7_bounds(std::span<const double> flat7);

// A stretch of segments drawn from one layout's buffer.
struct LineRun {
  std::size_t first = 0;   // first segment, counted in the uploaded buffer
  std::size_t count = 0;
  bool line_layout = false;
  std::size_t offset = 0;  // its first segment's place in that layout's buffer
};

// Plain runs shorter than this between two 8-float runs join them: a run costs a draw call.
inline constexpr std::size_t kMinPlainGap = 64;
// At most this many runs; beyond it shorter gaps are joined, then everything goes 8-float.
inline constexpr std::size_t kMaxLineRuns = 1u << 16;

// Floats of positions per segment of the plain layout (x1 y1 x2 y2).
inline constexpr std::size_t kPlainPositionFloats = 4;
// Colours a plain layout's palette may hold; a buffer with more goes whole into the 8-float
// layout.
inline constexpr std::size_t kMaxPaletteColours = 65536;

struct ColourPalette;  // colour -> palette number, for the packers

struct LinePlan {
  std::size_t segments = 0;
  // The lists as the packers take them: absent when they do not count (another length than the
  // segment count, nothing but continuous lines, nothing but opaque ones).
  std::span<const std::uint8_t> linetypes;
  AlphaPerSegment alphas;
  std::vector<LineRun> runs;       // in buffer order, covering every segment once
  std::size_t plain_segments = 0;  // segments of the plain layout's buffers
  std::size_t line_segments = 0;   // segments of the 8-float buffer
  // The plain segments' distinct colours (r g b, as 32-bit floats) in order of first use, and the
  // bytes of a palette number (1 up to 256 colours, else 2).
  std::vector<float> palette;
  std::size_t colour_index_bytes = 1;
  std::shared_ptr<const ColourPalette> palette_lookup;
  bool uses_linetype() const { return line_segments > 0; }
  std::size_t vertex_count() const { return 2 * segments; }
};

// The runs of a buffer with its linetype ids and alphas. A linetype list of the segment count
// with an id above 0, or an alpha list of the segment count with a value below opaque (255, or
// 0.999 for fractions), is kept; lists of another length are ignored. A segment needs the
// 8-float layout when a kept list gives it a pattern id above 0 or an alpha other than 1.
// Throws "buffer size must be a multiple of 7".
LinePlan plan_line_upload(std::span<const double> flat7, std::span<const std::uint8_t> linetypes,
                          AlphaPerSegment alphas);

// Where the segments [from, to) of the buffer-order range (which may span several runs) lie in
// the two layouts' buffers: [plain_first, plain_end) and [line_first, line_end), in segments.
struct PlannedRange {
  std::size_t plain_first = 0, plain_end = 0;
  std::size_t line_first = 0, line_end = 0;
};
PlannedRange planned_range(const LinePlan& plan, std::size_t from, std::size_t to);

// Writes the segments [from, to) into the layouts' vertex memory: `plain` holds the plain
// buffer's segments from planned_range().plain_first on (kPlainPositionFloats each),
// `plain_colour` their palette numbers (two per segment, colour_index_bytes each), `line` the
// 8-float buffer's segments from line_first on (16 floats each). The coordinates and colours are
// those the whole-buffer packers write.
void pack_planned_segments(const LinePlan& plan, std::span<const double> flat7, std::size_t from,
                           std::size_t to, float* plain, void* plain_colour, float* line);

// Index of the run holding segment `segment` (which must be below plan.segments).
std::size_t run_containing(const LinePlan& plan, std::size_t segment);

}  // namespace velkora::view
