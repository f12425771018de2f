#pragma once
// What the highlight overlay draws in one paint, worked out from its content and the view's
// camera before any painter exists: pixel positions and what is culled. Kept apart from the
// widget so that the rules can be checked without painting.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace velkora::app {

using NormRect = std::array<double, 4>;  // x1, y1, x2, y2 in normalized drawing coordinates

struct OverlayMarker {
  double x = 0.0, y = 0.0;
  QColor colour;
};

// The strokes of one group: rows of x1, y1, x2, y2. Shared read-only, so handing a large group to
// the overlay copies no coordinates. The view draws them (see HighlightOverlay).
struct OverlayStrokes {
  std::shared_ptr<const std::vector<double>> segments;
  QColor colour;
};

struct OverlayRegion {
  QString name;
  NormRect rect{};
  bool active = false;
};

struct OverlayContent {
  std::vector<OverlayMarker> markers;
  std::vector<OverlayStrokes> strokes;
  std::vector<OverlayRegion> regions;
  std::optional<NormRect> region_draft;
  std::optional<NormRect> box_draft;
  // Nothing for the overlay's own painter: no markers, regions or drafts (strokes are the view's).
  bool empty() const;
};

// Normalized drawing coordinates to overlay pixels, the same for every point of one paint:
// px = x * sx + ox, py = y * sy + oy.
struct PixelTransform {
  double sx = 1.0, ox = 0.0, sy = 1.0, oy = 0.0;
  QPointF map(double x, double y) const { return {x * sx + ox, y * sy + oy}; }
  // The transform of a linear mapping from where it puts the drawing points (0, 0) and (1, 1):
  // the camera's mapping is linear, so two points give all of it.
  static PixelTransform through(const QPointF& origin, const QPointF& unit);
};

// Rings whose centre lies further than this beyond the overlay's edges are left out.
inline constexpr double kMarkerCullMargin = 80.0;
// Region boxes narrower or lower than this (pixels) are left out.
inline constexpr double kMinRegionBoxPx = 2.0;

struct OverlayPlan {
  struct Box {
    QRectF rect;
    bool active = false;
  };
  std::vector<Box> regions;
  std::optional<QRectF> region_draft;
  std::optional<QRectF> box_draft;
  std::vector<std::pair<QPointF, QColor>> rings;
};

// The plan of one paint of an overlay of w x h pixels.
OverlayPlan plan_overlay(const OverlayContent& content, const PixelTransform& t, int w, int h);

}  // namespace velkora::app
