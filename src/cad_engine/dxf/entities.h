#pragma once
// The entity model of a DXF drawing: one record per entity with the attributes every entity has,
// plus a typed payload per entity kind. Records are plain values (no Qt, no back-pointers into the
// document), so geometry code can copy and transform them freely; names (layer, linetype, style,
// block) stay as text and are resolved against the document's tables by whoever needs them.
//
// Angles are stored as the file holds them: degrees for entity rotations and arc angles, radians
// for ellipse parameters. Points are in the entity's own coordinate system (OCS) unless the field's
// comment says otherwise; `extrusion` gives that system.
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velkora::dxf {

struct Entity;

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Entity kinds with a typed payload. Every other type name reads as `Unknown` and keeps its
// stored type text, so statistics can still count it.
enum class EntityKind : std::uint8_t {
  Unknown,
  Line,
  Point,
  Circle,
  Arc,
  Ellipse,
  LwPolyline,
  Polyline,
  Spline,
  Solid,
  Trace,
  Face3d,
  Text,
  Attrib,
  Attdef,
  MText,
  Insert,
  Hatch,
  Dimension,
  ArcDimension,
  Leader,
  MLeader,  // both MULTILEADER and MLEADER
  MLine,
  Viewport,
  XLine,
  Ray,
  Image,
  Wipeout,
};

// The kind for a stored type name ("LINE" -> Line); `Unknown` for anything else.
EntityKind entity_kind_from_type(std::string_view type_name);

// Colour index values with a meaning of their own.
inline constexpr int kColorByBlock = 0;
inline constexpr int kColorByLayer = 256;

// ---- payloads ---------------------------------------------------------------------------------

struct LineData {
  Vec3 start;  // WCS
  Vec3 end;    // WCS
  double thickness = 0.0;
};

struct PointData {
  Vec3 location;  // WCS
  double thickness = 0.0;
  double x_axis_angle = 0.0;  // degrees
};

struct CircleData {
  Vec3 center;  // OCS
  double radius = 0.0;
  double thickness = 0.0;
};

struct ArcData {
  Vec3 center;  // OCS
  double radius = 0.0;
  double start_angle = 0.0;  // degrees, counter-clockwise about the extrusion
  double end_angle = 0.0;    // degrees
  double thickness = 0.0;
};

struct EllipseData {
  Vec3 center;      // WCS
  Vec3 major_axis;  // WCS, relative to the centre
  double ratio = 1.0;                       // minor / major
  double start_param = 0.0;                 // radians
  double end_param = 6.283185307179586;     // radians
};

struct LwVertex {
  double x = 0.0;
  double y = 0.0;
  double start_width = 0.0;
  double end_width = 0.0;
  double bulge = 0.0;
};

struct LwPolylineData {
  std::vector<LwVertex> vertices;  // OCS
  int flags = 0;                   // 1 closed, 128 plinegen
  double elevation = 0.0;
  double const_width = 0.0;
  double thickness = 0.0;
  bool closed() const { return (flags & 1) != 0; }
  // True when any bulge is not exactly zero.
  bool has_arc() const;
};

// A VERTEX of a POLYLINE (the vertex entity's own layer and colour are not kept).
struct PolylineVertex {
  Vec3 location;  // OCS for 2D polylines, WCS for 3D polylines and meshes
  double start_width = 0.0;
  double end_width = 0.0;
  double bulge = 0.0;
  double tangent_direction = 0.0;
  int flags = 0;                     // 1 extra (curve fit), 8 spline frame..., 16 spline ctrl, 32 3D,
                                     // 64 mesh vertex, 128 polyface face record
  std::array<int, 4> face_indices{};  // groups 71..74 of a polyface face record (1-based, sign = edge
                                      // visibility; 0 = unused)
  std::string handle;
};

struct PolylineData {
  std::vector<PolylineVertex> vertices;  // in stored order, face records of a polyface included
  int flags = 0;  // 1 closed, 2 curve fit, 4 spline fit, 8 3D, 16 3D mesh, 32 mesh closed in N,
                  // 64 polyface mesh, 128 linetype generation
  double elevation = 0.0;  // z of group 10 for 2D polylines
  double default_start_width = 0.0;
  double default_end_width = 0.0;
  int m_count = 0;  // 71: mesh M vertex count / polyface vertex count
  int n_count = 0;  // 72: mesh N vertex count / polyface face count
  int m_density = 0;
  int n_density = 0;
  int smooth_type = 0;  // 75
  double thickness = 0.0;
  std::string seqend_handle;
  bool closed() const { return (flags & 1) != 0; }
  bool is_3d() const { return (flags & 8) != 0; }
  bool is_mesh() const { return (flags & 16) != 0; }
  bool is_polyface() const { return (flags & 64) != 0; }
  bool is_2d() const { return (flags & (8 | 16 | 64)) == 0; }
};

struct SplineData {
  int flags = 0;   // 1 closed, 2 periodic, 4 rational, 8 planar, 16 linear
  int degree = 3;
  std::vector<double> knots;
  std::vector<double> weights;  // empty when all are 1
  std::vector<Vec3> control_points;  // WCS
  std::vector<Vec3> fit_points;      // WCS
  std::optional<Vec3> start_tangent;
  std::optional<Vec3> end_tangent;
  double knot_tolerance = 1e-10;
  double control_tolerance = 1e-10;
  double fit_tolerance = 1e-10;
  bool closed() const { return (flags & 1) != 0; }
  bool rational() const { return (flags & 4) != 0; }
};

// SOLID, TRACE and 3DFACE. SOLID and TRACE corners are OCS, 3DFACE corners WCS.
struct CornersData {
  std::array<Vec3, 4> corners{};
  int corner_count = 0;   // corners stored in the file (the fourth is often absent)
  int invisible_edges = 0;  // 3DFACE group 70
  double thickness = 0.0;
};

// TEXT, ATTRIB and ATTDEF.
struct TextData {
  std::string text;
  Vec3 insert;       // OCS, group 10
  Vec3 align_point;  // OCS, group 11
  bool has_align_point = false;
  double height = 0.0;
  double rotation = 0.0;      // degrees
  double width_factor = 1.0;  // 41
  double oblique = 0.0;       // degrees
  std::string style = "STANDARD";
  int generation_flags = 0;  // 2 mirrored in X, 4 mirrored in Y
  int halign = 0;            // 72
  int valign = 0;            // 73 (TEXT) or 74 (ATTRIB/ATTDEF)
  double thickness = 0.0;
  // ATTRIB / ATTDEF only.
  std::string tag;
  std::string prompt;  // ATTDEF
  int attribute_flags = 0;  // 1 invisible, 2 constant, 4 verify, 8 preset
  int field_length = 0;
  bool invisible() const { return (attribute_flags & 1) != 0; }
};

struct MTextColumns {
  int type = 0;  // 0 none, 1 static, 2 dynamic
  int count = 0;
  bool flow_reversed = false;
  bool auto_height = false;
  double width = 0.0;
  double gutter = 0.0;
  std::vector<double> heights;
};

struct MTextData {
  std::string text;  // the group-3 chunks followed by group 1, with the inline codes still in it
  Vec3 insert;       // WCS
  double char_height = 0.0;      // 40
  double reference_width = 0.0;  // 41
  double defined_height = 0.0;   // 46
  int attachment = 1;            // 71: 1 top left ... 9 bottom right
  int flow_direction = 1;        // 72
  std::string style = "STANDARD";
  std::optional<Vec3> x_direction;  // WCS, group 11
  double rotation = 0.0;            // degrees, group 50 (used when no x direction)
  int line_spacing_style = 1;
  double line_spacing_factor = 1.0;
  int background_flags = 0;  // 90
  int background_color = 0;  // 63
  std::optional<std::int32_t> background_true_color;  // 421
  double background_scale = 1.5;  // 45
  MTextColumns columns;
};

struct InsertData {
  std::string block_name;
  Vec3 insert;  // OCS
  Vec3 scale{1.0, 1.0, 1.0};
  double rotation = 0.0;  // degrees
  int column_count = 1;
  int row_count = 1;
  double column_spacing = 0.0;
  double row_spacing = 0.0;
  // Attached ATTRIB entities (kind Attrib, payload TextData), in stored order.
  std::vector<Entity> attribs;
  std::string seqend_handle;
  // Number of placements of a multiple insert, at least 1.
  int cell_count() const;
};

// ---- HATCH ------------------------------------------------------------------------------------

struct HatchPolylineVertex {
  double x = 0.0;
  double y = 0.0;
  double bulge = 0.0;
};

struct HatchLineEdge {
  Vec2 start;
  Vec2 end;
};

struct HatchArcEdge {
  Vec2 center;
  double radius = 0.0;
  double start_angle = 0.0;  // degrees
  double end_angle = 0.0;    // degrees
  bool ccw = true;  // when false, the angles are stored mirrored (clockwise arc)
};

struct HatchEllipseEdge {
  Vec2 center;
  Vec2 major_axis;  // relative to the centre
  double ratio = 1.0;
  double start_angle = 0.0;  // degrees
  double end_angle = 360.0;  // degrees
  bool ccw = true;
};

struct HatchSplineEdge {
  int degree = 3;
  bool rational = false;
  bool periodic = false;
  std::vector<double> knots;
  std::vector<Vec2> control_points;
  std::vector<double> weights;  // empty when not rational
  std::vector<Vec2> fit_points;
  std::optional<Vec2> start_tangent;
  std::optional<Vec2> end_tangent;
};

enum class HatchEdgeType : std::uint8_t { Line = 1, Arc = 2, Ellipse = 3, Spline = 4 };

struct HatchEdge {
  HatchEdgeType type = HatchEdgeType::Line;
  std::variant<HatchLineEdge, HatchArcEdge, HatchEllipseEdge, HatchSplineEdge> data;
};

struct HatchBoundaryPath {
  int flags = 0;  // 1 external, 2 polyline, 4 derived, 8 textbox, 16 outermost
  bool is_polyline() const { return (flags & 2) != 0; }
  // Polyline paths.
  bool has_bulge = false;
  bool closed = true;
  std::vector<HatchPolylineVertex> vertices;  // OCS
  // Edge paths.
  std::vector<HatchEdge> edges;  // OCS
  std::vector<std::string> source_handles;  // associated boundary objects (330)
};

struct HatchPatternLine {
  double angle = 0.0;  // degrees
  Vec2 base;
  Vec2 offset;
  std::vector<double> dashes;
};

struct HatchData {
  std::string pattern_name;
  bool solid_fill = false;  // 70
  bool associative = false;  // 71
  double elevation = 0.0;  // z of group 10
  int hatch_style = 0;  // 75
  int pattern_type = 1;  // 76
  double pattern_angle = 0.0;  // 52
  double pattern_scale = 1.0;  // 41
  bool pattern_double = false;  // 77
  std::vector<HatchPatternLine> pattern_lines;
  std::vector<HatchBoundaryPath> paths;
  std::vector<Vec2> seeds;
  bool gradient = false;  // 450
  std::string gradient_name;  // 470
};

// ---- annotations ------------------------------------------------------------------------------

// DIMENSION and ARC_DIMENSION. The geometry is drawn by the anonymous block `block_name`.
struct DimensionData {
  std::string block_name;  // 2
  std::string style = "STANDARD";  // 3
  std::string text;  // 1 ("" = measured value, "<>" = measured value in place)
  Vec3 defpoint;       // 10, WCS
  Vec3 text_midpoint;  // 11, OCS
  Vec3 insert;         // 12, OCS: placement of the geometry block (usually 0,0,0)
  bool has_insert = false;
  // Definition points 13..17 (WCS); meaning depends on the dimension type.
  std::array<Vec3, 5> defpoints{};
  int defpoints_present = 0;  // bit i set when group 13+i was stored
  int dim_type = 0;  // 70; low 3 bits the kind, 32 block referenced by this dimension only
  int attachment = 0;  // 71
  double measurement = 0.0;  // 42
  bool has_measurement = false;
  double rotation = 0.0;  // 50, degrees (linear dimensions)
  double oblique = 0.0;  // 52
  double text_rotation = 0.0;  // 53
  double horizontal_direction = 0.0;  // 51
  double leader_length = 0.0;  // 40
  // ARC_DIMENSION only.
  double arc_start_angle = 0.0;  // 40 in AcDbArcDimension
  double arc_end_angle = 0.0;    // 41
  bool arc_partial = false;      // 70 in AcDbArcDimension
  bool arc_has_leader = false;   // 71
  std::optional<Vec3> defpoint_n(int code) const;  // 13..17 when stored
};

struct LeaderData {
  std::string style = "STANDARD";  // 3
  std::vector<Vec3> vertices;  // WCS
  bool arrowhead = true;  // 71
  int path_type = 0;  // 72: 0 straight, 1 spline
  int creation = 3;  // 73
  bool hookline_direction = false;  // 74
  bool has_hookline = false;  // 75
  double text_height = 0.0;  // 40
  double text_width = 0.0;  // 41
  int color = 256;  // 77 (override used with creation flags)
  std::string annotation_handle;  // 340
  Vec3 horizontal_direction{1.0, 0.0, 0.0};  // 211
  Vec3 block_offset;  // 212
  Vec3 annotation_offset;  // 213
};

// One leader line of a multileader: a polyline from the arrow to the leader's landing.
struct MLeaderLine {
  std::vector<Vec3> vertices;  // WCS
  int index = 0;  // 91
  int color = -1;
};

// One leader of a multileader: its lines and the landing (dogleg) point.
struct MLeaderLeader {
  std::optional<Vec3> last_leader_point;  // 10
  std::optional<Vec3> dogleg_vector;      // 11
  double dogleg_length = 0.0;             // 40
  int index = 0;                          // 90
  std::vector<MLeaderLine> lines;
};

// The context data block of a multileader (between "CONTEXT_DATA{" and its "}").
struct MLeaderContext {
  double scale = 1.0;  // 40
  Vec3 content_base;   // 10
  double text_height = 0.0;  // 41
  double arrow_size = 0.0;   // 140
  double landing_gap = 0.0;  // 145
  bool has_mtext = false;   // 290
  std::string text;         // 304
  Vec3 text_normal{0.0, 0.0, 1.0};  // 11
  Vec3 text_location;               // 12
  Vec3 text_direction{1.0, 0.0, 0.0};  // 13
  double text_rotation = 0.0;  // 42, radians
  double text_width = 0.0;     // 43
  double text_defined_height = 0.0;  // 44
  double text_line_spacing = 1.0;    // 45
  int text_attachment = 1;  // 171
  int text_color = -1;      // 90 (raw colour value)
  std::string text_style_handle;  // 340
  bool has_block = false;  // 296
  std::string block_record_handle;  // 341
  Vec3 block_normal{0.0, 0.0, 1.0};  // 14
  Vec3 block_position;               // 15
  Vec3 block_scale{1.0, 1.0, 1.0};   // 16
  double block_rotation = 0.0;  // 46, radians
  int block_color = -1;  // 93
  Vec3 plane_origin;                // 110
  Vec3 plane_x_axis{1.0, 0.0, 0.0};  // 111
  Vec3 plane_y_axis{0.0, 1.0, 0.0};  // 112
  std::vector<MLeaderLeader> leaders;
};

struct MLeaderData {
  MLeaderContext context;
  std::string style_handle;  // 340
  int leader_type = 1;  // 170: 0 invisible, 1 straight, 2 spline
  int leader_color = -1;  // 91 (raw colour value)
  std::string leader_linetype_handle;  // 341
  bool landing_enabled = true;  // 290
  bool dogleg_enabled = true;  // 291
  double dogleg_length = 0.0;  // 41
  std::string arrow_head_handle;  // 342
  double arrow_size = 0.0;  // 42
  int content_type = 2;  // 172: 0 none, 1 block, 2 mtext
  std::string text_style_handle;  // 343
  std::string block_record_handle;  // 344
  int text_color = -1;  // 92
  int block_color = -1;  // 93
  Vec3 block_scale{1.0, 1.0, 1.0};  // 10 after the context
  double block_rotation = 0.0;  // 43
};

struct MLineVertex {
  Vec3 location;   // 11, WCS
  Vec3 direction;  // 12
  Vec3 miter;      // 13
  // Per style element: the parameters along the miter (41) and the fill parameters (42).
  std::vector<std::vector<double>> element_params;
  std::vector<std::vector<double>> fill_params;
};

struct MLineData {
  std::string style_name = "STANDARD";  // 2
  std::string style_handle;  // 340
  double scale = 1.0;  // 40
  int justification = 0;  // 70: 0 top, 1 zero, 2 bottom
  int flags = 0;  // 71: 1 has vertices, 2 closed, 4 suppress start caps, 8 suppress end caps
  int style_element_count = 0;  // 73
  Vec3 start;  // 10
  std::vector<MLineVertex> vertices;
  bool closed() const { return (flags & 2) != 0; }
};

struct ViewportData {
  Vec3 center;  // 10, paper space
  double width = 0.0;
  double height = 0.0;
  int status = 0;  // 68
  int id = 0;      // 69
  Vec2 view_center;  // 12
  Vec3 view_target;  // 17
  Vec3 view_direction{0.0, 0.0, 1.0};  // 16
  double view_height = 0.0;  // 45
  double twist = 0.0;  // 51
  int flags = 0;  // 90
};

// XLINE and RAY.
struct XLineData {
  Vec3 start;      // WCS
  Vec3 direction;  // WCS, unit
};

// IMAGE and WIPEOUT.
struct ImageData {
  Vec3 insert;    // 10
  Vec3 u_vector;  // 11: one pixel along the image's x
  Vec3 v_vector;  // 12: one pixel along the image's y
  Vec2 size;      // 13: pixels
  std::string image_def_handle;  // 340
  int display_flags = 0;  // 70
  bool clipping = false;  // 280
  int clip_type = 1;  // 71: 1 rectangle, 2 polygon
  std::vector<Vec2> clip_vertices;  // 14, pixel coordinates
};

// A payload kept on the heap: large payloads of less common kinds live behind one, so that the
// entity record stays small for the many LINE and INSERT entities of a plan. Copies are deep.
template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T v) : p_(std::make_unique<T>(std::move(v))) {}  // NOLINT: implicit, so `data = T{...}` works
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }

 private:
  std::unique_ptr<T> p_;  // never null except after a move
};

// Payloads stored through a Box.
template <class T>
inline constexpr bool kBoxedPayload =
    std::is_same_v<T, TextData> || std::is_same_v<T, MTextData> || std::is_same_v<T, HatchData> ||
    std::is_same_v<T, DimensionData> || std::is_same_v<T, LeaderData> || std::is_same_v<T, MLeaderData> ||
    std::is_same_v<T, SplineData> || std::is_same_v<T, InsertData> || std::is_same_v<T, PolylineData> ||
    std::is_same_v<T, CornersData> || std::is_same_v<T, MLineData> || std::is_same_v<T, ViewportData> ||
    std::is_same_v<T, ImageData>;

using EntityData = std::variant<std::monostate, LineData, PointData, CircleData, ArcData, EllipseData,
                                LwPolylineData, Box<PolylineData>, Box<SplineData>, Box<CornersData>,
                                Box<TextData>, Box<MTextData>, Box<InsertData>, Box<HatchData>,
                                Box<DimensionData>, Box<LeaderData>, Box<MLeaderData>, Box<MLineData>,
                                Box<ViewportData>, XLineData, Box<ImageData>>;

// ---- the entity -------------------------------------------------------------------------------

struct Entity {
  // (Field order keeps the record free of padding: a large plan holds a million of them.)
  std::string type;    // DXF type name as stored ("LINE", "ACAD_PROXY_ENTITY", ...)
  std::string handle;  // hex text; the reader gives every entity a unique one
  std::string owner;   // 330 handle of the owning block record, "" when not stored
  std::string layer = "0";
  std::string linetype;  // "" when not stored (= BYLAYER)
  Vec3 extrusion{0.0, 0.0, 1.0};  // 210
  double linetype_scale = 1.0;  // 48
  std::optional<std::int32_t> true_color;  // 420: 0x00RRGGBB
  std::optional<std::int32_t> transparency_raw;  // 440 as stored
  int color = kColorByLayer;  // 62: 0 BYBLOCK, 256 BYLAYER, negative = layer off (in tables)
  int lineweight = -1;          // 370 (-1 BYLAYER)
  EntityKind kind = EntityKind::Unknown;
  bool invisible = false;       // 60
  bool paperspace = false;      // 67
  EntityData data;

  // Typed access to the payload (boxed or not); null when the entity holds another one.
  template <class T>
  const T* as() const {
    if constexpr (kBoxedPayload<T>) {
      const auto* b = std::get_if<Box<T>>(&data);
      return b ? b->get() : nullptr;
    } else {
      return std::get_if<T>(&data);
    }
  }
  template <class T>
  T* as() {
    if constexpr (kBoxedPayload<T>) {
      auto* b = std::get_if<Box<T>>(&data);
      return b ? b->get() : nullptr;
    } else {
      return std::get_if<T>(&data);
    }
  }
  // Replaces the payload by a default one of type T and returns it.
  template <class T>
  T& emplace() {
    if constexpr (kBoxedPayload<T>) {
      return *data.template emplace<Box<T>>();
    } else {
      return data.template emplace<T>();
    }
  }

  // Transparency as a fraction (0 opaque, 1 fully transparent) when the entity stores its own;
  // empty for BYLAYER, BYBLOCK or no value.
  std::optional<double> transparency() const;
  // RGB components 0..255 of the stored true colour, when one is stored.
  std::optional<std::array<int, 3>> true_color_rgb() const;
};

}  // namespace velkora::dxf
