/*
 * Turns a finished load into a cache record, writes the record's JSON texts when they are wanted,
 * and keeps recently used records in memory. A record starts with the load's arrays and values,
 * shared rather than copied. One helper then fills in the missing texts from those values, or
 * leaves some as functions that make them later. The in-memory cache pairs a list in order of use
 * with an index of iterators into it, so the two must change together.
 */
#include "cad_engine/drawing/cache/dxf_cache.h"
#include "platform/log_ignored.h"
#include "cad_engine/drawing/cache/segment_text_json.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"

#include <algorithm>
#include <future>
#include <vector>

#include "platform/json_text.h"
#include "platform/paths.h"

namespace velkora {
namespace {

using nlohmann::ordered_json;

std::string compact(const ordered_json& v) { return platform::json_dump(v, -1); }

template <typename Make>
std::optional<std::string> json_or_null(Make make) {
  // A part that cannot be written (text that is not UTF-8, an id outside its table) is left out
  // of the record; readers of the record treat a missing part as absent.
  try {
    return make();
  } catch (const std::exception& e) {
    platform::log_ignored("cache record: member text could not be made, left out", e);
    return std::nullopt;
  }
}

// Passes on the same shared array, not a copy, and turns an empty one into null, so a present
// array always has at least one element.
template <typename T>
platform::SharedArray<T> non_empty(const platform::SharedArray<T>& a) {
  return a && !a->empty() ? a : nullptr;
}

// The compact text of the list of block references, written element by element (the same text
// as the whole list's, whose items are joined by ", "), so that no document of a hundred
// thousand objects is built for it.
std::string inserts_text(const CachedSceneValues& v) {
  std::string out = "[";
  for (const InsertRef& ins : *v.inserts) {
    // Only the opening bracket makes a length of 1, so the first item gets no separator. No items
    // give "[]", and two give "[{...}, {...}]".
    if (out.size() > 1) out += ", ";
    out += compact(ordered_json{{"handle", ins.handle}, {"block", ins.block}, {"x", ins.x}, {"y", ins.y}});
  }
  out += "]";
  return out;
}

// A fingerprint value that is not a JSON object counts as absent, and then the map decides.
bool has_fingerprints(const CachedSceneValues& v) {
  return (v.fingerprints && v.fingerprints->is_object()) || v.fingerprint_map;
}

// Call only when has_fingerprints(v) holds: without a JSON object the map is dereferenced
// unchecked.
std::string fingerprints_text(const CachedSceneValues& v) {
  if (v.fingerprints && v.fingerprints->is_object()) return compact(*v.fingerprints);
  return insert_fingerprint_map_json(*v.fingerprint_map);
}

// The pieces of a text made only when they are asked for (one batch: the whole text).
std::function<TextPieces()> text_made_later(std::function<std::string()> make) {
  return [make = std::move(make)] {
    auto text = std::make_shared<std::string>(make());
    // The size must be taken before the batch function moves the text out. The text is held
    // through a shared pointer because a std::function has to be copyable, and each outer call
    // makes a new text.
    const std::size_t size = text->size();
    return text_pieces_from_batches(size, [text](std::string& batch) {
      batch = std::move(*text);
      return false;
    });
  };
}

// Fills only texts that are still null, so a text already in the record is never replaced. The
// report's text is made whichever flags are set.
CachedDxf make_value_texts(const CachedDxf& record, bool per_segment, bool block_texts) {
  CachedDxf c = record;
  if (!c.values) return c;
  const CachedSceneValues& v = *c.values;
  // The texts of a large scene run to hundreds of megabytes; they are written side by side, and
  // every future is waited for before `v` can go away.
  std::future<std::optional<std::string>> layers, tags, inserts, fingerprints;
  if (per_segment && v.layers && !c.layers_json) {
    layers = std::async(std::launch::async,
                        [&v] { return json_or_null([&] { return string_column_json(*v.layers); }); });
  }
  if (per_segment && v.tags.handles && v.tags.blocks && !c.segment_tags_json) {
    tags = std::async(std::launch::async, [&v] {
      return json_or_null([&] { return segment_tags_json(*v.tags.handles, *v.tags.blocks); });
    });
  }
  if (block_texts && v.inserts && !c.inserts_json) {
    inserts = std::async(std::launch::async, [&v] { return json_or_null([&] { return inserts_text(v); }); });
  }
  if (block_texts && has_fingerprints(v) && !c.fingerprints_json) {
    fingerprints = std::async(std::launch::async, [&v] { return json_or_null([&] { return fingerprints_text(v); }); });
  }
  // Made on the calling thread while the started tasks run.
  if (v.stats && v.stats->is_object() && !c.stats_json) c.stats_json = json_or_null([&] { return compact(*v.stats); });
  // A future whose task was never started is not valid, and calling get() on it would be
  // undefined. The field then keeps what the record already had.
  if (layers.valid()) c.layers_json = layers.get();
  if (tags.valid()) c.segment_tags_json = tags.get();
  if (inserts.valid()) c.inserts_json = inserts.get();
  if (fingerprints.valid()) c.fingerprints_json = fingerprints.get();
  return c;
}

}  // namespace

CachedDxf cached_dxf_values_only(const DxfLoadResult& r, std::int64_t mtime_ns) {
  CachedDxf c;
  c.mtime_ns = mtime_ns;
  // A missing line buffer becomes an empty one, so `buf` is never null here, unlike the optional
  // arrays below.
  c.buf = r.line_buf ? r.line_buf : std::make_shared<const std::vector<double>>();
  c.origin_x = r.origin_x;
  c.origin_y = r.origin_y;
  c.name = r.file_name;
  c.ins_units = r.unit_label.empty() ? "—" : r.unit_label;
  c.fill_buf = non_empty(r.fill_buf);
  c.linetype_per_seg = non_empty(r.linetypes);
  c.alpha_per_seg = non_empty(r.alphas);
  c.kind_per_seg = non_empty(r.kinds);
  // Filled by position: the order must follow the fields of CachedSceneValues. The last one, the
  // analyses, starts empty.
  c.values = std::make_shared<const CachedSceneValues>(
      CachedSceneValues{r.load_report, r.layers, r.inserts, r.tags, r.fingerprints, r.fingerprint_map, {}});
  return c;
}

CachedDxf with_value_texts(const CachedDxf& record, bool per_segment) {
  return make_value_texts(record, per_segment, /*block_texts=*/true);
}

CachedDxf with_value_texts_later(const CachedDxf& record) {
  CachedDxf c = make_value_texts(record, /*per_segment=*/false, /*block_texts=*/false);
  if (!c.values) return c;
  // The functions below hold this pointer by value, so the scene values stay alive even if the
  // record is gone when a text is asked for.
  const std::shared_ptr<const CachedSceneValues> v = c.values;
  // Not wrapped in json_or_null, so an exception reaches whoever asks for the text.
  if (v->inserts && !c.inserts_json) c.text_pieces["inserts_json"] = text_made_later([v] { return inserts_text(*v); });
  if (has_fingerprints(*v) && !c.fingerprints_json)
    c.text_pieces["fingerprints_json"] = text_made_later([v] { return fingerprints_text(*v); });
  return c;
}

CachedDxf cached_dxf_from_load_result(const DxfLoadResult& r, std::int64_t mtime_ns,
                                      std::optional<std::string> clusters_json,
                                      std::optional<std::string> exploded_json) {
  CachedDxf c = with_value_texts(cached_dxf_values_only(r, mtime_ns));
  c.clusters_json = std::move(clusters_json);
  c.exploded_json = std::move(exploded_json);
  return c;
}

// With a limit of 0, store() would evict the entry it had just added.
DxfGeometryCache::DxfGeometryCache(std::size_t max_entries)
    : limit_(std::max<std::size_t>(1, max_entries)) {}

// The mode key is used exactly as given, so keys differing only in white space name different
// entries.
DxfGeometryCache::Key DxfGeometryCache::make_key(const std::filesystem::path& path,
                                                 std::string_view mode_key) {
  return {platform::resolved_path_text(path), std::string(mode_key)};
}

CachedDxfPtr DxfGeometryCache::get(const std::filesystem::path& path, std::string_view mode_key) {
  const auto it = index_.find(make_key(path, mode_key));
  if (it == index_.end()) return nullptr;
  // An unreachable drawing (network folder offline) may come back; only a changed one is stale.
  const std::optional<std::int64_t> now = platform::mtime_ns(path);
  if (!now) return nullptr;
  const auto node = it->second;
  // Any difference counts, including an older time, as when a previous copy of the drawing is put
  // back.
  if (*now != node->second->mtime_ns) {
    lru_.erase(node);
    index_.erase(it);
    return nullptr;
  }
  // Splicing moves the node without copying it or invalidating iterators, so the index needs no
  // update.
  lru_.splice(lru_.end(), lru_, node);
  return node->second;
}

void DxfGeometryCache::put(const std::filesystem::path& path, CachedDxf scene,
                           std::string_view mode_key) {
  // Read before anything is stored, so a throw leaves the cache as it was.
  const std::optional<std::int64_t> now = platform::mtime_ns(path);
  if (!now) throw DrawingFileError("Çizim dosyasına erişilemiyor: " + path.string());
  scene.mtime_ns = *now;
  if (!scene.buf) scene.buf = std::make_shared<const std::vector<double>>();
  store(make_key(path, mode_key), std::make_shared<const CachedDxf>(std::move(scene)));
}

// The record's time is not compared with the drawing here. If they differ, the next get() that can
// read the drawing's time drops the entry.
void DxfGeometryCache::put_cached(const std::filesystem::path& path, CachedDxfPtr record,
                                  std::string_view mode_key) {
  if (!record) return;
  store(make_key(path, mode_key), std::move(record));
}

void DxfGeometryCache::store(Key key, CachedDxfPtr record) {
  // The old entry has to go first: emplace would leave an existing index key pointing at the old
  // node.
  if (const auto it = index_.find(key); it != index_.end()) {
    lru_.erase(it->second);
    index_.erase(it);
  }
  // The key is copied here because the next line moves it into the index.
  lru_.emplace_back(key, std::move(record));
  index_.emplace(std::move(key), std::prev(lru_.end()));
  while (lru_.size() > limit_) {
    // The index entry goes first, since its key is read from the list node about to be removed.
    // With a limit of 2 and A, B stored, adding C makes three and drops A.
    index_.erase(lru_.front().first);
    lru_.pop_front();
  }
}

}  // namespace velkora
