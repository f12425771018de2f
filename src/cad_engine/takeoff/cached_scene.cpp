#include "cad_engine/takeoff/cached_scene.h"

#include <any>
#include <exception>
#include <future>
#include <optional>
#include <utility>

#include "platform/json_text.h"
#include "platform/log_ignored.h"

namespace velkora::takeoff {

namespace {

U8Array non_empty(const U8Array& a) { return (a && !a->empty()) ? a : nullptr; }

// The shape clusters of a record's text; none when absent, unreadable or without a cluster.
std::shared_ptr<const SymbolClusters> clusters_from_text(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  try {
    SymbolClusters c = clusters_from_jsonable(platform::json_parse(*text));
    if (c.clusters.empty()) return nullptr;
    return std::make_shared<const SymbolClusters>(std::move(c));
  } catch (const std::exception& e) {
    platform::log_ignored("cache record: unreadable shape clusters, taken as none", e);
    return nullptr;
  }
}

// The loose-line components of a record's text; none when absent, unreadable or without one.
std::shared_ptr<const ExplodedComponents> exploded_from_text(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  try {
    ExplodedComponents e = exploded_from_json_text(*text);
    if (e.components.empty()) return nullptr;
    return std::make_shared<const ExplodedComponents>(std::move(e));
  } catch (const std::exception& e) {
    platform::log_ignored("cache record: unreadable loose-line components, taken as none", e);
    return nullptr;
  }
}

}  // namespace

std::shared_ptr<const KeptAnalyses> kept_analyses(const CachedDxf& record) {
  if (!record.values) return nullptr;
  if (const auto* kept = std::any_cast<std::shared_ptr<const KeptAnalyses>>(&record.values->analyses)) return *kept;
  return nullptr;
}

CachedScene decode_cached_scene(const CachedDxf& record) {
  CachedScene c;
  c.line_buf = record.buf;
  c.name = record.name;
  c.origin_x = record.origin_x;
  c.origin_y = record.origin_y;
  c.ins_units = record.ins_units;
  c.fill_buf = record.fill_buf;
  c.segment_kinds = record.kind_per_seg;
  const std::shared_ptr<const KeptAnalyses> kept = kept_analyses(record);
  // The components' text is read beside the drawing's members. The task ends before this
  // function is left, also on an error, so it never outlives `record` (it never throws: an
  // unreadable text counts as none).
  std::future<std::shared_ptr<const ExplodedComponents>> exploded;
  if (!kept) exploded = std::async(std::launch::async, [&record] { return exploded_from_text(record.exploded_json); });
  struct WaitFor {
    std::future<std::shared_ptr<const ExplodedComponents>>& task;
    ~WaitFor() {
      if (task.valid()) task.wait();
    }
  } wait_for_exploded{exploded};
  c.members = decode_drawing_members(record);
  if (kept) {
    c.clusters = kept->clusters;
    c.exploded = kept->exploded;
  } else {
    c.clusters = clusters_from_text(record.clusters_json);
    c.exploded = exploded.get();
  }
  c.linetypes = non_empty(record.linetype_per_seg);
  c.alphas = non_empty(record.alpha_per_seg);
  return c;
}

CachedDxf record_with_texts(const CachedDxf& record) {
  // The per-segment texts are the disk cache's to write, piece by piece; the block-reference and
  // fingerprint texts are made when the save reaches them.
  CachedDxf full = with_value_texts_later(record);
  const std::shared_ptr<const KeptAnalyses> a = kept_analyses(record);
  if (!a) return full;
  try {
    if (!full.clusters_json && a->clusters && !a->clusters->clusters.empty())
      full.clusters_json = platform::json_dump(
          clusters_to_jsonable(a->clusters->handle_to_cluster, a->clusters->clusters, a->clusters->labels), -1);
  } catch (const std::exception& e) {
    platform::log_ignored("disk cache save: shape clusters text, saved without it", e);
    full.clusters_json.reset();
  }
  // The components' text of a large plan runs to a hundred megabytes and more: written piece by
  // piece from the kept components as the file is compressed.
  if (!full.exploded_json && a->exploded && !a->exploded->components.empty()) {
    full.text_pieces["exploded_json"] = [e = a->exploded] { return exploded_json_pieces(e); };
  }
  return full;
}

}  // namespace velkora::takeoff
