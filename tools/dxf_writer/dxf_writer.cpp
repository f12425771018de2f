/*
 * Builds a DXF file in memory as group-code text and writes it out in one go. An entity method
 * picks the buffer its entity belongs in with target(), writes the shared tags with begin_entity()
 * and appends its own. Layers, linetypes and text styles are kept as ready table entries that
 * still lack their handles. text() wraps tables, blocks, layout objects and header around these
 * buffers, numbering from a copy of the handle seed, so it leaves the writer unchanged. Version
 * and codepage shape the tags at the moment they are written, so the codepage must be set before
 * content is added.
 */
#include "dxf_writer/dxf_writer.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "cad_engine/dxf/codepages.h"
#include "cad_engine/dxf/parse_context.h"
#include "platform/unicode.h"

namespace velkora::dxf {

namespace {

// Shortest text that reads back as the same double, with a point as decimal sign whatever the
// locale. 3 becomes "3.0", 0.1 stays "0.1", and 1e+20 is left alone because its exponent already
// marks it as real.
std::string num(double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // Whole numbers keep a decimal point, as DXF writers do for real-valued codes.
  if (s.find_first_of(".eE") == std::string::npos && s.find("inf") == std::string::npos &&
      s.find("nan") == std::string::npos) {
    s += ".0";
  }
  return s;
}

std::string inum(long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Writes one group: the code right-aligned in three columns on its own line, then the value on the
// next. Code 0 gives "  0", 70 gives " 70" and 100 needs no padding. The value goes in as it is,
// so non-ASCII text has to pass through enc() first and must hold no line break.
void tag(std::string& out, int code, std::string_view value) {
  std::string c = inum(code);
  if (c.size() < 3) out.append(3 - c.size(), ' ');
  out += c;
  out += '\n';
  out += value;
  out += '\n';
}
void tag(std::string& out, int code, double v) { tag(out, code, num(v)); }
void tag_i(std::string& out, int code, long long v) { tag(out, code, inum(v)); }
// The coordinates go to base, base + 10 and base + 20, so base 10 writes 10, 20, 30 and base 210
// writes 210, 220, 230. With z false the third group is left out, as the 2D hatch edges need.
void tag_pt(std::string& out, int base, const Vec3& p, bool z = true) {
  tag(out, base, p.x);
  tag(out, base + 10, p.y);
  if (z) tag(out, base + 20, p.z);
}

// Turns a transparency fraction into the value of group 440, whose low byte is opacity, so the
// fraction is inverted. 0 gives 0x020000FF, 1 gives 0x02000000, and 0.5 gives lround(127.5) = 128,
// hence 0x02000080. Input outside 0..1 is clamped.
std::int32_t transparency_raw(double fraction) {
  const double f = std::clamp(fraction, 0.0, 1.0);
  const int alpha = static_cast<int>(std::lround((1.0 - f) * 255.0));
  return static_cast<std::int32_t>(0x02000000 | alpha);
}

}  // namespace

DxfWriter::DxfWriter(DxfVersion version) : version_(version) {}

// enc() reads the codepage when a name or text is added, while the header gets the value held when
// text() runs. Changing it between the two would leave earlier strings in a different encoding
// from the one the header declares.
void DxfWriter::set_codepage(std::string cp) { codepage_ = std::move(cp); }
void DxfWriter::set_insunits(int code) { set_header("$INSUNITS", {{70, inum(code)}}); }
// A name that is already present has its values replaced in place, so a variable appears once and
// keeps the position of its first setting. The values are written without going through enc().
void DxfWriter::set_header(std::string name, std::vector<std::pair<int, std::string>> values) {
  for (auto& h : header_) {
    if (h.first == name) {
      h.second = std::move(values);
      return;
    }
  }
  header_.emplace_back(std::move(name), std::move(values));
}
void DxfWriter::set_r12_handles(bool on) { r12_handles_ = on; }

// Returns an empty string when handles are off, and callers then leave out group 5. The decision
// is made per call, so entities already written keep what they were given if the setting changes
// later.
std::string DxfWriter::next_handle() { return handles() ? handle_text(handle_seed_++) : std::string(); }

// Converts UTF-8 to what the file version stores. R2007 takes UTF-8 unchanged; the other versions
// get bytes of the declared codepage, and a character the codepage lacks becomes a \U+XXXX escape.
// Pure ASCII returns early, without opening a converter.
std::string DxfWriter::enc(const std::string& utf8) const {
  if (version_ == DxfVersion::R2007) return utf8;
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) return utf8;
  const CodePage page = codepage_from_dwgcodepage(codepage_);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(std::string(page.icu_name).c_str(), &err);
  if (U_SUCCESS(err)) {
    err = U_ZERO_ERROR;
    // With its default callback ICU would put in a substitute character and report success.
    // Stopping with an error instead is what lets the loop below notice the character and write
    // the escape.
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  }
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the string is shortened to the bytes that are left, so the
    // reads below stay inside the string.
    if (i + len > utf8.size()) len = utf8.size() - i;
    if (len == 1) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Takes the payload bits of the lead byte, then six bits from each following byte. The bytes
    // C3 A9 give 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    bool done = false;
    // One UChar holds 16 bits, so code points from 0x10000 up skip the converter and go straight
    // to the escape. The same happens to every non-ASCII character when the converter could not be
    // opened and cnv is null.
    if (cnv && cp < 0x10000) {
      UChar u = static_cast<UChar>(cp);
      char buf[8];
      err = U_ZERO_ERROR;
      ucnv_reset(cnv);
      const int32_t n = ucnv_fromUChars(cnv, buf, sizeof buf, &u, 1, &err);
      if (U_SUCCESS(err) && n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        done = true;
      }
    }
    // Upper-case hex padded to at least four digits: 0xE9 becomes \U+00E9, while 0x1F600 keeps its
    // five digits as \U+1F600.
    if (!done) {
      char hex[8];
      auto r = std::to_chars(hex, hex + sizeof hex, static_cast<unsigned>(cp), 16);
      std::string h(hex, r.ptr);
      for (char& ch : h) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      while (h.size() < 4) h = "0" + h;
      out += "\\U+" + h;
    }
    i += len;
  }
  if (cnv) ucnv_close(cnv);
  return out;
}

// Stores the entry without its type and handle, which text() puts in front when it writes the
// LAYER table. A layer that is off is marked by a negative colour: colour 3 is written as -3. The
// true colour is left out for R12.
void DxfWriter::add_layer(std::string name, int color, std::string linetype, std::optional<std::int32_t> true_color,
                          bool off) {
  std::string e;
  tag(e, 2, enc(name));
  tag_i(e, 70, 0);
  tag_i(e, 62, off ? -std::abs(color) : color);
  if (true_color && !r12()) tag_i(e, 420, *true_color);
  tag(e, 6, enc(linetype));
  layers_.push_back(std::move(e));
}

// Positive pattern values are dashes and negative ones gaps, so the total length sums absolute
// values: {0.5, -0.25} gives 0.75. The count in group 73 comes from the same vector as the 49
// groups and must keep matching them.
void DxfWriter::add_linetype(std::string name, std::string description, std::vector<double> pattern) {
  std::string e;
  tag(e, 2, enc(name));
  tag_i(e, 70, 0);
  tag(e, 3, enc(description));
  tag_i(e, 72, 65);
  tag_i(e, 73, static_cast<long long>(pattern.size()));
  double total = 0.0;
  for (double d : pattern) total += std::fabs(d);
  tag(e, 40, total);
  for (double d : pattern) {
    tag(e, 49, d);
    if (!r12()) tag_i(e, 74, 0);
  }
  linetypes_.push_back(std::move(e));
}

void DxfWriter::add_text_style(std::string name, std::string font_file, std::string bigfont) {
  std::string e;
  tag(e, 2, enc(name));
  tag_i(e, 70, 0);
  tag(e, 40, 0.0);
  tag(e, 41, 1.0);
  tag(e, 50, 0.0);
  tag_i(e, 71, 0);
  tag(e, 42, 2.5);
  tag(e, 3, enc(font_file));
  tag(e, 4, enc(bigfont));
  styles_.push_back(std::move(e));
}

// The first layout gets the block name *Paper_Space, the second *Paper_Space0, the third
// *Paper_Space1. Order therefore matters: target() treats the first one as the active paper space.
// Both handles are reserved here, so that a block made later for this layout can share its record
// handle.
void DxfWriter::add_layout(std::string name) {
  Layout l;
  l.name = std::move(name);
  const std::size_t n = layouts_.size();
  l.block_name = n == 0 ? "*Paper_Space" : "*Paper_Space" + inum(static_cast<long long>(n - 1));
  l.record_handle = next_handle();
  l.layout_handle = next_handle();
  layouts_.push_back(std::move(l));
}

// Opens a block that receives all following entities until end_block(). Blocks cannot nest, so a
// second begin throws std::logic_error. The record handle has to exist from the start, because
// entities in the block name it as their owner. A name starting with '*' gets flag bit 1, the mark
// of an anonymous block.
void DxfWriter::begin_block(std::string name, Vec3 base, int flags) {
  if (open_block_ >= 0) throw std::logic_error("DxfWriter: block " + blocks_[static_cast<std::size_t>(open_block_)].name + " still open");
  BlockDef b;
  if (!name.empty() && name.front() == '*') flags |= 1;
  b.name = std::move(name);
  b.base = base;
  b.flags = flags;
  b.record_handle = next_handle();
  b.handle = next_handle();
  b.end_handle = next_handle();
  blocks_.push_back(std::move(b));
  open_block_ = static_cast<int>(blocks_.size()) - 1;
}

// The block's text is already in blocks_, so closing it only makes later entities go elsewhere.
void DxfWriter::end_block() { open_block_ = -1; }

// Chooses the buffer for an entity: an open block first, then model space for an empty layout
// name, then the named layout, which is created on first use. The pointer may lead into blocks_,
// so it holds only until another block is added. Entity methods call this once and add no block
// while they write.
std::string* DxfWriter::target(const EntityStyle& s, bool& paperspace) {
  paperspace = false;
  if (open_block_ >= 0) return &blocks_[static_cast<std::size_t>(open_block_)].body;
  if (s.layout.empty()) return &model_body_;
  // The first layout name ever used becomes the active paper space. If entities go to "A" and then
  // "B" in a version other than R12, those of "A" land in ENTITIES with group 67 and those of "B"
  // in the block *Paper_Space0.
  if (layouts_.empty()) add_layout(s.layout);
  for (std::size_t i = 0; i < layouts_.size(); ++i) {
    if (layouts_[i].name != s.layout) continue;
    if (i == 0 || r12()) {
      paperspace = true;
      return &model_body_;  // the active paper space lives in ENTITIES with group 67
    }
    // Other paper layouts keep their entities in their own block.
    for (auto& b : blocks_) {
      if (b.name == layouts_[i].block_name) return &b.body;
    }
    BlockDef b;
    b.name = layouts_[i].block_name;
    // The block takes over the layout's record handle instead of a new one. text() writes the
    // record from the layout and skips blocks that bear a layout's name, so the two must agree.
    b.record_handle = layouts_[i].record_handle;
    b.handle = next_handle();
    b.end_handle = next_handle();
    blocks_.push_back(std::move(b));
    return &blocks_.back().body;
  }
  add_layout(s.layout);
  // The name is in layouts_ now, so the second pass finds it and the recursion goes one level
  // deep.
  return target(s, paperspace);
}

// Writes the tags shared by entities, in the order readers expect: type, handle, owner, layer and
// looks, then the subclass marker that the entity's own groups follow. Returns the handle, or an
// empty string if there is none. A handle given in the style is used as it stands and does not
// advance the seed, so the caller must keep it unique.
std::string DxfWriter::begin_entity(std::string& out, const std::string& type, const EntityStyle& s, bool paperspace,
                                    const char* subclass) {
  tag(out, 0, type);
  std::string h;
  if (s.handle) h = *s.handle;
  else h = next_handle();
  if (!h.empty()) tag(out, 5, h);
  if (!r12()) {
    std::string owner = "1";
    if (open_block_ >= 0) owner = blocks_[static_cast<std::size_t>(open_block_)].record_handle;
    tag(out, 330, owner);
    tag(out, 100, "AcDbEntity");
  }
  if (paperspace) tag_i(out, 67, 1);
  tag(out, 8, enc(s.layer));
  if (!s.linetype.empty()) tag(out, 6, enc(s.linetype));
  // 256 means BYLAYER, which is what a reader assumes when group 62 is absent.
  if (s.color != 256) tag_i(out, 62, s.color);
  if (!r12()) {
    if (s.true_color) tag_i(out, 420, *s.true_color);
    if (s.transparency) tag_i(out, 440, transparency_raw(*s.transparency));
    if (subclass) tag(out, 100, subclass);
  }
  return h;
}

std::string DxfWriter::line(Vec3 a, Vec3 b, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "LINE", s, ps, "AcDbLine");
  tag_pt(out, 10, a);
  tag_pt(out, 11, b);
  return h;
}

std::string DxfWriter::point(Vec3 p, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "POINT", s, ps, "AcDbPoint");
  tag_pt(out, 10, p);
  return h;
}

static void write_extrusion(std::string& out, const EntityStyle& s) {
  if (s.extrusion) tag_pt(out, 210, *s.extrusion);
}

std::string DxfWriter::circle(Vec3 c, double r, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "CIRCLE", s, ps, "AcDbCircle");
  tag_pt(out, 10, c);
  tag(out, 40, r);
  write_extrusion(out, s);
  return h;
}

std::string DxfWriter::arc(Vec3 c, double r, double a0, double a1, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "ARC", s, ps, "AcDbCircle");
  tag_pt(out, 10, c);
  tag(out, 40, r);
  write_extrusion(out, s);
  // An arc is a circle with an added part: centre and radius belong to AcDbCircle, the two angles
  // to AcDbArc. The marker has to stand between them.
  if (!r12()) tag(out, 100, "AcDbArc");
  tag(out, 50, a0);
  tag(out, 51, a1);
  return h;
}

std::string DxfWriter::ellipse(Vec3 c, Vec3 major, double ratio, double p0, double p1, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "ELLIPSE", s, ps, "AcDbEllipse");
  tag_pt(out, 10, c);
  tag_pt(out, 11, major);
  write_extrusion(out, s);
  tag(out, 40, ratio);
  tag(out, 41, p0);
  tag(out, 42, p1);
  return h;
}

// R12 has no LWPOLYLINE, so there the same outline becomes a POLYLINE followed by one VERTEX per
// point and a closing SEQEND. The returned handle is that of the polyline itself in both forms.
std::string DxfWriter::lwpolyline(const std::vector<LwVertex>& v, bool closed, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  if (r12()) {
    std::string h = begin_entity(out, "POLYLINE", s, ps, nullptr);
    tag_i(out, 66, 1);
    tag_pt(out, 10, {});
    tag_i(out, 70, closed ? 1 : 0);
    for (const auto& p : v) {
      EntityStyle vs = s;
      // The vertex copies the polyline's layer and looks but not a handle the caller fixed, which
      // would otherwise appear on several entities. The SEQEND below drops it for the same reason.
      vs.handle.reset();
      begin_entity(out, "VERTEX", vs, ps, nullptr);
      tag_pt(out, 10, {p.x, p.y, 0.0});
      if (p.bulge != 0.0) tag(out, 42, p.bulge);
    }
    EntityStyle es = s;
    es.handle.reset();
    begin_entity(out, "SEQEND", es, ps, nullptr);
    return h;
  }
  std::string h = begin_entity(out, "LWPOLYLINE", s, ps, "AcDbPolyline");
  tag_i(out, 90, static_cast<long long>(v.size()));
  tag_i(out, 70, closed ? 1 : 0);
  for (const auto& p : v) {
    tag(out, 10, p.x);
    tag(out, 20, p.y);
    // The two widths are written as a pair as soon as one of them is set, so a taper from 0 to 2
    // still carries its zero start.
    if (p.start_width != 0.0 || p.end_width != 0.0) {
      tag(out, 40, p.start_width);
      tag(out, 41, p.end_width);
    }
    if (p.bulge != 0.0) tag(out, 42, p.bulge);
  }
  write_extrusion(out, s);
  return h;
}

std::string DxfWriter::polyline3d(const std::vector<Vec3>& v, bool closed, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "POLYLINE", s, ps, "AcDb3dPolyline");
  tag_i(out, 66, 1);
  tag_pt(out, 10, {});
  // Bit 8 marks a 3D polyline and bit 1 a closed one, so a closed one gets 9. The vertices carry
  // 32 to match.
  tag_i(out, 70, 8 | (closed ? 1 : 0));
  for (const auto& p : v) {
    EntityStyle vs = s;
    vs.handle.reset();
    begin_entity(out, "VERTEX", vs, ps, r12() ? nullptr : "AcDbVertex");
    if (!r12()) tag(out, 100, "AcDb3dPolylineVertex");
    tag_pt(out, 10, p);
    tag_i(out, 70, 32);
  }
  EntityStyle es = s;
  es.handle.reset();
  begin_entity(out, "SEQEND", es, ps, nullptr);
  return h;
}

std::string DxfWriter::spline(const SplineData& d, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "SPLINE", s, ps, "AcDbSpline");
  int flags = d.flags;
  // Weights make the spline rational, so bit 4 is set here even if the caller left it out of the
  // flags. The groups 72 to 74 then announce the list lengths ahead of the lists.
  if (!d.weights.empty()) flags |= 4;
  tag_i(out, 70, flags);
  tag_i(out, 71, d.degree);
  tag_i(out, 72, static_cast<long long>(d.knots.size()));
  tag_i(out, 73, static_cast<long long>(d.control_points.size()));
  tag_i(out, 74, static_cast<long long>(d.fit_points.size()));
  if (d.start_tangent) tag_pt(out, 12, *d.start_tangent);
  if (d.end_tangent) tag_pt(out, 13, *d.end_tangent);
  for (double k : d.knots) tag(out, 40, k);
  for (double w : d.weights) tag(out, 41, w);
  for (const auto& p : d.control_points) tag_pt(out, 10, p);
  for (const auto& p : d.fit_points) tag_pt(out, 11, p);
  return h;
}

std::string DxfWriter::solid(const std::vector<Vec3>& corners, const EntityStyle& s, const std::string& type) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, type, s, ps, type == "3DFACE" ? "AcDbFace" : "AcDbTrace");
  // Corner i uses base code 10 + i, so the fourth goes to 13, 23, 33. Corners past the fourth are
  // ignored, and a shorter list writes only the groups it has.
  for (std::size_t i = 0; i < corners.size() && i < 4; ++i) tag_pt(out, 10 + static_cast<int>(i), corners[i]);
  return h;
}

std::string DxfWriter::text(Vec3 insert, double height, const std::string& txt, const EntityStyle& s,
                            const TextOptions& o) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "TEXT", s, ps, "AcDbText");
  tag_pt(out, 10, insert);
  tag(out, 40, height);
  tag(out, 1, enc(txt));
  if (o.rotation != 0.0) tag(out, 50, o.rotation);
  if (o.width_factor != 1.0) tag(out, 41, o.width_factor);
  tag(out, 7, enc(o.style));
  if (o.halign) tag_i(out, 72, o.halign);
  if (o.align_point) tag_pt(out, 11, *o.align_point);
  // TEXT carries its subclass marker twice, and the vertical alignment belongs after the second
  // one.
  if (!r12()) tag(out, 100, "AcDbText");
  if (o.valign) tag_i(out, 73, o.valign);
  return h;
}

std::string DxfWriter::attdef(Vec3 insert, double height, const std::string& tg, const std::string& dflt,
                              const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "ATTDEF", s, ps, "AcDbText");
  tag_pt(out, 10, insert);
  tag(out, 40, height);
  tag(out, 1, enc(dflt));
  if (!r12()) tag(out, 100, "AcDbAttributeDefinition");
  tag(out, 3, enc(tg));
  tag(out, 2, enc(tg));
  tag_i(out, 70, 0);
  return h;
}

std::string DxfWriter::mtext(Vec3 insert, double height, const std::string& txt, double width, const EntityStyle& s,
                             int attachment) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "MTEXT", s, ps, "AcDbMText");
  tag_pt(out, 10, insert);
  tag(out, 40, height);
  tag(out, 41, width);
  tag_i(out, 71, attachment);
  tag_i(out, 72, 1);
  // Long text goes in 250-byte chunks of group 3 ahead of the last piece in group 1.
  const std::string e = enc(txt);
  std::size_t i = 0;
  // The text is encoded before it is cut, so the limit counts the bytes that reach the file.
  // Exactly 250 bytes do not enter the loop and go whole into group 1, which is written even for
  // an empty text.
  while (e.size() - i > 250) {
    const std::size_t n = platform::utf8_cut_bytes(std::string_view(e).substr(i), 250);  // keep UTF-8 whole
    tag(out, 3, e.substr(i, n));
    i += n;
  }
  tag(out, 1, e.substr(i));
  tag(out, 7, "STANDARD");
  return h;
}

// Writes a block reference, or a grid of them when there is more than one row or column. Scales of
// 1 and a rotation of 0 are left out, being what a reader assumes. With attributes, group 66
// announces the ATTRIB entities that follow directly, and a SEQEND ends them.
std::string DxfWriter::insert(const std::string& block, Vec3 at, const InsertOptions& o, const EntityStyle& s,
                              const std::vector<AttribSpec>& attribs) {
  bool ps;
  std::string& out = *target(s, ps);
  const bool minsert = o.rows > 1 || o.columns > 1;
  std::string h = begin_entity(out, "INSERT", s, ps, minsert ? "AcDbMInsertBlock" : "AcDbBlockReference");
  if (!attribs.empty()) tag_i(out, 66, 1);
  tag(out, 2, enc(block));
  tag_pt(out, 10, at);
  if (o.scale.x != 1.0) tag(out, 41, o.scale.x);
  if (o.scale.y != 1.0) tag(out, 42, o.scale.y);
  if (o.scale.z != 1.0) tag(out, 43, o.scale.z);
  if (o.rotation != 0.0) tag(out, 50, o.rotation);
  if (minsert) {
    tag_i(out, 70, o.columns);
    tag_i(out, 71, o.rows);
    tag(out, 44, o.column_spacing);
    tag(out, 45, o.row_spacing);
  }
  write_extrusion(out, s);
  if (!attribs.empty()) {
    for (const auto& a : attribs) {
      // An attribute uses its own style for layer and handle but goes into the buffer of its
      // INSERT, with the same paper space mark. It has to follow its INSERT there, because that
      // order is what ties the two together.
      begin_entity(out, "ATTRIB", a.style, ps, "AcDbText");
      tag_pt(out, 10, a.insert);
      tag(out, 40, a.height);
      tag(out, 1, enc(a.text));
      if (!r12()) tag(out, 100, "AcDbAttribute");
      tag(out, 2, enc(a.tag));
      tag_i(out, 70, 0);
    }
    EntityStyle es = s;
    es.handle.reset();
    begin_entity(out, "SEQEND", es, ps, nullptr);
  }
  return h;
}

std::string DxfWriter::hatch(const std::vector<HatchBoundaryPath>& paths, const EntityStyle& s,
                             const std::string& pattern) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "HATCH", s, ps, "AcDbHatch");
  tag_pt(out, 10, {});
  tag_pt(out, 210, s.extrusion.value_or(Vec3{0.0, 0.0, 1.0}));
  tag(out, 2, pattern);
  const bool solid = pattern == "SOLID";
  tag_i(out, 70, solid ? 1 : 0);
  tag_i(out, 71, 0);
  tag_i(out, 91, static_cast<long long>(paths.size()));
  for (const auto& p : paths) {
    tag_i(out, 92, p.flags);
    if (p.is_polyline()) {
      bool bulge = false;
      // Bulges are written for all vertices of a path or for none: one curved segment sets group
      // 72 to 1, and then straight vertices also write their 0. In the edge branch below, group 72
      // holds the edge type instead.
      for (const auto& v : p.vertices) bulge = bulge || v.bulge != 0.0;
      tag_i(out, 72, bulge ? 1 : 0);
      tag_i(out, 73, p.closed ? 1 : 0);
      tag_i(out, 93, static_cast<long long>(p.vertices.size()));
      for (const auto& v : p.vertices) {
        tag(out, 10, v.x);
        tag(out, 20, v.y);
        if (bulge) tag(out, 42, v.bulge);
      }
    } else {
      tag_i(out, 93, static_cast<long long>(p.edges.size()));
      for (const auto& e : p.edges) {
        // The type number and the variant alternative are stored separately. They must agree,
        // since the number tells the reader which groups follow while the groups come from the
        // alternative.
        tag_i(out, 72, static_cast<int>(e.type));
        if (const auto* l = std::get_if<HatchLineEdge>(&e.data)) {
          tag_pt(out, 10, {l->start.x, l->start.y, 0}, false);
          tag_pt(out, 11, {l->end.x, l->end.y, 0}, false);
        } else if (const auto* a = std::get_if<HatchArcEdge>(&e.data)) {
          tag_pt(out, 10, {a->center.x, a->center.y, 0}, false);
          tag(out, 40, a->radius);
          tag(out, 50, a->start_angle);
          tag(out, 51, a->end_angle);
          tag_i(out, 73, a->ccw ? 1 : 0);
        } else if (const auto* el = std::get_if<HatchEllipseEdge>(&e.data)) {
          tag_pt(out, 10, {el->center.x, el->center.y, 0}, false);
          tag_pt(out, 11, {el->major_axis.x, el->major_axis.y, 0}, false);
          tag(out, 40, el->ratio);
          tag(out, 50, el->start_angle);
          tag(out, 51, el->end_angle);
          tag_i(out, 73, el->ccw ? 1 : 0);
        } else if (const auto* sp = std::get_if<HatchSplineEdge>(&e.data)) {
          tag_i(out, 94, sp->degree);
          tag_i(out, 73, sp->rational ? 1 : 0);
          tag_i(out, 74, sp->periodic ? 1 : 0);
          tag_i(out, 95, static_cast<long long>(sp->knots.size()));
          tag_i(out, 96, static_cast<long long>(sp->control_points.size()));
          for (double k : sp->knots) tag(out, 40, k);
          for (std::size_t i = 0; i < sp->control_points.size(); ++i) {
            tag_pt(out, 10, {sp->control_points[i].x, sp->control_points[i].y, 0}, false);
            // Rational edges put each weight right after its control point. A weight list shorter
            // than the points leaves the rest without group 42.
            if (sp->rational && i < sp->weights.size()) tag(out, 42, sp->weights[i]);
          }
        }
      }
    }
    tag_i(out, 97, 0);
  }
  tag_i(out, 75, 0);
  tag_i(out, 76, 1);
  if (!solid) {
    // A simple 45-degree line pattern so that pattern hatches carry their definition.
    tag(out, 52, 0.0);
    tag(out, 41, 1.0);
    tag_i(out, 77, 0);
    tag_i(out, 78, 1);
    tag(out, 53, 45.0);
    tag(out, 43, 0.0);
    tag(out, 44, 0.0);
    // The offset between neighbouring lines, at right angles to their 45 degrees. Its length is
    // 0.088388 × √2, about 0.125 drawing units. The zero in group 79 below means no dash items, so
    // the lines are continuous.
    tag(out, 45, -0.088388);
    tag(out, 46, 0.088388);
    tag_i(out, 79, 0);
  }
  tag_i(out, 98, 0);
  return h;
}

std::string DxfWriter::dimension(const std::string& block, const DimensionData& d, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "DIMENSION", s, ps, "AcDbDimension");
  tag(out, 2, enc(block));
  tag_pt(out, 10, d.defpoint);
  tag_pt(out, 11, d.text_midpoint);
  if (d.has_insert) tag_pt(out, 12, d.insert);
  tag_i(out, 70, d.dim_type);
  if (!d.text.empty()) tag(out, 1, enc(d.text));
  tag(out, 3, enc(d.style));
  if (!r12()) tag(out, 100, "AcDbAlignedDimension");
  for (int i = 0; i < 5; ++i) {
    // Bit i of the mask stands for the point in groups 13 + i, 23 + i and 33 + i. A mask of 5
    // writes the points at 13 and 15 and leaves out the one at 14.
    if (d.defpoints_present & (1 << i)) tag_pt(out, 13 + i, d.defpoints[static_cast<std::size_t>(i)]);
  }
  if (d.rotation != 0.0) tag(out, 50, d.rotation);
  // The low three bits hold the kind of dimension and the higher ones are flags. Type 32 has kind
  // 0, rotated linear, and gets the extra marker; type 33 has kind 1 and does not.
  if (!r12() && (d.dim_type & 7) == 0) tag(out, 100, "AcDbRotatedDimension");
  return h;
}

std::string DxfWriter::leader(const std::vector<Vec3>& v, const EntityStyle& s, bool arrowhead) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "LEADER", s, ps, "AcDbLeader");
  tag(out, 3, "STANDARD");
  tag_i(out, 71, arrowhead ? 1 : 0);
  tag_i(out, 72, 0);
  tag_i(out, 73, 3);
  tag_i(out, 76, static_cast<long long>(v.size()));
  for (const auto& p : v) tag_pt(out, 10, p);
  return h;
}

std::string DxfWriter::mline(const std::vector<Vec3>& v, double scale, bool closed, const EntityStyle& s) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h = begin_entity(out, "MLINE", s, ps, "AcDbMline");
  tag(out, 2, "STANDARD");
  tag(out, 40, scale);
  tag_i(out, 70, 1);
  tag_i(out, 71, 1 | (closed ? 2 : 0));
  tag_i(out, 72, static_cast<long long>(v.size()));
  tag_i(out, 73, 2);
  tag_pt(out, 10, v.empty() ? Vec3{} : v.front());
  tag_pt(out, 210, {0, 0, 1});
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Direction of the segment that leaves the vertex (the closing one for the last vertex).
    const Vec3& a = v[i];
    const Vec3& b = (i + 1 < v.size()) ? v[i + 1] : (closed ? v.front() : (i > 0 ? v[i] : v[i]));
    Vec3 dir{b.x - a.x, b.y - a.y, 0.0};
    // The last vertex of an open line has no segment leaving it, so it repeats the direction of
    // the one that arrives.
    if (i + 1 == v.size() && !closed && i > 0) dir = {v[i].x - v[i - 1].x, v[i].y - v[i - 1].y, 0.0};
    const double len = std::hypot(dir.x, dir.y);
    // Scales the direction to length 1. Coinciding vertices, or a single one, have no direction
    // and fall back to the x axis, which also avoids a division by zero.
    if (len > 0) dir = {dir.x / len, dir.y / len, 0.0};
    else dir = {1.0, 0.0, 0.0};
    tag_pt(out, 11, a);
    tag_pt(out, 12, dir);
    // The second vector is the direction turned 90 degrees to the left: (1, 0) gives (0, 1). The
    // two offsets below are measured along it, so a scale of 20 puts the lines at 10 and -10.
    tag_pt(out, 13, {-dir.y, dir.x, 0.0});
    for (double off : {0.5, -0.5}) {
      tag_i(out, 74, 2);
      tag(out, 41, off * scale);
      tag(out, 41, 0.0);
      tag_i(out, 75, 0);
    }
  }
  return h;
}

// Writes an entity from tags the caller supplies, with values taken as they are and not passed
// through enc(). With raw_only just the type precedes them: no handle, owner or layer is added,
// and the returned handle is empty. The style still decides which buffer it goes to.
std::string DxfWriter::raw_entity(const std::string& type, const std::vector<std::pair<int, std::string>>& tags,
                                  const EntityStyle& s, bool raw_only) {
  bool ps;
  std::string& out = *target(s, ps);
  std::string h;
  if (raw_only) tag(out, 0, type);
  else h = begin_entity(out, type, s, ps, nullptr);
  for (const auto& [c, v] : tags) tag(out, c, v);
  return h;
}

// Assembles the complete file. Table and object handles are drawn from a local copy of the seed,
// so repeated calls on an unchanged writer return the same text and entities added later do not
// collide with numbers saved in the writer.
std::string DxfWriter::text() const {
  std::uint64_t seed = handle_seed_;
  auto h = [&]() { return handles() ? handle_text(seed++) : std::string(); };
  std::string out;
  const char* acadver = version_ == DxfVersion::R12 ? "AC1009" : version_ == DxfVersion::R2000 ? "AC1015" : "AC1021";

  // Table and object handles come after the entity handles, so $HANDSEED is known only at the end.
  std::string tables, blocks, objects;
  // Wraps stored entries as one table. Each entry gets its type, handle and markers here, followed
  // by the text prepared when it was added, and names the table's handle as its owner.
  auto table = [&](const char* name, const std::vector<std::string>& entries, const char* entry_type,
                   const char* subclass) {
    const std::string th = h();
    tag(tables, 0, "TABLE");
    tag(tables, 2, name);
    if (!th.empty()) tag(tables, 5, th);
    if (!r12()) {
      tag(tables, 330, "0");
      tag(tables, 100, "AcDbSymbolTable");
    }
    tag_i(tables, 70, static_cast<long long>(entries.size()));
    for (const auto& e : entries) {
      tag(tables, 0, entry_type);
      const std::string eh = h();
      if (!eh.empty()) tag(tables, 5, eh);
      if (!r12()) {
        tag(tables, 330, th);
        tag(tables, 100, "AcDbSymbolTableRecord");
        tag(tables, 100, subclass);
      }
      tables += e;
    }
    tag(tables, 0, "ENDTAB");
  };

  // An empty second argument leaves out the description and pattern groups. BYBLOCK and BYLAYER
  // therefore pass a single space, to be written as full linetypes with no dashes.
  auto simple = [&](const std::string& name, const std::string& lt) {
    std::string e;
    tag(e, 2, name);
    tag_i(e, 70, 0);
    if (!lt.empty()) {
      tag(e, 3, lt);
      tag_i(e, 72, 65);
      tag_i(e, 73, 0);
      tag(e, 40, 0.0);
    }
    return e;
  };
  std::vector<std::string> ltypes;
  if (!r12()) {
    ltypes.push_back(simple("BYBLOCK", " "));
    ltypes.push_back(simple("BYLAYER", " "));
  }
  ltypes.push_back(simple("CONTINUOUS", "Solid line"));
  for (const auto& l : linetypes_) ltypes.push_back(l);
  std::vector<std::string> layers;
  {
    std::string zero;
    tag(zero, 2, "0");
    tag_i(zero, 70, 0);
    tag_i(zero, 62, 7);
    tag(zero, 6, "CONTINUOUS");
    // Layer 0 comes from here because the BLOCK and ENDBLK entities below refer to it, whatever
    // layers were added.
    layers.push_back(zero);
  }
  for (const auto& l : layers_) layers.push_back(l);
  std::vector<std::string> styles;
  {
    std::string st;
    tag(st, 2, "STANDARD");
    tag_i(st, 70, 0);
    tag(st, 40, 0.0);
    tag(st, 41, 1.0);
    tag(st, 50, 0.0);
    tag_i(st, 71, 0);
    tag(st, 42, 2.5);
    tag(st, 3, "txt");
    tag(st, 4, "");
    styles.push_back(st);
  }
  for (const auto& s : styles_) styles.push_back(s);

  table("LTYPE", ltypes, "LTYPE", "AcDbLinetypeTableRecord");
  table("LAYER", layers, "LAYER", "AcDbLayerTableRecord");
  table("STYLE", styles, "STYLE", "AcDbTextStyleTableRecord");

  // Paper layouts: at least one.
  std::vector<Layout> layouts = layouts_;
  // Without a layout of its own the file gets a default one. It exists only in the local copy, so
  // a later add_layout() on the writer still creates the first layout.
  if (layouts.empty()) {
    Layout l;
    l.name = "Layout1";
    l.block_name = "*Paper_Space";
    l.record_handle = h();
    l.layout_handle = h();
    layouts.push_back(l);
  }
  // Must stay the same as the owner that begin_entity() writes for entities outside a block. This
  // handle and the "C" of the root dictionary are fixed, so the numbered handles must not produce
  // either.
  const std::string model_record = "1";
  if (!r12()) {
    std::vector<std::string> records;
    auto record = [&](const std::string& name, const std::string& layout_handle) {
      std::string e;
      tag(e, 2, name);
      if (!layout_handle.empty()) tag(e, 340, layout_handle);
      return e;
    };
    // Block records carry their own fixed handles, so they are written by hand here.
    const std::string th = h();
    tag(tables, 0, "TABLE");
    tag(tables, 2, "BLOCK_RECORD");
    tag(tables, 5, th);
    tag(tables, 330, "0");
    tag(tables, 100, "AcDbSymbolTable");
    auto write_record = [&](const std::string& handle, const std::string& name, const std::string& lh) {
      tag(tables, 0, "BLOCK_RECORD");
      tag(tables, 5, handle);
      tag(tables, 330, th);
      tag(tables, 100, "AcDbSymbolTableRecord");
      tag(tables, 100, "AcDbBlockTableRecord");
      tables += record(name, lh);
    };
    // Drawn before it is needed because the link goes both ways: the block record names its layout
    // in group 340, and the LAYOUT object names the record in its last group 330.
    const std::string model_layout = h();
    write_record(model_record, "*Model_Space", model_layout);
    for (const auto& l : layouts) write_record(l.record_handle, l.block_name, l.layout_handle);
    for (const auto& b : blocks_) {
      bool is_layout = false;
      // Blocks made by target() for further layouts already have their record from the line above.
      // A second one would repeat the same handle.
      for (const auto& l : layouts) is_layout = is_layout || l.block_name == b.name;
      if (!is_layout) write_record(b.record_handle, b.name, "");
    }
    tag(tables, 0, "ENDTAB");

    // OBJECTS: the root dictionary, the layout dictionary and one LAYOUT per layout.
    const std::string root = "C", layout_dict = h();
    tag(objects, 0, "DICTIONARY");
    tag(objects, 5, root);
    tag(objects, 330, "0");
    tag(objects, 100, "AcDbDictionary");
    tag(objects, 3, "ACAD_LAYOUT");
    tag(objects, 350, layout_dict);
    tag(objects, 0, "DICTIONARY");
    tag(objects, 5, layout_dict);
    tag(objects, 330, root);
    tag(objects, 100, "AcDbDictionary");
    tag(objects, 3, "Model");
    tag(objects, 350, model_layout);
    for (const auto& l : layouts) {
      tag(objects, 3, enc(l.name));
      tag(objects, 350, l.layout_handle);
    }
    auto layout_obj = [&](const std::string& handle, const std::string& name, int tab, const std::string& rec) {
      tag(objects, 0, "LAYOUT");
      tag(objects, 5, handle);
      tag(objects, 330, layout_dict);
      tag(objects, 100, "AcDbPlotSettings");
      tag(objects, 1, "");
      tag(objects, 100, "AcDbLayout");
      tag(objects, 1, enc(name));
      tag_i(objects, 70, 1);
      tag_i(objects, 71, tab);
      tag(objects, 330, rec);
    };
    layout_obj(model_layout, "Model", 0, model_record);
    // Model is tab 0, and the paper layouts follow from 1 in the order they were added.
    int tab = 1;
    for (const auto& l : layouts) layout_obj(l.layout_handle, l.name, tab++, l.record_handle);
  }

  // BLOCKS
  auto block = [&](const std::string& name, Vec3 base, int flags, const std::string& bh, const std::string& eh,
                   const std::string& rec, const std::string& body) {
    // The begin and end entities have separate handles but share the block record as owner. The
    // entities of the block stand between them exactly as they were collected.
    tag(blocks, 0, "BLOCK");
    if (!bh.empty()) tag(blocks, 5, bh);
    if (!r12()) {
      tag(blocks, 330, rec);
      tag(blocks, 100, "AcDbEntity");
    }
    tag(blocks, 8, "0");
    if (!r12()) tag(blocks, 100, "AcDbBlockBegin");
    tag(blocks, 2, enc(name));
    tag_i(blocks, 70, flags);
    tag_pt(blocks, 10, base);
    tag(blocks, 3, enc(name));
    tag(blocks, 1, "");
    blocks += body;
    tag(blocks, 0, "ENDBLK");
    if (!eh.empty()) tag(blocks, 5, eh);
    if (!r12()) {
      tag(blocks, 330, rec);
      tag(blocks, 100, "AcDbEntity");
    }
    tag(blocks, 8, "0");
    if (!r12()) tag(blocks, 100, "AcDbBlockEnd");
  };
  if (!r12()) {
    block("*Model_Space", {}, 0, h(), h(), model_record, "");
    for (const auto& l : layouts) {
      bool has_block = false;
      for (const auto& b : blocks_) has_block = has_block || b.name == l.block_name;
      // The active paper space has its entities in ENTITIES, and an unused layout has none, so
      // these get an empty block to go with their block record.
      if (!has_block) block(l.block_name, {}, 0, h(), h(), l.record_handle, "");
    }
  }
  for (const auto& b : blocks_) block(b.name, b.base, b.flags, b.handle, b.end_handle, b.record_handle, b.body);

  // HEADER last of all, now that the handle seed is known.
  std::string header;
  tag(header, 9, "$ACADVER");
  tag(header, 1, acadver);
  tag(header, 9, "$DWGCODEPAGE");
  tag(header, 3, codepage_);
  if (handles()) {
    if (r12()) {
      tag(header, 9, "$HANDLING");
      tag_i(header, 70, 1);
    }
    tag(header, 9, "$HANDSEED");
    // The seed is the next free handle, so every h() call has to come before this point. HEADER is
    // therefore built last, though it is the first section in the file.
    tag(header, 5, handle_text(seed));
  }
  for (const auto& [name, values] : header_) {
    tag(header, 9, name);
    for (const auto& [c, v] : values) tag(header, c, v);
  }

  auto section = [&](const char* name, const std::string& body) {
    tag(out, 0, "SECTION");
    tag(out, 2, name);
    out += body;
    tag(out, 0, "ENDSEC");
  };
  section("HEADER", header);
  section("TABLES", tables);
  section("BLOCKS", blocks);
  section("ENTITIES", model_body_);
  if (!r12()) section("OBJECTS", objects);
  tag(out, 0, "EOF");
  return out;
}

// Bytes of entity text collected so far, in model and paper space and in blocks. Tables, header
// and the block frames are not counted, so the saved file is larger.
std::size_t DxfWriter::content_size() const {
  std::size_t n = model_body_.size();
  for (const auto& b : blocks_) n += b.body.size();
  return n;
}

void DxfWriter::save(const std::filesystem::path& path) const {
  // The whole file is built before the target is opened, so an exception while building leaves an
  // existing file untouched. Opening it then discards the old content.
  const std::string data = text();
  // Binary mode keeps each line end a single byte on every platform, and the encoded text
  // unchanged.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  // A path that cannot be opened also ends here, because writing to an unopened stream leaves it
  // in a failed state. Missing folders are not created.
  if (!f) throw std::runtime_error("DXF yazılamadı: " + path.string());
}

}  // namespace velkora::dxf
