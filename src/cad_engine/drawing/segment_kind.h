#pragma once
// What drew a segment: line work (lines, polylines, curves, block content, the lines of
// annotations) or one of the marks a takeoff must not measure as cable: the glyphs and
// placeholder boxes of text, the cross of a POINT, the outline of a filled area. One byte per
// segment, parallel to the line buffer like the linetype ids and alphas.
#include <cstdint>

namespace velkora {

enum SegmentKind : std::uint8_t {
  SEGMENT_LINE_WORK = 0,
  SEGMENT_TEXT = 1,   // TEXT, MTEXT, ATTRIB and dimension text: glyphs or placeholder box
  SEGMENT_POINT = 2,  // the cross drawn for a POINT
  SEGMENT_FILL = 3,   // outline of a HATCH, SOLID, TRACE, 3DFACE or WIPEOUT
};

// The highest kind a stored array may hold; anything above it marks a damaged array.
inline constexpr std::uint8_t kMaxSegmentKind = SEGMENT_FILL;

inline constexpr bool is_line_work(std::uint8_t kind) { return kind == SEGMENT_LINE_WORK; }

}  // namespace velkora
