#pragma once
// Shared state of one read, used by the parse_*.cpp parts of the reader. Internal to the reader.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cad_engine/dxf/doc_audit.h"
#include "cad_engine/dxf/document.h"
#include "cad_engine/dxf/encoding.h"
#include "cad_engine/dxf/tag_reader.h"

namespace velkora::dxf {

using TagSpan = std::span<const Tag>;

// Entities still to get a handle carry this mark followed by their number in file order until
// the end of the read, when the final handles are known.
inline constexpr char kPendingHandleMark = '\x01';

class ParseContext {
 public:
  ParseContext(std::string_view data, bool recover);

  AuditLog log;
  TagReader tags;
  TextDecoder decoder;  // replaced once the header names version and code page
  Document doc;

  // Entities of the ENTITIES section (and, when recovering, those found outside any section),
  // in file order; split into layouts at the end.
  std::vector<Entity> section_entities;
  // LAYOUT objects as read; tied to their blocks at the end.
  std::vector<Layout> layout_objects;

  std::uint64_t max_handle = 0;
  std::uint64_t pending_count = 0;

  std::string text(std::string_view raw) const { return decoder.decode(raw); }
  void text_into(std::string_view raw, std::string& out) const { decoder.decode_into(raw, out); }
  // Number values; a value that is not a number is a structure error (strict) or 0 (recovering).
  double num(const Tag& t) {
    if (auto v = t.to_double()) return *v;
    return bad_number(t);
  }
  int int32(const Tag& t);
  std::int64_t int64(const Tag& t);

  // Registers a handle of any record; returns false when recovering and it was seen before.
  bool note_handle(std::string_view h);
  // The handle an entity keeps: its stored one, or a pending mark when it has none (or repeats
  // one when recovering).
  std::string entity_handle(std::string_view stored, std::string_view type, std::size_t line);

  // Reads the tags after a record's "0 TYPE" up to the next code 0 into `buf` (the code-0 tag is
  // given back to the reader).
  TagSpan collect_record();

 private:
  double bad_number(const Tag& t);
  std::vector<Tag> buf_;
  std::unordered_set<std::uint64_t> seen_;  // recovering only: for duplicate handles
};

// Hex handle text to its value; 0 for empty or malformed text.
std::uint64_t parse_handle(std::string_view h);
std::string handle_text(std::uint64_t v);

// parse_entity.cpp: one entity from its tags (the tags after "0 TYPE").
void parse_entity(ParseContext& ctx, std::string_view type, std::size_t line, TagSpan tags, Entity& e);
// parse_entity.cpp: a VERTEX record into a polyline vertex.
void parse_vertex(ParseContext& ctx, std::size_t line, TagSpan tags, PolylineVertex& v);
// parse_hatch.cpp, parse_annotations.cpp: payloads with nested structure.
void parse_hatch(ParseContext& ctx, TagSpan tags, HatchData& h);
void parse_dimension(ParseContext& ctx, TagSpan tags, bool arc, DimensionData& d);
void parse_leader(ParseContext& ctx, TagSpan tags, LeaderData& d);
void parse_mleader(ParseContext& ctx, TagSpan tags, MLeaderData& d);
void parse_mline(ParseContext& ctx, TagSpan tags, MLineData& d);
// parse_header.cpp, parse_tables.cpp, parse_objects.cpp: the sections other than entities.
void parse_header_section(ParseContext& ctx);
void parse_tables_section(ParseContext& ctx);
void parse_objects_section(ParseContext& ctx);

}  // namespace velkora::dxf

namespace velkora::dxf {

// parse_blocks.cpp: the entity that starts with `head` ("0 TYPE"), with the VERTEX or ATTRIB
// records and the SEQEND that belong to it, appended to `out`.
void read_entity_with_followers(ParseContext& ctx, const Tag& head, std::vector<Entity>& out);
void parse_entities_section(ParseContext& ctx);
void parse_blocks_section(ParseContext& ctx);
// doc_assemble.cpp: layouts from LAYOUT objects and block records, entities into their
// layouts, final handles, lookup indexes.
void assemble_document(ParseContext& ctx);

}  // namespace velkora::dxf

namespace velkora::dxf {

// Sets one coordinate of a point from a 10/20/30-style code with the given base (10 for 10/20/30).
inline void set_coord(Vec3& p, int code, int base, double v) {
  const int axis = (code - base) / 10;
  if (axis == 0) p.x = v;
  else if (axis == 1) p.y = v;
  else if (axis == 2) p.z = v;
}

// True when `code` is one coordinate of the point group starting at `base` (10 -> 10, 20, 30).
inline bool is_coord(int code, int base) { return code == base || code == base + 10 || code == base + 20; }

// Calls `f` for each tag outside application groups ("102 {...}") and before extended data
// (codes 1000 and up): the tags that carry an entity's or object's own data.
template <class F>
void each_data_tag(TagSpan tags, F&& f) {
  int group_depth = 0;
  for (const Tag& t : tags) {
    if (t.code == 102) {
      if (!t.value.empty() && t.value.front() == '{') ++group_depth;
      else if (group_depth > 0) --group_depth;
      continue;
    }
    if (group_depth > 0 || t.code >= 1000) continue;
    f(t);
  }
}

}  // namespace velkora::dxf
