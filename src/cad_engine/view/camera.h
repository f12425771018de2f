#pragma once
// The canvas camera: which rectangle of the drawing is shown, relative to a fit of the line
// geometry's bounding box into the widget, and the conversions between widget pixels (origin top
// left, y down, logical pixels) and normalized drawing coordinates (y up).
//
// Pure value type: no GL, no widget. The view owns one and feeds it the widget size.
#include <array>
#include <optional>

namespace velkora::view {

// (min x, max x, min y, max y) of the line geometry.
struct Bounds {
  double min_x = 0.0, max_x = 0.0, min_y = 0.0, max_y = 0.0;
};

// A visible rectangle in normalized drawing coordinates.
struct OrthoRect {
  double left = -1.0, right = 1.0, bottom = -1.0, top = 1.0;
};

struct Point2 {
  double x = 0.0, y = 0.0;
};

// Pan and zoom as the project file stores them.
struct CameraState {
  double pan_x = 0.0;
  double pan_y = 0.0;
  double zoom = 1.0;
};

// Zoom limits: the wheel keeps the zoom within [kWheelZoomMin, kWheelZoomMax]; the rectangle
// never divides by less than kZoomFloor.
inline constexpr double kWheelZoomMin = 1e-9;
inline constexpr double kWheelZoomMax = 1e12;
inline constexpr double kZoomFloor = 1e-12;

// The box plus `margin` on every side (5 % of the width in total by default), widened to the
// aspect ratio vw : vh. Degenerate boxes get a half size of 1e-9 before the margin.
OrthoRect ortho_fit_bounds(const Bounds& b, double vw, double vh, double margin = 0.05);

class Camera {
 public:
  const std::optional<Bounds>& bounds() const { return bounds_; }
  // New bounds (or none) with the camera reset to the whole box.
  void set_bounds(std::optional<Bounds> b);
  void reset();  // zoom 1, no pan

  CameraState state() const { return state_; }
  // Each given value replaces the current one; the pan only when both halves are given.
  // Non-finite values are ignored; the zoom is kept within [kZoomFloor, kWheelZoomMax].
  void set_state(std::optional<double> pan_x, std::optional<double> pan_y,
                 std::optional<double> zoom);

  // The visible rectangle for a widget of w x h logical pixels; (-1, 1, -1, 1) without bounds.
  OrthoRect rect(int w, int h) const;
  // Widget pixel -> drawing point, and back (fractional pixels).
  Point2 widget_to_norm(double px, double py, int w, int h) const;
  Point2 norm_to_widget(double x, double y, int w, int h) const;

  // Zooms by 1.1 per notch of 120 about the widget point (px, py), which keeps the drawing point
  // under it. Needs bounds; a delta of 0 does nothing.
  void wheel_zoom(double angle_delta, double px, double py, int w, int h);
  // Moves the view so that the drawing follows a mouse move of (dx, dy) pixels.
  void pan_by_pixels(double dx, double dy, int w, int h);

  // Column-major orthographic projection of rect(w, h), near -1, far 1 (the identity without
  // bounds).
  std::array<float, 16> mvp(int w, int h) const;

 private:
  std::optional<Bounds> bounds_;
  CameraState state_;
};

// Width of drawn lines in device pixels at a zoom: grows slowly with magnification, 0.8 to 2.5
// logical pixels (1.0 at zoom 1); a zoom of 0 counts as 1.
double line_width_for_zoom(double zoom, double device_pixel_ratio);

}  // namespace velkora::view
