#pragma once
// Pushes the filtered scene (visible layers, active region) to the view and writes the status
// line that reports it. The computation itself is view_filter's.
#include <cstddef>
#include <utility>

#include <QString>

namespace velkora::app {

class MainWindow;

class LayerFilter {
 public:
  explicit LayerFilter(MainWindow& w) : w_(w) {}

  // Filters, uploads lines, pick context and fills to the view (one repaint), updates the entity
  // label; returns (visible, total) segment counts. With `preserve_camera` false the view frames
  // the filtered lines. Without a scene it clears the view's pick context and fills: (0, 0).
  std::pair<std::size_t, std::size_t> _apply_layer_filter(bool preserve_camera = true);

  // Shows the status line of the scene on screen; nothing without a scene or display name.
  void _refresh_status_after_filter();

  // The status line's text (empty when none would be shown).
  QString status_line() const;

 private:
  MainWindow& w_;
};

}  // namespace velkora::app
