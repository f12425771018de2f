#pragma once
// What the highlight overlay draws in one paint, worked out from its content and the view's
// camera before any painter exists: pixel positions, what is culled, what falls together. Kept
// apart from the widget so that the rules can be checked without painting.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace velkora::view {
struct OrthoRect;
}

namespace velkora::app {

using NormRect = std::array<double, 4>;  // x1, y1, x2, y2 in normalized drawing coordinates

struct OverlayMarker {
  double x = 0.0, y = 0.0;
  QColor colour;
};

// The strokes of one group: rows of x1, y1, x2, y2. Shared read-only, so handing a large group to
// the overlay copies no coordinates.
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
  // Nothing to draw at all: the paint opens no painter.
  bool empty() const;
};

// Normalized drawing coordinates to overlay pixels, the same for every point of one paint:
// px = x * sx + ox, py = y * sy + oy.
struct PixelTransform {
  double sx = 1.0, ox = 0.0, sy = 1.0, oy = 0.0;
  QPointF map(double x, double y) const { return {x * sx + ox, y * sy + oy}; }
  // The transform of a view showing `r` in a widget of w x h pixels (y grows downwards).
  static PixelTransform of_view(const view::OrthoRect& r, int w, int h);
};

// Margins beyond the overlay's edges within which things are still drawn.
inline constexpr double kStrokeCullMargin = 50.0;
inline constexpr double kMarkerCullMargin = 80.0;
// Region boxes narrower or lower than this (pixels) are left out.
inline constexpr double kMinRegionBoxPx = 2.0;

struct OverlayPlan {
  struct Strokes {
    QColor colour;
    std::vector<QLineF> lines;  // drawn in one call
    // Segments whose two ends fall in one pixel, one per pixel: drawn as small squares.
    std::vector<QRectF> dots;
  };
  struct Box {
    QRectF rect;
    bool active = false;
  };
  std::vector<Strokes> strokes;
  std::vector<Box> regions;
  std::optional<QRectF> region_draft;
  std::optional<QRectF> box_draft;
  std::vector<std::pair<QPointF, QColor>> rings;
};

// Pixels already drawn by the strokes of one group, for the same-pixel test. Reused from paint
// to paint so that a large group costs no allocation per paint.
class PixelSet {
 public:
  // Starts an empty set for an area of w x h pixels (plus the stroke margin around it).
  void reset(int w, int h);
  // True the first time a pixel is offered after a reset; false for pixels outside the area.
  bool insert(int px, int py);

 private:
  int w_ = 0, h_ = 0, margin_ = 0;
  std::vector<std::uint64_t> bits_;
  std::vector<std::size_t> touched_;
};

// The plan of one paint of an overlay of w x h pixels.
OverlayPlan plan_overlay(const OverlayContent& content, const PixelTransform& t, int w, int h,
                         PixelSet& scratch);

}  // namespace velkora::app
