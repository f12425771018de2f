#include "takeoff_fixture.h"

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "cad_engine/drawing/dxf_worker.h"
#include "cad_engine/takeoff/cable_index.h"
#include "platform/paths.h"
#include "platform/text_forms.h"

namespace velkora::samples {

namespace {

using Json = nlohmann::ordered_json;
using reports::ExportGroupInput;

std::filesystem::path make_plan(const std::filesystem::path& dir) {
  const auto out = dir / "plan.dxf";
  const auto tool = platform::program_dir() / "make_plan";
  QProcess p;
  p.start(QString::fromStdString(tool.string()),
          {QStringLiteral("--mb"), QStringLiteral("0.1"), QStringLiteral("--seed"), QStringLiteral("7"),
           QString::fromStdString(out.string())});
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("make_plan çalışmadı: " + tool.string() + " " + p.readAllStandardError().toStdString());
  return out;
}

struct Rect {
  double x1, y1, x2, y2;
  bool holds(double x, double y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
};

struct Region {
  std::string name;
  Rect rect;
  int floor, apartment;
};

// One group with what the calculation needs of it beside the payload's fields.
struct Picked {
  ExportGroupInput group;
  double cx = 0, cy = 0;  // centre
  double metres = 0;      // cable groups
};

// The region a group falls in: its region index, else the first rectangle holding its centre,
// else "Genel" (-1).
int region_of(const Picked& p, const std::vector<Region>& regions) {
  if (p.group.region_idx.is_number_integer()) return p.group.region_idx.get<int>();
  for (std::size_t i = 0; i < regions.size(); ++i)
    if (regions[i].rect.holds(p.cx, p.cy)) return static_cast<int>(i);
  return -1;
}

Json calculation(const std::vector<Picked>& picked, const std::vector<Region>& regions) {
  std::map<int, std::vector<const Picked*>> by_region;
  for (const Picked& p : picked) by_region[region_of(p, regions)].push_back(&p);
  std::vector<int> order;
  for (const auto& [idx, members] : by_region) if (idx >= 0) order.push_back(idx), (void)members;
  if (by_region.count(-1)) order.push_back(-1);

  Json out_regions = Json::array();
  Json totals = Json::object();
  for (int idx : order) {
    const bool general = idx < 0;
    const Region* r = general ? nullptr : &regions[static_cast<std::size_t>(idx)];
    const int floor = general ? 1 : r->floor, apt = general ? 1 : r->apartment;
    Json items = Json::object();
    for (const Picked* p : by_region[idx]) {
      const std::string& name = *p->group.name;
      const std::string kind = p->group.kind.value_or("symbol");
      const bool cable = kind == "cable";
      if (!items.contains(name)) {
        items[name] = Json{{"kind", kind},
                           {"raw", cable ? Json(0.0) : Json(0)},
                           {"unit", cable ? "m" : kind == "exploded" ? "segment" : "adet"}};
      }
      Json& item = items[name];
      if (cable) item["raw"] = item["raw"].get<double>() + p->metres;
      else if (kind == "exploded") item["raw"] = item["raw"].get<std::int64_t>() + static_cast<std::int64_t>(p->group.seg_idx->size());
      else item["raw"] = item["raw"].get<std::int64_t>() + static_cast<std::int64_t>(p->group.handles->size());
    }
    for (auto& [name, item] : items.items()) {
      const bool cable = item["kind"] == "cable";
      item["floor"] = floor;
      item["apt"] = apt;
      if (cable) item["final"] = item["raw"].get<double>() * floor * apt;
      else item["final"] = item["raw"].get<std::int64_t>() * floor * apt;
      if (!totals.contains(name))
        totals[name] = Json{{"kind", item["kind"]}, {"unit", item["unit"]}, {"total", cable ? Json(0.0) : Json(0)}};
      Json& t = totals[name]["total"];
      if (cable) t = t.get<double>() + item["final"].get<double>();
      else t = t.get<std::int64_t>() + item["final"].get<std::int64_t>();
    }
    Json rec = Json::object();
    rec["region_idx"] = idx;
    rec["name"] = general ? "Genel" : r->name;
    rec["rect"] = general ? Json(nullptr) : Json::array({r->rect.x1, r->rect.y1, r->rect.x2, r->rect.y2});
    rec["floor_multiplier"] = floor;
    rec["apartment_multiplier"] = apt;
    rec["items"] = std::move(items);
    out_regions.push_back(std::move(rec));
  }
  return Json{{"regions", std::move(out_regions)}, {"totals", std::move(totals)}};
}

}  // namespace

reports::ExportSnapshot takeoff_fixture(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto plan = make_plan(dir);
  DxfLoadOptions opts;
  opts.print_summary = false;
  const DxfLoadResult scene = run_dxf_load(plan.string(), opts, {}).result;
  const auto& buf = scene.line_buf;
  const std::size_t segments = buf ? buf->size() / 7 : 0;
  if (segments == 0 || !scene.inserts || !scene.layers) throw std::runtime_error("örnek çizim boş: " + plan.string());

  // Two regions: the left and the right half of the drawing.
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  for (std::size_t i = 0; i < segments; ++i) {
    const double* s = buf->data() + i * 7;
    x1 = std::min({x1, s[0], s[2]}), x2 = std::max({x2, s[0], s[2]});
    y1 = std::min({y1, s[1], s[3]}), y2 = std::max({y2, s[1], s[3]});
  }
  const double mid = (x1 + x2) / 2;
  const std::vector<Region> regions = {{"Zemin kat", {x1, y1, mid, y2}, 1, 2}, {"Normal katlar", {mid, y1, x2, y2}, 4, 2}};

  std::vector<Picked> picked;
  // Symbol groups, picked floor by floor: each region's sockets and lights are a group of its own.
  const struct {
    const char* block;
    const char* name;
    QColor color;
  } symbols[] = {{"PRIZ", "Priz (topraklı)", QColor(220, 38, 38, 200)},
                 {"LAMBA", "Aydınlatma armatürü", QColor(234, 179, 8)},
                 {"ANAHTAR", "Anahtar & <komütatör>", QColor(0, 0, 0)}};
  for (const auto& sym : symbols) {
    for (std::size_t r = 0; r < regions.size(); ++r) {
      Picked p;
      p.group.name = sym.name;
      p.group.color = sym.color;
      p.group.handles.emplace();
      for (const InsertRef& ref : *scene.inserts) {
        if (ref.block != sym.block || !regions[r].rect.holds(ref.x, ref.y)) continue;
        if (r == 1 && regions[0].rect.holds(ref.x, ref.y)) continue;  // the shared edge belongs to the first
        p.group.handles->push_back(ref.handle);
        p.group.points.push_back({ref.x, ref.y});
      }
      if (p.group.handles->empty()) continue;
      p.group.region_idx = static_cast<int>(r);
      picked.push_back(std::move(p));
    }
  }
  // Cable groups: the three largest buckets of loose segments, made with the whole drawing active.
  const takeoff::CableIndex index = takeoff::build_cable_index(buf, scene.layers, scene.tags.handles);
  std::vector<const std::pair<const takeoff::CableKey, std::vector<std::int64_t>>*> buckets;
  for (const auto& entry : index)
    if (entry.first.layer.rfind("kablo", 0) == 0) buckets.push_back(&entry);
  std::sort(buckets.begin(), buckets.end(), [](const auto* a, const auto* b) {
    return a->second.size() != b->second.size() ? a->second.size() > b->second.size() : a->first < b->first;
  });
  const double factor = takeoff::insunits_label_to_meter(scene.unit_label);
  const QColor cable_colours[] = {QColor(14, 116, 144), QColor(124, 58, 237), QColor(22, 163, 74)};
  for (std::size_t k = 0; k < buckets.size() && k < 3; ++k) {
    const auto& [key, idx] = *buckets[k];
    Picked p;
    p.group.kind = "cable";
    const auto q = [](std::uint8_t level) { return platform::format_int(std::lround(level * 255.0 / 15.0)); };
    p.group.name = "Kablo · " + scene.layers->at(static_cast<std::size_t>(idx.front())) + " · (" + q(key.rgb[0]) + "," +
                   q(key.rgb[1]) + "," + q(key.rgb[2]) + ")";
    p.group.color = cable_colours[k];
    p.group.visible = k != 2;
    p.group.seg_idx = idx;
    for (std::int64_t i : idx) {
      const double* s = buf->data() + i * 7;
      p.cx += s[0] + s[2];
      p.cy += s[1] + s[3];
    }
    p.cx /= 2.0 * static_cast<double>(idx.size());
    p.cy /= 2.0 * static_cast<double>(idx.size());
    p.metres = takeoff::cable_total_length_raw(buf, idx) * factor;
    picked.push_back(std::move(p));
  }
  // A loose-line symbol: the segments drawn on the symbol layer without a block reference.
  Picked loose;
  loose.group.kind = "exploded";
  loose.group.name = "Serbest çizgi sembol";
  loose.group.color = QColor(16, 185, 129);
  loose.group.seg_idx.emplace();
  for (std::size_t i = 0; i < segments; ++i) {
    if (scene.layers->at(i) != "SEMBOL" || !scene.tags.handles->at(i).empty()) continue;
    loose.group.seg_idx->push_back(static_cast<std::int64_t>(i));
    const double* s = buf->data() + i * 7;
    loose.cx += s[0] + s[2];
    loose.cy += s[1] + s[3];
  }
  if (!loose.group.seg_idx->empty()) {
    loose.cx /= 2.0 * static_cast<double>(loose.group.seg_idx->size());
    loose.cy /= 2.0 * static_cast<double>(loose.group.seg_idx->size());
    picked.push_back(std::move(loose));
  }

  reports::ExportSnapshot snap;
  snap.drawing_path = std::filesystem::absolute(plan).string();
  snap.ins_units = scene.unit_label;
  snap.load_report = scene.load_report ? *scene.load_report : Json(nullptr);
  snap.line_buf = buf;
  for (const Picked& p : picked) snap.groups.push_back(p.group);
  snap.calculated_results = calculation(picked, regions);
  return snap;
}

}  // namespace velkora::samples
