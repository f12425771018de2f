#include "cad_engine/view/camera.h"

#include <algorithm>
#include <cmath>

namespace velkora::view {
namespace {

struct HalfSizes {
  double hw, hh;
};

// Half sizes of the fit of `b` into a w x h widget (the rectangle the camera zooms relative to).
HalfSizes fit_half_sizes(const Bounds& b, int w, int h) {
  const OrthoRect fit = ortho_fit_bounds(b, std::max(w, 1), std::max(h, 1));
  return {(fit.right - fit.left) / 2.0, (fit.top - fit.bottom) / 2.0};
}

Point2 bounds_centre(const Bounds& b) {
  return {(b.min_x + b.max_x) / 2.0, (b.min_y + b.max_y) / 2.0};
}

}  // namespace

OrthoRect ortho_fit_bounds(const Bounds& b, double vw, double vh, double margin) {
  const double cx = (b.min_x + b.max_x) / 2.0;
  const double cy = (b.min_y + b.max_y) / 2.0;
  // A floor on the half sizes keeps a single point (or a line along one axis) from giving a
  // zero-sized rectangle and a division by zero in the projection.
  double hw = std::max((b.max_x - b.min_x) / 2.0, 1e-9) * (1.0 + margin);
  double hh = std::max((b.max_y - b.min_y) / 2.0, 1e-9) * (1.0 + margin);
  const double ar = vw / std::max(vh, 1.0);
  if (hw / hh > ar) {
    hh = hw / ar;
  } else {
    hw = hh * ar;
  }
  return {cx - hw, cx + hw, cy - hh, cy + hh};
}

void Camera::set_bounds(std::optional<Bounds> b) {
  bounds_ = b;
  reset();
}

void Camera::reset() { state_ = CameraState{}; }

void Camera::set_state(std::optional<double> pan_x, std::optional<double> pan_y,
                       std::optional<double> zoom) {
  // Values come from project files: NaN or infinity would poison every later conversion, so they
  // are ignored rather than stored.
  if (pan_x && pan_y && std::isfinite(*pan_x) && std::isfinite(*pan_y)) {
    state_.pan_x = *pan_x;
    state_.pan_y = *pan_y;
  }
  if (zoom && std::isfinite(*zoom)) state_.zoom = std::clamp(*zoom, kZoomFloor, kWheelZoomMax);
}

OrthoRect Camera::rect(int w, int h) const {
  if (!bounds_) return OrthoRect{};
  const HalfSizes fit = fit_half_sizes(*bounds_, w, h);
  const Point2 c = bounds_centre(*bounds_);
  const double cx = c.x + state_.pan_x;
  const double cy = c.y + state_.pan_y;
  const double z = std::max(state_.zoom, kZoomFloor);
  const double hw = fit.hw / z;
  const double hh = fit.hh / z;
  return {cx - hw, cx + hw, cy - hh, cy + hh};
}

Point2 Camera::widget_to_norm(double px, double py, int w, int h) const {
  const OrthoRect r = rect(w, h);
  const double fw = std::max(w, 1);
  const double fh = std::max(h, 1);
  return {r.left + px / fw * (r.right - r.left), r.bottom + (fh - py) / fh * (r.top - r.bottom)};
}

Point2 Camera::norm_to_widget(double x, double y, int w, int h) const {
  const OrthoRect r = rect(w, h);
  const double fw = std::max(w, 1);
  const double fh = std::max(h, 1);
  double span_x = r.right - r.left;
  double span_y = r.top - r.bottom;
  if (std::fabs(span_x) < 1e-18) span_x = 1e-18;
  if (std::fabs(span_y) < 1e-18) span_y = 1e-18;
  return {(x - r.left) / span_x * fw, fh - (y - r.bottom) / span_y * fh};
}

void Camera::wheel_zoom(double angle_delta, double px, double py, int w, int h) {
  if (!bounds_ || angle_delta == 0.0) return;
  const Point2 under = widget_to_norm(px, py, w, h);
  const double factor = std::pow(1.1, angle_delta / 120.0);
  const double zoom = std::clamp(state_.zoom * factor, kWheelZoomMin, kWheelZoomMax);
  const HalfSizes fit = fit_half_sizes(*bounds_, w, h);
  const double hw = fit.hw / zoom;
  const double hh = fit.hh / zoom;
  const double fw = std::max(w, 1);
  const double fh = std::max(h, 1);
  // Place the new rectangle so that the point under the cursor keeps its widget position.
  const double cx = under.x - (2.0 * px / fw - 1.0) * hw;
  const double cy = under.y - (2.0 * (fh - py) / fh - 1.0) * hh;
  const Point2 c = bounds_centre(*bounds_);
  state_.zoom = zoom;
  state_.pan_x = cx - c.x;
  state_.pan_y = cy - c.y;
}

void Camera::pan_by_pixels(double dx, double dy, int w, int h) {
  if (!bounds_) return;
  const OrthoRect r = rect(w, h);
  state_.pan_x -= dx / std::max(w, 1) * (r.right - r.left);
  state_.pan_y += dy / std::max(h, 1) * (r.top - r.bottom);
}

std::array<float, 16> Camera::mvp(int w, int h) const {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (!bounds_) return m;
  const OrthoRect r = rect(w, h);
  // Computed in double and rounded once: at deep zoom the rectangle is tiny next to its offset.
  const double sx = 2.0 / (r.right - r.left);
  const double sy = 2.0 / (r.top - r.bottom);
  m[0] = static_cast<float>(sx);
  m[5] = static_cast<float>(sy);
  m[10] = -1.0f;  // 2 / (near - far) with near -1, far 1
  m[12] = static_cast<float>(-(r.right + r.left) / (r.right - r.left));
  m[13] = static_cast<float>(-(r.top + r.bottom) / (r.top - r.bottom));
  return m;
}

double line_width_for_zoom(double zoom, double device_pixel_ratio) {
  const double z = zoom == 0.0 ? 1.0 : zoom;
  const double w = std::max(0.8, std::min(2.5, 1.0 + 0.2 * std::log2(std::max(z, 0.25))));
  return w * device_pixel_ratio;
}

}  // namespace velkora::view
