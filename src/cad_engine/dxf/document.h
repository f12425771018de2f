#pragma once
// An opened DXF drawing: header variables, the tables (layers, linetypes, text styles, dimension
// styles, block records), block definitions, layouts with their entities in stored order, and the
// objects the program needs (MLINESTYLE, IMAGEDEF). Built by the reader (reader.h); read-only
// afterwards. Every string in it is valid UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cad_engine/dxf/entities.h"

namespace velkora::dxf {

// One value of a header variable: typed by its group code; a number that does not parse stays as
// its text, so "not a number" can be told apart from a missing variable.
struct HeaderValue {
  int code = 0;
  std::variant<std::string, std::int64_t, double> value;
  std::string raw;  // the value text as stored (decoded to UTF-8)

  const std::string* as_string() const { return std::get_if<std::string>(&value); }
  const std::int64_t* as_int() const { return std::get_if<std::int64_t>(&value); }
  const double* as_double() const { return std::get_if<double>(&value); }
};

// A header variable ("$INSUNITS") with its values in stored order: one for scalars, one per
// coordinate for points (codes 10, 20, 30).
struct HeaderVar {
  std::string name;
  std::vector<HeaderValue> values;

  const HeaderValue* first() const { return values.empty() ? nullptr : &values.front(); }
  // The point of a 10/20/30 variable (missing coordinates are 0).
  std::optional<Vec3> point() const;
};

struct Layer {
  std::string name;
  std::string handle;
  int color = 7;  // 62 as stored: negative means the layer is off
  std::optional<std::int32_t> true_color;  // 420
  std::string linetype = "CONTINUOUS";
  int flags = 0;  // 1 frozen, 4 locked
  bool plot = true;  // 290
  int lineweight = -3;  // 370
  std::optional<std::int32_t> transparency_raw;  // from the layer's XDATA (AcCmTransparency)

  bool is_off() const { return color < 0; }
  bool is_frozen() const { return (flags & 1) != 0; }
  int color_index() const { return color < 0 ? -color : color; }
  std::optional<std::array<int, 3>> true_color_rgb() const;
};

struct Linetype {
  std::string name;
  std::string handle;
  std::string description;
  double pattern_length = 0.0;       // 40
  std::vector<double> pattern;       // 49: dash > 0, gap < 0, dot 0
  int flags = 0;
};

struct TextStyle {
  std::string name;
  std::string handle;
  std::string font_file;      // 3
  std::string bigfont_file;   // 4
  std::string truetype_family;  // XDATA ACAD 1000 when present
  double height = 0.0;        // 40 (0 = not fixed)
  double width_factor = 1.0;  // 41
  double oblique = 0.0;       // 50
  int flags = 0;              // 70 (1 shape file, 4 vertical)
  int generation_flags = 0;   // 71
};

// A dimension style: the values a drawing of dimensions may need (arrowheads above all); the
// rest of its tags are kept as read.
struct DimStyle {
  std::string name;
  std::string handle;
  double dimscale = 1.0;  // 40
  double dimasz = 0.18;   // 41
  double dimexo = 0.0625;  // 42
  double dimexe = 0.18;   // 44
  double dimtsz = 0.0;    // 142
  double dimtxt = 0.18;   // 140
  double dimgap = 0.09;   // 147
  int dimclrd = 0;        // 176
  int dimclre = 0;        // 177
  int dimclrt = 0;        // 178
  bool dimsah = false;    // 173
  std::string dimblk;     // 5 (R12) or the block record name behind 342
  std::string dimblk1;    // 6 / 343
  std::string dimblk2;    // 7 / 344
  std::string dimblk_handle;   // 342
  std::string dimblk1_handle;  // 343
  std::string dimblk2_handle;  // 344
  std::string dimldrblk_handle;  // 341
  std::string text_style_handle;  // 340
  std::vector<std::pair<int, std::string>> tags;  // every tag of the entry, in stored order
};

struct BlockRecord {
  std::string name;
  std::string handle;
  std::string layout_handle;  // 340
  int insert_units = 0;  // 70
  bool explodable = true;  // 280
  bool scalable = true;  // 281
};

struct Block {
  std::string name;
  std::string handle;  // of the BLOCK entity
  std::string layer = "0";
  std::string owner;  // 330: the block record
  Vec3 base_point;
  int flags = 0;  // 1 anonymous, 2 has attribute definitions, 4 external reference, 8 overlay,
                  // 16 externally dependent, 32 resolved xref, 64 referenced xref
  std::string xref_path;  // 1
  std::string description;  // 4
  std::string endblk_handle;
  std::vector<Entity> entities;  // in stored order; empty for external references and layout blocks
  bool is_xref() const { return (flags & (4 | 8)) != 0; }
  bool is_anonymous() const { return (flags & 1) != 0; }
};

struct Layout {
  std::string name;  // "Model" for model space
  std::string handle;  // of the LAYOUT object ("" when the file has none)
  std::string block_record_handle;  // 330 of the LAYOUT object / the block record's handle
  std::string block_name;  // "*Model_Space", "*Paper_Space", "*Paper_Space0", ...
  int tab_order = 0;  // 71; model space is 0
  bool is_model = false;
  std::vector<Entity> entities;  // top-level entities, stored order
};

struct MLineStyleElement {
  double offset = 0.0;
  int color = 256;
  std::string linetype = "BYLAYER";
};

struct MLineStyle {
  std::string name;
  std::string handle;
  std::string description;
  int flags = 0;  // 1 fill on, 2 show miters, 16 start square cap, 32 start inner arcs, 64 start
                  // round cap, 256 end square cap, 512 end inner arcs, 1024 end round cap
  int fill_color = 256;
  double start_angle = 90.0;  // degrees
  double end_angle = 90.0;
  std::vector<MLineStyleElement> elements;
};

struct ImageDef {
  std::string handle;
  std::string file_name;
  Vec2 size;  // pixels
};

// Where an entity lives, for lookup by handle.
struct EntityLocation {
  enum class Container : std::uint8_t { Layout, Block, Attrib };
  Container container = Container::Layout;
  std::uint32_t owner_index = 0;  // layout or block index
  std::uint32_t index = 0;        // position in that entity list
  std::uint32_t attrib_index = 0;  // for Attrib: position in the INSERT's attribs
  bool insert_in_block = false;    // for Attrib: owner_index is a block index, else a layout index
};

// Release names of the DXF version codes (AC1009 -> "R12"); empty for an unknown code.
std::string_view release_name(std::string_view dxfversion);

class Document {
 public:
  Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  // ---- data, filled by the reader ----
  std::string dxfversion = "AC1009";  // $ACADVER; "AC1009" when the header names none
  std::string codepage = "ANSI_1252";  // $DWGCODEPAGE as stored, or the default
  std::string encoding = "cp1252";     // the decoding used for pre-AC1021 strings ("utf-8" after)
  bool binary = false;                  // read from a binary DXF
  std::vector<HeaderVar> header;        // stored order
  std::vector<Layer> layers;
  std::vector<Linetype> linetypes;
  std::vector<TextStyle> styles;
  std::vector<DimStyle> dimstyles;
  std::vector<BlockRecord> block_records;
  std::vector<Block> blocks;  // stored order, layout blocks included
  std::vector<Layout> layouts;  // model space first, then paper layouts by tab order
  std::vector<MLineStyle> mlinestyles;
  std::vector<ImageDef> image_defs;

  // ---- queries ----
  // The release name of `dxfversion` ("R2018"); empty when unknown.
  std::string_view acad_release() const { return release_name(dxfversion); }
  // A header variable by exact name ("$INSUNITS"); null when absent.
  const HeaderVar* header_var(std::string_view name) const;

  // Table entries by name, without regard to letter case (full Unicode case folding); null when
  // missing.
  const Layer* layer(std::string_view name) const;
  const Linetype* linetype(std::string_view name) const;
  const TextStyle* style(std::string_view name) const;
  const DimStyle* dimstyle(std::string_view name) const;
  const Block* block(std::string_view name) const;
  const BlockRecord* block_record_by_handle(std::string_view handle) const;
  const MLineStyle* mlinestyle(std::string_view name) const;
  const MLineStyle* mlinestyle_by_handle(std::string_view handle) const;
  const ImageDef* image_def_by_handle(std::string_view handle) const;
  const TextStyle* style_by_handle(std::string_view handle) const;
  // The block definition whose block record has this handle (MLEADER block content, DIMBLK).
  const Block* block_by_record_handle(std::string_view handle) const;

  // Model space (always present).
  const Layout& modelspace() const;
  // A layout by name (case-blind; "Model" finds model space); null when missing.
  const Layout* layout(std::string_view name) const;
  // Layout names: model space first, then paper layouts in tab order.
  std::vector<std::string> layout_names() const;

  // An entity by its handle (case-blind hex), anywhere in the layouts, blocks or INSERT
  // attributes; null when no entity has it.
  const Entity* entity_by_handle(std::string_view handle) const;
  std::optional<EntityLocation> locate_handle(std::string_view handle) const;

  // Rebuilds the lookup indexes; the reader calls it once the data is complete.
  void build_indexes();

 private:
  // 16 bytes per entity: `owner` holds the container in its top bits (see document.cpp).
  struct HandleEntry {
    std::uint64_t handle = 0;
    std::uint32_t owner = 0;
    std::uint32_t index = 0;
  };
  struct AttribEntry {
    std::uint64_t handle = 0;
    EntityLocation where;
  };
  std::unordered_map<std::string, std::size_t> layer_index_;
  std::unordered_map<std::string, std::size_t> linetype_index_;
  std::unordered_map<std::string, std::size_t> style_index_;
  std::unordered_map<std::string, std::size_t> dimstyle_index_;
  std::unordered_map<std::string, std::size_t> block_index_;
  std::unordered_map<std::string, std::size_t> mlinestyle_index_;
  std::vector<HandleEntry> handle_index_;  // sorted by handle
  std::vector<AttribEntry> attrib_index_;  // sorted by handle
};

}  // namespace velkora::dxf
