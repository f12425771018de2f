#pragma once
// A small ASCII DXF writer for test fixtures and generated drawings (R12, R2000, R2007).
//
//   DxfWriter w(DxfVersion::R2000);
//   w.add_layer("KABLO", 1, "DASHED");
//   w.begin_block("PRIZ");  w.circle({0, 0}, 0.5);  w.end_block();
//   w.line({0, 0}, {10, 0}, {.layer = "KABLO"});
//   w.insert("PRIZ", {5, 5}, {.rotation = 90});
//   w.save(path);   // or w.text() for the file content
//
// Entities go into the open block, else into the layout their style names (model space by
// default). Every method that adds an entity returns its handle ("" when handles are off).
// Strings are UTF-8; R12/R2000 output encodes them in the code page set with set_codepage()
// (ANSI_1252 by default), characters it lacks as \U+XXXX.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cad_engine/dxf/entities.h"

namespace velkora::dxf {

enum class DxfVersion { R12, R2000, R2007 };

// Common attributes of a written entity.
struct EntityStyle {
  std::string layer = "0";
  int color = 256;  // 256 BYLAYER, 0 BYBLOCK
  std::optional<std::int32_t> true_color;  // 0xRRGGBB
  std::string linetype;  // empty: not written (BYLAYER)
  std::optional<double> transparency;  // fraction, 0 opaque
  std::string layout;  // paper layout name; empty for model space
  std::optional<std::string> handle;  // force this handle (duplicates for damaged fixtures)
  std::optional<Vec3> extrusion;

  // A style on `layer` (designated initialisers of this struct warn under -Wextra).
  static EntityStyle on(std::string layer, int color = 256, std::string linetype = "") {
    EntityStyle s;
    s.layer = std::move(layer);
    s.color = color;
    s.linetype = std::move(linetype);
    return s;
  }
};

struct InsertOptions {
  Vec3 scale{1.0, 1.0, 1.0};
  double rotation = 0.0;  // degrees
  int columns = 1;
  int rows = 1;
  double column_spacing = 0.0;
  double row_spacing = 0.0;
};

struct AttribSpec {
  std::string tag;
  std::string text;
  Vec3 insert;
  double height = 2.5;
  EntityStyle style;
};

struct TextOptions {
  double rotation = 0.0;
  int halign = 0;
  int valign = 0;
  std::optional<Vec3> align_point;
  std::string style = "STANDARD";
  double width_factor = 1.0;
};

class DxfWriter {
 public:
  explicit DxfWriter(DxfVersion version = DxfVersion::R2000);

  // ---- header and tables ----
  void set_codepage(std::string dwgcodepage);  // "ANSI_1254"
  void set_insunits(int code);
  // Any header variable; `values` are (group code, value text) pairs.
  void set_header(std::string name, std::vector<std::pair<int, std::string>> values);
  // R12 files carry no handles unless asked for; later versions always do.
  void set_r12_handles(bool on);
  void add_layer(std::string name, int color = 7, std::string linetype = "CONTINUOUS",
                 std::optional<std::int32_t> true_color = std::nullopt, bool off = false);
  void add_linetype(std::string name, std::string description, std::vector<double> pattern);
  void add_text_style(std::string name, std::string font_file, std::string bigfont = "");
  // A paper-space layout (the first becomes *Paper_Space, later ones *Paper_Space0, ...).
  void add_layout(std::string name);

  // ---- blocks ----
  void begin_block(std::string name, Vec3 base = {}, int flags = 0);
  void end_block();

  // ---- entities ----
  std::string line(Vec3 a, Vec3 b, const EntityStyle& s = {});
  std::string point(Vec3 p, const EntityStyle& s = {});
  std::string circle(Vec3 center, double radius, const EntityStyle& s = {});
  std::string arc(Vec3 center, double radius, double start_deg, double end_deg, const EntityStyle& s = {});
  std::string ellipse(Vec3 center, Vec3 major_axis, double ratio, double start_param = 0.0,
                      double end_param = 6.283185307179586, const EntityStyle& s = {});
  // Light-weight polyline (x, y, bulge per vertex); R12 writes it as POLYLINE/VERTEX.
  std::string lwpolyline(const std::vector<LwVertex>& vertices, bool closed, const EntityStyle& s = {});
  std::string polyline3d(const std::vector<Vec3>& vertices, bool closed, const EntityStyle& s = {});
  std::string spline(const SplineData& spline, const EntityStyle& s = {});
  // SOLID, TRACE or 3DFACE with 3 or 4 corners.
  std::string solid(const std::vector<Vec3>& corners, const EntityStyle& s = {}, const std::string& type = "SOLID");
  std::string text(Vec3 insert, double height, const std::string& text, const EntityStyle& s = {},
                   const TextOptions& o = {});
  std::string attdef(Vec3 insert, double height, const std::string& tag, const std::string& default_text,
                     const EntityStyle& s = {});
  std::string mtext(Vec3 insert, double height, const std::string& text, double width = 0.0,
                    const EntityStyle& s = {}, int attachment = 1);
  std::string insert(const std::string& block, Vec3 at, const InsertOptions& o = {}, const EntityStyle& s = {},
                     const std::vector<AttribSpec>& attribs = {});
  std::string hatch(const std::vector<HatchBoundaryPath>& paths, const EntityStyle& s = {},
                    const std::string& pattern = "SOLID");
  // A DIMENSION drawn by block `block` (write the block with begin_block first; anonymous
  // names like "*D1" get the anonymous flag automatically).
  std::string dimension(const std::string& block, const DimensionData& d, const EntityStyle& s = {});
  std::string leader(const std::vector<Vec3>& vertices, const EntityStyle& s = {}, bool arrowhead = true);
  std::string mline(const std::vector<Vec3>& vertices, double scale = 1.0, bool closed = false,
                    const EntityStyle& s = {});
  // Any entity as raw tags after "0 TYPE"; handle, layer and the other common tags are added
  // before them unless `raw_only`. Raw values are written byte for byte (not re-encoded).
  std::string raw_entity(const std::string& type, const std::vector<std::pair<int, std::string>>& tags,
                         const EntityStyle& s = {}, bool raw_only = false);

  // ---- output ----
  std::string text() const;
  void save(const std::filesystem::path& path) const;
  // Bytes of entity and block data written so far (the tables and header add little).
  std::size_t content_size() const;

 private:
  struct Layout {
    std::string name;
    std::string block_name;
    std::string record_handle;
    std::string layout_handle;
  };
  struct BlockDef {
    std::string name;
    Vec3 base;
    int flags = 0;
    std::string handle;
    std::string end_handle;
    std::string record_handle;
    std::string body;
  };

  std::string next_handle();
  std::string* target(const EntityStyle& s, bool& paperspace);
  std::string begin_entity(std::string& out, const std::string& type, const EntityStyle& s, bool paperspace,
                           const char* subclass);
  std::string enc(const std::string& utf8) const;
  bool handles() const { return version_ != DxfVersion::R12 || r12_handles_; }
  bool r12() const { return version_ == DxfVersion::R12; }

  DxfVersion version_;
  bool r12_handles_ = false;
  std::string codepage_ = "ANSI_1252";
  std::uint64_t handle_seed_ = 0x100;
  std::vector<std::pair<std::string, std::vector<std::pair<int, std::string>>>> header_;
  std::vector<std::string> layers_;  // written LAYER entries
  std::vector<std::string> linetypes_;
  std::vector<std::string> styles_;
  std::vector<Layout> layouts_;
  std::vector<BlockDef> blocks_;
  int open_block_ = -1;
  std::string model_body_;  // ENTITIES section content
};

}  // namespace velkora::dxf
