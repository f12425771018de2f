/*
 * Turns a cache record into the typed members the scene takes, from one of two sources: values the
 * record already holds, or JSON texts decoded on parallel tasks. decode_drawing_members picks the
 * source and applies the last check on the load report. On the text path an absent or unreadable
 * member becomes none on its own, so one bad text does not cost the others. The tree readers and
 * the direct text readers share the same item conversion and the same column pairing, so both give
 * the same rule for odd input.
 */
#include "cad_engine/drawing/cache/cache_members.h"

#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <string>

#include "cad_engine/drawing/cache/segment_text_json.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"

namespace velkora {

using nlohmann::ordered_json;

namespace {

// A JSON scalar as the text the scene keeps: strings as they are, null as "", other values in
// their JSON spelling.
std::string json_text(const ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return std::string();
  // Tested before the float fallback so that a handle stored as the number 42 becomes "42".
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  // Booleans are the exception to the JSON spelling: true becomes "True", not "true".
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  return v.dump();
}

// Accepts integers and floats alike; a number written as text, such as "12.5", gives none.
std::optional<double> json_number(const ordered_json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Handles and blocks as the scene takes them: no handle list gives two empty columns, a block
// list missing or of another length gives empty names.
std::pair<StringColumnPtr, StringColumnPtr> tag_columns(StringColumnPtr handles, StringColumnPtr blocks) {
  // The handle column decides the row count, because row i of both columns describes the same
  // segment. With 3 handles and 2 block names the names cannot be matched to rows, so all 3 become
  // empty.
  if (!handles) return {empty_string_column(0), empty_string_column(0)};
  if (!blocks || blocks->size() != handles->size()) blocks = empty_string_column(handles->size());
  return {std::move(handles), std::move(blocks)};
}

// A member's JSON text parsed, or none when absent or unreadable (`where` is logged).
std::optional<ordered_json> parse_member(const std::optional<std::string>& text, const char* where) {
  if (!text) return std::nullopt;
  try {
    return platform::json_parse_parallel(*text);
  } catch (const std::exception& e) {
    platform::log_ignored(where, e);
    return std::nullopt;
  }
}

// A per-segment member's text read by `read`, or none when absent or unreadable (`where` is
// logged).
template <typename Read>
auto read_member(const std::optional<std::string>& text, Read read, const char* where)
    -> std::optional<decltype(read(std::string_view()))> {
  // An absent member returns before the try, so only a text that is there and fails to read is
  // logged.
  if (!text) return std::nullopt;
  try {
    return read(std::string_view(*text));
  } catch (const std::exception& e) {
    platform::log_ignored(where, e);
    return std::nullopt;
  }
}

// A parsed JSON null still gives a non-null pointer, to a null value; only a missing optional
// gives nullptr.
JsonPtr as_ptr(std::optional<ordered_json> v) {
  if (!v) return nullptr;
  return std::make_shared<const ordered_json>(std::move(*v));
}

CachedDrawingMembers members_from_values(const CachedSceneValues& v) {
  CachedDrawingMembers m;
  m.stats = v.stats;
  m.layers = v.layers;
  m.inserts = v.inserts;
  m.tags = v.tags;
  m.fingerprints = (v.fingerprints && v.fingerprints->is_object()) ? v.fingerprints : nullptr;
  // Filled on this path only; members_from_texts leaves the map at its default.
  m.fingerprint_map = v.fingerprint_map;
  return m;
}

// Every task is waited for before anything leaves this function, also on an error, so none
// outlives `record`.
CachedDrawingMembers members_from_texts(const CachedDxf& record) {
  CachedDrawingMembers m;
  auto stats = std::async(std::launch::async, [&record] {
    return parse_member(record.stats_json, "cache record: unreadable load report, taken as none");
  });
  auto tags = std::async(std::launch::async, [&record] {
    return read_member(record.segment_tags_json, _parse_segment_tags_text,
                       "cache record: unreadable segment tags, taken as none");
  });
  auto inserts = std::async(std::launch::async, [&record] {
    auto raw = parse_member(record.inserts_json, "cache record: unreadable block references, taken as none");
    // A null JSON value is not an array, so absent or unreadable references give an empty list,
    // not a null pointer.
    return _parse_inserts_norm_list(raw ? *raw : ordered_json());
  });
  auto fingerprints = std::async(std::launch::async, [&record] {
    return parse_member(record.fingerprints_json, "cache record: unreadable fingerprints, taken as none");
  });
  std::exception_ptr error;
  try {
    // Layers are read on the calling thread while the four tasks run. An exception is held in
    // `error` instead of leaving here, so the tasks are still collected below.
    m.layers = read_member(record.layers_json, string_column_from_json_text,
                           "cache record: unreadable layer column, taken as none")
                   .value_or(nullptr);
  } catch (...) {
    error = std::current_exception();
  }
  // get() on every task in turn; the first failure is passed on once all have ended.
  const auto collect = [&error](auto& task, auto&& use) {
    try {
      use(task.get());
    } catch (...) {
      // First means first in collecting order, not in time: a layers failure wins over one in
      // stats, and stats over tags.
      if (!error) error = std::current_exception();
    }
  };
  collect(stats, [&](std::optional<ordered_json> v) { m.stats = as_ptr(std::move(v)); });
  collect(tags, [&](auto columns) {
    // Without columns both tag pointers keep their default, unlike a readable text that is no tags
    // object, which gives two empty columns.
    if (columns) {
      m.tags.handles = columns->first;
      m.tags.blocks = columns->second;
    }
  });
  collect(inserts, [&](InsertRefList v) { m.inserts = std::move(v); });
  collect(fingerprints, [&](std::optional<ordered_json> v) { m.fingerprints = as_ptr(std::move(v)); });
  if (error) std::rethrow_exception(error);
  return m;
}

}  // namespace

StringColumnPtr empty_string_column(std::size_t rows) {
  auto col = std::make_shared<StringColumn>();
  if (rows > 0) {
    // Rows are indices into a table of texts, so one empty entry serves them all: 3 rows give
    // table {""} and ids {0, 0, 0}. With 0 rows both stay empty.
    col->table.emplace_back();
    col->ids.assign(rows, 0);
  }
  return col;
}

StringColumnPtr string_column_from_json(const ordered_json& raw) {
  return string_column_from_json_list(raw, json_text);
}

StringColumnPtr string_column_from_json_text(std::string_view text) {
  return read_string_column_json(text, json_text);
}

std::pair<StringColumnPtr, StringColumnPtr> _parse_segment_tags_payload(const ordered_json& raw) {
  // Without "handles" the result is also two empty columns, even where "blocks" is present.
  if (!raw.is_object()) return tag_columns(nullptr, nullptr);
  const auto h = raw.find("handles");
  const auto b = raw.find("blocks");
  return tag_columns(h != raw.end() ? string_column_from_json(*h) : nullptr,
                     b != raw.end() ? string_column_from_json(*b) : nullptr);
}

std::pair<StringColumnPtr, StringColumnPtr> _parse_segment_tags_text(std::string_view text) {
  SegmentTags tags = read_segment_tags_json(text, json_text);
  return tag_columns(std::move(tags.handles), std::move(tags.blocks));
}

InsertRefList _parse_inserts_norm_list(const ordered_json& raw) {
  auto out = std::make_shared<std::vector<InsertRef>>();
  if (!raw.is_array()) return out;
  for (const auto& item : raw) {
    // The keys must be known to exist before item["x"] below, since operator[] on a const JSON
    // object does not insert a missing key and has no defined result for it.
    if (!item.is_object() || !item.contains("x") || !item.contains("y")) continue;
    auto x = json_number(item["x"]);
    auto y = json_number(item["y"]);
    // {"x": 1, "y": "2"} is dropped because its y is text; {"x": 1, "y": 2} is kept, with empty
    // handle and block.
    if (!x || !y) continue;
    InsertRef ref;
    ref.handle = item.contains("handle") ? json_text(item["handle"]) : std::string();
    ref.block = item.contains("block") ? json_text(item["block"]) : std::string();
    ref.x = *x;
    ref.y = *y;
    out->push_back(std::move(ref));
  }
  return out;
}

CachedDrawingMembers decode_drawing_members(const CachedDxf& record) {
  CachedDrawingMembers m = record.values ? members_from_values(*record.values) : members_from_texts(record);
  // Checked here so the rule covers both sources; it also turns a report text of plain "null" into
  // a null pointer.
  if (m.stats && !m.stats->is_object()) m.stats = nullptr;
  return m;
}

}  // namespace velkora
