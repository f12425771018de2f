#pragma once
// The OpenGL surface the canvas asks for: 3.3 core profile, 24-bit depth, 8-bit stencil and the
// multisampling chosen by TOMREL_MSAA.
#include <optional>
#include <string>

#include <QSurfaceFormat>

namespace velkora::view {

// Sample count for a TOMREL_MSAA value: absent or unparsable counts as 4; only 2, 4, 8 and 16 are
// used, any other number gives 0 (no multisampling requested).
int parse_msaa_samples(const std::optional<std::string>& value);

// The format the canvas uses, with the sample count from the environment.
QSurfaceFormat make_view_surface_format();

}  // namespace velkora::view

namespace velkora {

// Sets high-DPI attributes and makes the canvas format the default for every surface created
// afterwards. Call before the QApplication exists.
void setup_gl_surface_format();

}  // namespace velkora
