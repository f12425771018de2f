#pragma once
// GLSL 330 core sources of the canvas programs.
//
// Fills use a plain vertex/fragment pair. Lines go through a geometry stage that widens every
// segment into a screen-aligned quad: a forward-compatible core context refuses glLineWidth above
// 1, and the zoom-dependent width must really show. Plain lines (no pattern, opaque) and lines
// with a linetype or alpha have programs of their own whose geometry stages build the same quads;
// the plain one carries only the colour.

namespace velkora::view::shaders {

extern const char* const kFillVertex;      // aPos (0), aColor (1, rgb); u_mvp
extern const char* const kFillFragment;    // opaque colour
extern const char* const kPlainLineVertex;   // aPos (0), aColorIndex (1, uint); u_mvp
extern const char* const kPlainLineGeometry; // u_viewport, u_line_width, u_palette (rgba texels)
extern const char* const kPlainLineFragment; // opaque colour
extern const char* const kLineVertex;      // aPos (0), aColor (1, rgba), aPhase (2), aPatternId (3)
extern const char* const kLineGeometry;    // u_viewport (framebuffer pixels), u_line_width (pixels), u_cap
extern const char* const kLineFragment;    // dash patterns in logical pixels; u_pixel_per_world

}  // namespace velkora::view::shaders
