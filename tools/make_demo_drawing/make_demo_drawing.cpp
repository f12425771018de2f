// make_demo_drawing OUT.dxf: the guided tour's demo drawing, a two-bedroom flat's electrical
// installation plan in millimetres (R2000, Turkish code page). The committed copy lives in
// assets/tutorial/velkora_demo.dxf; run this again after changing the plan and commit its output.
//
// What the tour relies on, and why the plan is laid out as it is:
// - Everything lies inside the sheet frame (-1000, -2000)..(13000, 10000), whose centre (6000,
//   4000) is therefore the load origin: normalized coordinates are world coordinates minus it.
// - Sockets are references of one block, DEMO_PRIZ; exactly one of them, in the first bedroom
//   beside its wall to the living room, has its symbol centre in the tour's symbol box
//   (1250..1850, 1850..2350 normalized, 7250..7850, 5850..6350 in world coordinates).
// - Socket circuits are loose lines on layer KABLO_2.5 in one colour (one cable bucket), lighting
//   circuits loose lines on KABLO_1.5; no other layer name holds either text.
// - Switches, lights and the distribution board are blocks of shapes of their own, so matching
//   the socket never takes them in.
// The same program always writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "dxf_writer/dxf_writer.h"
#include "platform/text_forms.h"

namespace {

using velkora::dxf::DxfVersion;
using velkora::dxf::DxfWriter;
using velkora::dxf::EntityStyle;
using velkora::dxf::InsertOptions;
using velkora::dxf::Vec3;

using Span = std::pair<double, double>;  // a stretch along a wall line: from, to
using Path = std::vector<std::pair<double, double>>;

// Exterior walls are 250 mm thick, interior walls 100 mm.
constexpr double kOuterX = 12000, kOuterY = 9000, kExt = 250;

Vec3 at(double x, double y) { return {x, y, 0.0}; }

// A wall line from `from` to `to` with `gaps` left open (door and window openings, and where
// another wall joins it), horizontal at y = `fixed` or vertical at x = `fixed`.
void broken_line(DxfWriter& w, bool horizontal, double fixed, double from, double to, std::vector<Span> gaps,
                 const EntityStyle& s) {
  double cur = from;
  for (const auto& [a, b] : gaps) {
    if (a > cur) {
      if (horizontal)
        w.line(at(cur, fixed), at(a, fixed), s);
      else
        w.line(at(fixed, cur), at(fixed, a), s);
    }
    cur = b;
  }
  if (to > cur) {
    if (horizontal)
      w.line(at(cur, fixed), at(to, fixed), s);
    else
      w.line(at(fixed, cur), at(fixed, to), s);
  }
}

// The two short lines that close a wall at each side of an opening.
void jambs(DxfWriter& w, bool horizontal, double face0, double face1, const std::vector<Span>& openings,
           const EntityStyle& s) {
  for (const auto& [a, b] : openings) {
    for (double v : {a, b}) {
      if (horizontal)
        w.line(at(v, face0), at(v, face1), s);
      else
        w.line(at(face0, v), at(face1, v), s);
    }
  }
}

std::vector<Span> joined(std::vector<Span> a, const std::vector<Span>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

void walls(DxfWriter& w) {
  const EntityStyle s = EntityStyle::on("DUVAR");
  // Openings in the exterior walls: windows, and the entrance door at the bottom.
  const std::vector<Span> bottom{{1200, 2700}, {4600, 5300}, {7000, 7900}, {9800, 11000}};
  const std::vector<Span> top{{1500, 4500}, {8600, 10600}};
  const std::vector<Span> left{{5600, 7600}};
  const std::vector<Span> right{{1400, 3000}, {5800, 7200}};
  broken_line(w, true, 0, 0, kOuterX, bottom, s);
  broken_line(w, true, kExt, kExt, kOuterX - kExt, joined(bottom, {{3900, 4000}, {5900, 6000}, {8900, 9000}}), s);
  jambs(w, true, 0, kExt, bottom, s);
  broken_line(w, true, kOuterY, 0, kOuterX, top, s);
  broken_line(w, true, kOuterY - kExt, kExt, kOuterX - kExt, joined(top, {{7300, 7400}}), s);
  jambs(w, true, kOuterY - kExt, kOuterY, top, s);
  broken_line(w, false, 0, 0, kOuterY, left, s);
  broken_line(w, false, kExt, kExt, kOuterY - kExt, joined(left, {{4400, 4500}}), s);
  jambs(w, false, 0, kExt, left, s);
  broken_line(w, false, kOuterX, 0, kOuterY, right, s);
  broken_line(w, false, kOuterX - kExt, kExt, kOuterY - kExt, joined(right, {{4400, 4500}}), s);
  jambs(w, false, kOuterX - kExt, kOuterX, right, s);

  // The corridor wall between the day and night halves, with three doors.
  const std::vector<Span> corridor_doors{{2000, 2900}, {6150, 6950}, {7700, 8500}};
  broken_line(w, true, 4400, kExt, kOuterX - kExt, joined(corridor_doors, {{3900, 4000}, {5900, 6000}, {8900, 9000}}), s);
  broken_line(w, true, 4500, kExt, kOuterX - kExt, joined(corridor_doors, {{7300, 7400}}), s);
  jambs(w, true, 4400, 4500, corridor_doors, s);
  // Living room | first bedroom.
  broken_line(w, false, 7300, 4500, kOuterY - kExt, {}, s);
  broken_line(w, false, 7400, 4500, kOuterY - kExt, {}, s);
  // Kitchen | bathroom, bathroom | hall (bathroom door), hall | second bedroom (its door).
  broken_line(w, false, 3900, kExt, 4400, {}, s);
  broken_line(w, false, 4000, kExt, 4400, {}, s);
  const std::vector<Span> bath_door{{3000, 3800}};
  broken_line(w, false, 5900, kExt, 4400, bath_door, s);
  broken_line(w, false, 6000, kExt, 4400, bath_door, s);
  jambs(w, false, 5900, 6000, bath_door, s);
  broken_line(w, false, 8900, kExt, 4400, bath_door, s);
  broken_line(w, false, 9000, kExt, 4400, bath_door, s);
  jambs(w, false, 8900, 9000, bath_door, s);
}

// A door: its leaf drawn open at `leaf_deg` from the hinge and the quarter arc it sweeps.
void door(DxfWriter& w, double hx, double hy, double width, double arc_from, double arc_to, double leaf_deg) {
  const EntityStyle s = EntityStyle::on("KAPI");
  const double a = leaf_deg * std::numbers::pi / 180.0;
  w.line(at(hx, hy), at(hx + width * std::cos(a), hy + width * std::sin(a)), s);
  w.arc(at(hx, hy), width, arc_from, arc_to, s);
}

void doors(DxfWriter& w) {
  door(w, 7000, kExt, 900, 0, 90, 90);     // entrance, into the hall
  door(w, 2000, 4400, 900, 270, 360, 270); // kitchen
  door(w, 6150, 4500, 800, 0, 90, 90);     // living room
  door(w, 8500, 4500, 800, 90, 180, 90);   // first bedroom
  door(w, 5900, 3800, 800, 180, 270, 180); // bathroom
  door(w, 9000, 3800, 800, 270, 360, 0);   // second bedroom
}

// Two glass lines across each window opening of the exterior walls.
void windows(DxfWriter& w) {
  const EntityStyle s = EntityStyle::on("PENCERE");
  const auto across_h = [&](double y0, double a, double b) {
    w.line(at(a, y0 + 100), at(b, y0 + 100), s);
    w.line(at(a, y0 + 150), at(b, y0 + 150), s);
  };
  const auto across_v = [&](double x0, double a, double b) {
    w.line(at(x0 + 100, a), at(x0 + 100, b), s);
    w.line(at(x0 + 150, a), at(x0 + 150, b), s);
  };
  across_h(0, 1200, 2700);
  across_h(0, 4600, 5300);
  across_h(0, 9800, 11000);
  across_h(kOuterY - kExt, 1500, 4500);
  across_h(kOuterY - kExt, 8600, 10600);
  across_v(0, 5600, 7600);
  across_v(kOuterX - kExt, 1400, 3000);
  across_v(kOuterX - kExt, 5800, 7200);
}

// The symbols, drawn about their insertion point on layer 0 in the colour of the reference.
void define_blocks(DxfWriter& w) {
  const EntityStyle byblock = EntityStyle::on("0", 0);
  // Socket: a half circle on its flat side with the earth lead; the flat side goes on the wall.
  w.begin_block("DEMO_PRIZ");
  w.arc(at(0, 0), 100, 0, 180, byblock);
  w.line(at(-100, 0), at(100, 0), byblock);
  w.line(at(0, 100), at(0, 160), byblock);
  w.end_block();

  // Switch: a small circle with its lever.
  w.begin_block("DEMO_ANAHTAR");
  w.circle(at(0, 0), 60, byblock);
  w.line(at(42, 42), at(170, 170), byblock);
  w.line(at(170, 170), at(210, 130), byblock);
  w.end_block();

  // Ceiling light: a circle crossed out.
  w.begin_block("DEMO_AYDINLATMA");
  w.circle(at(0, 0), 150, byblock);
  w.line(at(-106, -106), at(106, 106), byblock);
  w.line(at(-106, 106), at(106, -106), byblock);
  w.end_block();

  // Distribution board: a flat box with a diagonal, its back on the wall.
  w.begin_block("DEMO_PANO");
  w.lwpolyline({{-300, 0}, {300, 0}, {300, 150}, {-300, 150}}, true, byblock);
  w.line(at(-300, 0), at(300, 150), byblock);
  w.end_block();
}

void put(DxfWriter& w, const char* block, const char* layer, double x, double y, double rotation) {
  InsertOptions o;
  o.rotation = rotation;
  w.insert(block, at(x, y), o, EntityStyle::on(layer));
}

// Rotation 0 stands a socket on a floor-side wall below it, 90 on a wall to its right, 180 on a
// wall above it, 270 on a wall to its left.
void fittings(DxfWriter& w) {
  const struct { double x, y, rot; } sockets[] = {
      {1200, 8740, 180}, {4800, 8740, 180}, {260, 6500, 270}, {7290, 7800, 90},  // living room
      {7410, 6100, 270}, {9500, 8740, 180}, {11740, 6500, 90},                  // first bedroom
      {11740, 2000, 90}, {9700, 4390, 180},                                     // second bedroom
      {1000, 4390, 180}, {2500, 4390, 180}, {3890, 2000, 90},                   // kitchen
      {5000, 4390, 180},                                                        // bathroom
      {8890, 1500, 90},                                                         // hall
  };
  for (const auto& s : sockets) put(w, "DEMO_PRIZ", "PRIZ", s.x, s.y, s.rot);

  const struct { double x, y; } switches[] = {
      {7100, 4700}, {8650, 4700}, {9150, 2850}, {6150, 2850}, {3050, 4250}, {8050, 400},
  };
  for (const auto& s : switches) put(w, "DEMO_ANAHTAR", "ANAHTAR", s.x, s.y, 0);

  const struct { double x, y; } lights[] = {
      {3775, 6625}, {9575, 6625}, {10375, 2325}, {2075, 2325}, {4950, 2325}, {7450, 2325},
  };
  for (const auto& l : lights) put(w, "DEMO_AYDINLATMA", "AYDINLATMA", l.x, l.y, 0);

  put(w, "DEMO_PANO", "PANO", 6000, 1200, 270);
}

// A cable run drawn as single lines from point to point.
void run(DxfWriter& w, const char* layer, const Path& p) {
  const EntityStyle s = EntityStyle::on(layer);
  for (std::size_t i = 1; i < p.size(); ++i) w.line(at(p[i - 1].first, p[i - 1].second), at(p[i].first, p[i].second), s);
}

void cables(DxfWriter& w) {
  // Lighting first: the tour picks the first lines of this layer one by one.
  const char* light = "KABLO_1.5";
  run(w, light, {{6150, 1400}, {7450, 1400}, {7450, 2325}});            // hall light
  run(w, light, {{7450, 2325}, {4950, 2325}, {2075, 2325}});            // bathroom, kitchen
  run(w, light, {{7450, 2325}, {7450, 5000}, {3775, 5000}, {3775, 6625}});  // living room
  run(w, light, {{7450, 5000}, {9575, 5000}, {9575, 6625}});            // first bedroom
  run(w, light, {{7450, 1800}, {10375, 1800}, {10375, 2325}});          // second bedroom

  // Socket circuits from the board.
  const char* power = "KABLO_2.5";
  run(w, power, {{6150, 1300}, {6300, 1300}, {6300, 4250}, {6300, 4650}, {400, 4650}, {400, 6500}, {400, 8600},
                 {1200, 8600}, {4800, 8600}, {7150, 8600}, {7150, 7800}});  // living room
  run(w, power, {{6300, 4250}, {1000, 4250}});                               // bathroom and kitchen wall
  run(w, power, {{3750, 4250}, {3750, 2000}});                               // kitchen side wall
  run(w, power, {{6150, 1100}, {6450, 1100}, {6450, 4600}, {7550, 4600}, {7550, 6100}, {7550, 8600}, {9500, 8600},
                 {11600, 8600}, {11600, 6500}});                             // first bedroom
  run(w, power, {{6150, 1000}, {8750, 1000}, {8750, 1500}});                 // hall
  run(w, power, {{8750, 1000}, {11600, 1000}, {11600, 2000}, {11600, 4250}, {9700, 4250}});  // second bedroom
}

std::string area_text(double w_mm, double h_mm) {
  return velkora::platform::format_tr(w_mm * h_mm / 1e6, 2) + " m\xC2\xB2";
}

// Code points of a UTF-8 text.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A text centred on (x, y) by its estimated width (the shipped sans face advances about 0.94 of
// the text height per letter), written left-aligned so that every reader places it alike.
void centred_text(DxfWriter& w, double x, double y, double height, const std::string& text) {
  const double half = 0.47 * height * static_cast<double>(code_points(text));
  w.text(at(x - half, y), height, text, EntityStyle::on("YAZI"));
}

void room_labels(DxfWriter& w) {
  const struct { double x, y, w, h; const char* name; } rooms[] = {
      {3775, 5800, 7050, 4250, "SALON"},
      {9575, 5800, 4350, 4250, "YATAK ODASI"},
      {10375, 1300, 2750, 4150, "\xC3\x87OCUK ODASI"},
      {2075, 1300, 3650, 4150, "MUTFAK"},
      {4950, 1300, 1900, 4150, "BANYO"},
      {7450, 3200, 2900, 4150, "HOL"},
  };
  for (const auto& r : rooms) {
    centred_text(w, r.x, r.y, 220, r.name);
    centred_text(w, r.x, r.y - 330, 160, area_text(r.w, r.h));
  }
}

// The sheet frame and its title block in the lower margin.
void sheet(DxfWriter& w) {
  const EntityStyle frame = EntityStyle::on("PAFTA");
  w.lwpolyline({{-1000, -2000}, {13000, -2000}, {13000, 10000}, {-1000, 10000}}, true, frame);
  w.lwpolyline({{6500, -1900}, {12900, -1900}, {12900, -500}, {6500, -500}}, true, frame);
  w.line(at(6500, -1200), at(12900, -1200), frame);
  const EntityStyle s = EntityStyle::on("YAZI");
  w.text(at(6700, -850), 220, "VELKORA \xC3\x96RNEK DA\xC4\xB0RE", s);
  w.text(at(6700, -1600), 160, "Elektrik tesisat plan\xC4\xB1 \xC2\xB7 Zemin kat \xC2\xB7 Birim: mm", s);
  w.text(at(-700, -900), 160, "KABLO_2.5: priz hatlar\xC4\xB1 (NYM 3x2,5 mm\xC2\xB2)", s);
  w.text(at(-700, -1300), 160, "KABLO_1.5: ayd\xC4\xB1nlatma hatlar\xC4\xB1 (NYM 3x1,5 mm\xC2\xB2)", s);
}

int usage() {
  std::fputs("usage: make_demo_drawing OUT.dxf\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') return usage();
  try {
    DxfWriter w(DxfVersion::R2000);
    w.set_codepage("ANSI_1254");
    w.set_insunits(4);  // millimetres
    w.add_layer("PAFTA", 7);
    w.add_layer("DUVAR", 8);
    w.add_layer("KAPI", 33);
    w.add_layer("PENCERE", 4);
    w.add_layer("YAZI", 7);
    w.add_layer("PRIZ", 1);
    w.add_layer("ANAHTAR", 3);
    w.add_layer("AYDINLATMA", 2);
    w.add_layer("PANO", 6);
    w.add_layer("KABLO_2.5", 30);
    w.add_layer("KABLO_1.5", 150);
    define_blocks(w);
    sheet(w);
    walls(w);
    doors(w);
    windows(w);
    room_labels(w);
    fittings(w);
    cables(w);
    w.save(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_drawing: %s\n", e.what());
    return 1;
  }
  return 0;
}
