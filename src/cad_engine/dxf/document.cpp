/*
 * Answers lookups on a drawing whose vectors have been filled in. Names of table entries go
 * through hash maps of case-folded keys; entity handles go through two sorted arrays with a binary
 * search, one for entities in layouts and blocks and one for INSERT attributes. Both kinds of
 * index store positions, not pointers, and build_indexes() sets them up, so it must run once the
 * vectors are complete and again after a change to them. Header variables, layouts by name and the
 * handles of table entries are found by walking the vectors.
 */
#include "cad_engine/dxf/document.h"

#include <algorithm>
#include <charconv>

#include "cad_engine/dxf/doc_casefold.h"

namespace velkora::dxf {

namespace {

constexpr std::pair<std::string_view, std::string_view> kReleases[] = {
    {"AC1009", "R12"},   {"AC1012", "R13"},   {"AC1014", "R14"},   {"AC1015", "R2000"},
    {"AC1018", "R2004"}, {"AC1021", "R2007"}, {"AC1024", "R2010"}, {"AC1027", "R2013"},
    {"AC1032", "R2018"},
};

template <class T>
void index_by_name(const std::vector<T>& items, std::unordered_map<std::string, std::size_t>& index) {
  index.clear();
  index.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The first entry of a name wins, as a drawing program would resolve duplicates.
    index.emplace(fold_key(items[i].name), i);
  }
}

// Finds nothing until build_indexes() has run, since the map is empty before that. The stored
// position is used unchecked, so entries must not be removed or reordered without a rebuild.
template <class T>
const T* find_by_name(const std::vector<T>& items, const std::unordered_map<std::string, std::size_t>& index,
                      std::string_view name) {
  auto it = index.find(fold_key(name));
  return it == index.end() ? nullptr : &items[it->second];
}

// Compares handles as folded text, not as numbers: "1f" matches "1F", but "01F" does not. An empty
// handle is turned away first, or it would match an entry stored without one.
template <class T>
const T* find_by_handle(const std::vector<T>& items, std::string_view handle) {
  if (handle.empty()) return nullptr;
  const std::string key = fold_key(handle);
  for (const auto& item : items) {
    if (item.handle.size() == key.size() && fold_key(item.handle) == key) return &item;
  }
  return nullptr;
}

}  // namespace

// Marks an index entry whose owner is a block (else a layout).
constexpr std::uint32_t kInBlockBit = 0x80000000u;

// Hex handle text to its value; 0 for empty or malformed text (0 is never a valid handle).
static std::uint64_t handle_value(std::string_view h) {
  std::uint64_t v = 0;
  // The whole text has to be hex digits: "1F" gives 31, while "1FZ" stops early and gives 0, as
  // does a value too large for 64 bits.
  auto [p, ec] = std::from_chars(h.data(), h.data() + h.size(), v, 16);
  if (ec != std::errc() || p != h.data() + h.size()) return 0;
  return v;
}

std::string_view release_name(std::string_view v) {
  for (const auto& [code, name] : kReleases) {
    if (code == v) return name;
  }
  return {};
}

// Each range of ten codes feeds one coordinate, a later value replacing an earlier one. Values not
// held as doubles are passed over; if no coordinate is left, the result is empty rather than the
// origin.
std::optional<Vec3> HeaderVar::point() const {
  Vec3 p;
  bool any = false;
  for (const auto& hv : values) {
    const double* d = hv.as_double();
    if (!d) continue;
    if (hv.code >= 10 && hv.code < 20) p.x = *d, any = true;
    else if (hv.code >= 20 && hv.code < 30) p.y = *d, any = true;
    else if (hv.code >= 30 && hv.code < 40) p.z = *d, any = true;
  }
  if (!any) return std::nullopt;
  return p;
}

std::optional<std::array<int, 3>> Layer::true_color_rgb() const {
  if (!true_color) return std::nullopt;
  // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xFF8000 gives 255, 128, 0.
  // Anything in the top byte is dropped.
  const auto v = static_cast<std::uint32_t>(*true_color);
  return std::array<int, 3>{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                            static_cast<int>(v & 0xFF)};
}

// Model space goes in first, so that layouts.front() is valid during assembly and layout index 0
// refers to it.
Document::Document() {
  Layout model;
  model.name = "Model";
  model.block_name = "*Model_Space";
  model.is_model = true;
  layouts.push_back(std::move(model));
}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

const HeaderVar* Document::header_var(std::string_view name) const {
  for (const auto& v : header) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

const Layer* Document::layer(std::string_view name) const {
  return find_by_name(layers, layer_index_, name);
}
const Linetype* Document::linetype(std::string_view name) const {
  return find_by_name(linetypes, linetype_index_, name);
}
const TextStyle* Document::style(std::string_view name) const {
  return find_by_name(styles, style_index_, name);
}
const DimStyle* Document::dimstyle(std::string_view name) const {
  return find_by_name(dimstyles, dimstyle_index_, name);
}
const Block* Document::block(std::string_view name) const {
  return find_by_name(blocks, block_index_, name);
}
const MLineStyle* Document::mlinestyle(std::string_view name) const {
  return find_by_name(mlinestyles, mlinestyle_index_, name);
}
const BlockRecord* Document::block_record_by_handle(std::string_view handle) const {
  return find_by_handle(block_records, handle);
}
const MLineStyle* Document::mlinestyle_by_handle(std::string_view handle) const {
  return find_by_handle(mlinestyles, handle);
}
const ImageDef* Document::image_def_by_handle(std::string_view handle) const {
  return find_by_handle(image_defs, handle);
}
const TextStyle* Document::style_by_handle(std::string_view handle) const {
  return find_by_handle(styles, handle);
}

// The record leads to the block by name, through the name index. A record without a block of that
// name ends the search with null; owner handles are tried only when no record matches.
const Block* Document::block_by_record_handle(std::string_view handle) const {
  const BlockRecord* rec = block_record_by_handle(handle);
  if (rec) return block(rec->name);
  // Files without a block record table still tie a block to its record through the owner.
  if (handle.empty()) return nullptr;
  const std::string key = fold_key(handle);
  for (const auto& b : blocks) {
    if (!b.owner.empty() && fold_key(b.owner) == key) return &b;
  }
  return nullptr;
}

const Layout& Document::modelspace() const {
  for (const auto& l : layouts) {
    if (l.is_model) return l;
  }
  return layouts.front();  // the constructor always makes one
}

const Layout* Document::layout(std::string_view name) const {
  const std::string key = fold_key(name);
  for (const auto& l : layouts) {
    if (fold_key(l.name) == key) return &l;
  }
  return nullptr;
}

std::vector<std::string> Document::layout_names() const {
  std::vector<std::string> out;
  out.reserve(layouts.size());
  for (const auto& l : layouts) out.push_back(l.name);
  return out;
}

void Document::build_indexes() {
  index_by_name(layers, layer_index_);
  index_by_name(linetypes, linetype_index_);
  index_by_name(styles, style_index_);
  index_by_name(dimstyles, dimstyle_index_);
  index_by_name(blocks, block_index_);
  index_by_name(mlinestyles, mlinestyle_index_);

  handle_index_.clear();
  attrib_index_.clear();
  std::size_t total = 0;
  for (const auto& l : layouts) total += l.entities.size();
  for (const auto& b : blocks) total += b.entities.size();
  handle_index_.reserve(total);  // exact: a doubling vector would briefly hold twice this
  auto add_list = [&](const std::vector<Entity>& list, bool in_block, std::size_t owner) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::uint64_t h = handle_value(list[i].handle);
      if (h != 0) {
        // The top bit tells blocks from layouts: block 3 is stored as 0x80000003, layout 3 as
        // plain 3. That leaves 31 bits for the owner's position.
        handle_index_.push_back({h, static_cast<std::uint32_t>(owner) | (in_block ? kInBlockBit : 0u),
                                 static_cast<std::uint32_t>(i)});
      }
      // Below entity level only the attributes of an INSERT are indexed; handles of polyline
      // vertices are not entered, so a lookup does not reach them.
      if (const auto* ins = list[i].as<InsertData>()) {
        for (std::size_t a = 0; a < ins->attribs.size(); ++a) {
          const std::uint64_t ah = handle_value(ins->attribs[a].handle);
          if (ah == 0) continue;
          EntityLocation where{EntityLocation::Container::Attrib, static_cast<std::uint32_t>(owner),
                               static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(a), in_block};
          attrib_index_.push_back({ah, where});
        }
      }
    }
  };
  // Layouts go in before blocks, which decides ties: an entity in a layout is found ahead of one
  // in a block with the same handle.
  for (std::size_t i = 0; i < layouts.size(); ++i) add_list(layouts[i].entities, false, i);
  for (std::size_t i = 0; i < blocks.size(); ++i) add_list(blocks[i].entities, true, i);
  // Stable: when handles repeat (only the strict read keeps them), the first one stored wins.
  std::stable_sort(handle_index_.begin(), handle_index_.end(),
                   [](const HandleEntry& a, const HandleEntry& b) { return a.handle < b.handle; });
  std::stable_sort(attrib_index_.begin(), attrib_index_.end(),
                   [](const AttribEntry& a, const AttribEntry& b) { return a.handle < b.handle; });
}

std::optional<EntityLocation> Document::locate_handle(std::string_view handle) const {
  const std::uint64_t h = handle_value(handle);
  if (h == 0) return std::nullopt;
  auto it = std::lower_bound(handle_index_.begin(), handle_index_.end(), h,
                             [](const HandleEntry& e, std::uint64_t v) { return e.handle < v; });
  if (it != handle_index_.end() && it->handle == h) {
    const bool in_block = (it->owner & kInBlockBit) != 0;
    return EntityLocation{in_block ? EntityLocation::Container::Block : EntityLocation::Container::Layout,
                          it->owner & ~kInBlockBit, it->index, 0, false};
  }
  // Reached only when no layout or block entity has the handle, so an entity wins over an
  // attribute that repeats it.
  auto at = std::lower_bound(attrib_index_.begin(), attrib_index_.end(), h,
                             [](const AttribEntry& e, std::uint64_t v) { return e.handle < v; });
  if (at != attrib_index_.end() && at->handle == h) return at->where;
  return std::nullopt;
}

// The pointer refers into the document's own vectors, so it holds only while the document lives
// and those vectors are left unchanged.
const Entity* Document::entity_by_handle(std::string_view handle) const {
  auto where = locate_handle(handle);
  if (!where) return nullptr;
  switch (where->container) {
    case EntityLocation::Container::Layout:
      return &layouts[where->owner_index].entities[where->index];
    case EntityLocation::Container::Block:
      return &blocks[where->owner_index].entities[where->index];
    case EntityLocation::Container::Attrib: {
      const std::uint32_t owner = where->owner_index;
      const Entity& ins = where->insert_in_block ? blocks[owner].entities[where->index] : layouts[owner].entities[where->index];
      // The cast result is used without a null check because build_indexes() makes Attrib
      // locations only for entities that are INSERTs; this relies on the index matching the
      // current lists.
      return &ins.as<InsertData>()->attribs[where->attrib_index];
    }
  }
  return nullptr;
}

}  // namespace velkora::dxf
