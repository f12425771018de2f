/*
 * Turns the TOMREL_MSAA text into a sample count, builds the canvas's OpenGL format with it and
 * installs that as Qt's default format.
 */
#include "cad_engine/view/surface_format.h"

#include <QCoreApplication>

#include "platform/env.h"
#include "platform/text_forms.h"

namespace velkora::view {

int parse_msaa_samples(const std::optional<std::string>& value) {
  std::int64_t n = 4;
  if (value) {
    // Text that does not parse leaves the 4 in place, while a parsed 3 reaches the default branch
    // and gives 0.
    if (auto parsed = platform::parse_int(*value)) n = *parsed;
  }
  // Testing the 64-bit value before narrowing keeps a huge number from wrapping into an accepted
  // count.
  switch (n) {
    case 2:
    case 4:
    case 8:
    case 16:
      return static_cast<int>(n);
    default:
      return 0;
  }
}

QSurfaceFormat make_view_surface_format() {
  QSurfaceFormat fmt;
  fmt.setDepthBufferSize(24);
  fmt.setStencilBufferSize(8);
  fmt.setVersion(3, 3);
  fmt.setProfile(QSurfaceFormat::CoreProfile);
  const int samples = parse_msaa_samples(platform::env_get("TOMREL_MSAA"));
  if (samples > 0) fmt.setSamples(samples);
  return fmt;
}

}  // namespace velkora::view

namespace velkora {

void setup_gl_surface_format() {
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
  QSurfaceFormat::setDefaultFormat(view::make_view_surface_format());
}

}  // namespace velkora
