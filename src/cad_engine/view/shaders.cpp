#include "cad_engine/view/shaders.h"

#include <string>

namespace velkora::view::shaders {

const char* const kFillVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec3 aColor;
uniform mat4 u_mvp;
out vec3 vColor;
void main() {
  gl_Position = u_mvp * vec4(aPos, 0.0, 1.0);
  vColor = aColor;
}
)";

const char* const kFillFragment = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

// Segments without a pattern or transparency: the same quads as the line program, with nothing
// but their colour carried along (every value the rasterizer interpolates costs it time). The
// colour is the segment's entry in the palette of the buffer's colours.
const char* const kPlainLineVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in uint aColorIndex;
uniform mat4 u_mvp;
flat out uint vColorIndex;
void main() {
  gl_Position = u_mvp * vec4(aPos, 0.0, 1.0);
  vColorIndex = aColorIndex;
}
)";

// The quad of a segment, one text in both line programs so that a plain and a patterned segment
// cover the same pixels: the segment's direction on screen and the offset of the quad's long
// sides (u_line_width pixels apart), in normalized device coordinates.
const char* const kSegmentQuad = R"(
uniform vec2 u_viewport;
uniform float u_line_width;
void segment_quad(out vec2 half_vp, out vec2 dir, out vec2 off) {
  half_vp = 0.5 * max(u_viewport, vec2(1.0));
  vec2 a = gl_in[0].gl_Position.xy / gl_in[0].gl_Position.w * half_vp;
  vec2 b = gl_in[1].gl_Position.xy / gl_in[1].gl_Position.w * half_vp;
  vec2 d = b - a;
  float len = length(d);
  dir = len > 1e-6 ? d / len : vec2(1.0, 0.0);
  vec2 normal = vec2(-dir.y, dir.x) * (0.5 * u_line_width);
  off = normal / half_vp;
}
)";

const std::string kPlainLineGeometryText = std::string(R"(#version 330 core
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
)") + kSegmentQuad + R"(
uniform samplerBuffer u_palette;
flat in uint vColorIndex[];
out vec3 gColor;
void corner(int i, vec2 offset, vec3 color) {
  gl_Position = gl_in[i].gl_Position + vec4(offset * gl_in[i].gl_Position.w, 0.0, 0.0);
  gColor = color;
  EmitVertex();
}
void main() {
  vec3 color = texelFetch(u_palette, int(vColorIndex[0])).rgb;
  vec2 half_vp, dir, off;
  segment_quad(half_vp, dir, off);
  corner(0, off, color);
  corner(0, -off, color);
  corner(1, off, color);
  corner(1, -off, color);
  EndPrimitive();
}
)";
const char* const kPlainLineGeometry = kPlainLineGeometryText.c_str();

const char* const kPlainLineFragment = R"(#version 330 core
in vec3 gColor;
out vec4 fragColor;
void main() { fragColor = vec4(gColor, 1.0); }
)";

const char* const kLineVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in float aPhase;
layout(location = 3) in float aPatternId;
uniform mat4 u_mvp;
out vec4 vColor;
out float vPhase;
flat out int vPattern;
void main() {
  gl_Position = u_mvp * vec4(aPos, 0.0, 1.0);
  vColor = aColor;
  vPhase = aPhase;
  vPattern = int(aPatternId + 0.5);
}
)";

// Each segment becomes a quad of u_line_width pixels across, centred on the segment (the plain
// program's geometry stage makes the same quads: kSegmentQuad); with u_cap 1 it also
// reaches half the width beyond both ends (square ends, so that the segments of a polyline meet
// without notches), with 0 (the default) it ends at them. The projection is orthographic (w = 1),
// so offsets are added in normalized device coordinates.
const std::string kLineGeometryText = std::string(R"(#version 330 core
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
)") + kSegmentQuad + R"(
uniform float u_cap;
in vec4 vColor[];
in float vPhase[];
flat in int vPattern[];
out vec4 gColor;
out float gPhase;
flat out int gPattern;
void corner(int i, vec2 offset) {
  gl_Position = gl_in[i].gl_Position + vec4(offset * gl_in[i].gl_Position.w, 0.0, 0.0);
  gColor = vColor[i];
  gPhase = vPhase[i];
  gPattern = vPattern[0];
  EmitVertex();
}
void main() {
  vec2 half_vp, dir, off;
  segment_quad(half_vp, dir, off);
  vec2 ext = dir * (0.5 * u_line_width * u_cap) / half_vp;
  corner(0, off - ext);
  corner(0, -off - ext);
  corner(1, off + ext);
  corner(1, -off + ext);
  EndPrimitive();
}
)";
const char* const kLineGeometry = kLineGeometryText.c_str();

// Patterns in logical pixels: positive for a dash, negative for a gap, up to eight elements.
// The phase counts drawing units from the segment's first end point, so every segment starts
// with a dash and the dashes keep their on-screen size at every zoom.
const char* const kLineFragment = R"(#version 330 core
in vec4 gColor;
in float gPhase;
flat in int gPattern;
uniform float u_pixel_per_world;
out vec4 fragColor;
const int kMaxElements = 8;
const int kPatternCount[5] = int[5](1, 2, 2, 4, 6);
const float kPattern[40] = float[40](
  1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
  8.0, -4.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
  1.0, -3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
  12.0, -3.0, 1.0, -3.0, 0.0, 0.0, 0.0, 0.0,
  16.0, -3.0, 1.0, -3.0, 1.0, -3.0, 0.0, 0.0);
void main() {
  int id = gPattern;
  if (id <= 0) { fragColor = gColor; return; }
  if (id >= 5) id = 0;
  int count = kPatternCount[id];
  float period = 0.0;
  for (int i = 0; i < count; ++i) period += abs(kPattern[id * kMaxElements + i]);
  if (period <= 1e-6) { fragColor = gColor; return; }
  float x = gPhase * u_pixel_per_world;
  float t = x - period * floor(x / period);
  float run = 0.0;
  for (int i = 0; i < count; ++i) {
    float e = kPattern[id * kMaxElements + i];
    run += abs(e);
    if (run >= t) {
      if (e < 0.0) discard;
      fragColor = gColor;
      return;
    }
  }
  fragColor = gColor;
}
)";

}  // namespace velkora::view::shaders
