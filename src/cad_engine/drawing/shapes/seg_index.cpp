/*
 * Guards the size of a scene: a count up to and including kMaxSceneSegments passes silently, and a
 * larger one throws an error whose Turkish text names both the count and the limit.
 */
#include "cad_engine/drawing/shapes/seg_index.h"

#include <stdexcept>
#include <string>

#include "platform/text_forms.h"

namespace velkora {

void check_scene_segment_count(std::size_t segments) {
  if (segments <= kMaxSceneSegments) return;
  throw std::length_error("Çizim çok büyük: " + platform::format_int_grouped(static_cast<std::int64_t>(segments)) +
                          " segment; en çok " +
                          platform::format_int_grouped(static_cast<std::int64_t>(kMaxSceneSegments)) +
                          " segment açılabilir. Çizimi parçalara bölüp (kat kat dışa aktarıp) tekrar deneyin.");
}

}  // namespace velkora
