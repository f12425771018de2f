#pragma once
// A small drawing of block references for the symbol tools' window tests: each reference placed
// with its own segments (tagged with its handle and block name), an insertion point that may lie
// away from them, and optionally the JSON fingerprint of its block.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/drawing/scene_install.h"

namespace velkora::test {

using Lines = std::vector<std::array<double, 4>>;

// A 2 x 2 square, a triangle, and a 3 x 1 rectangle with one diagonal.
inline const Lines kSquare = {{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 0}};
inline const Lines kTriangle = {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}};
inline const Lines kFigure = {{0, 0, 3, 0}, {3, 0, 3, 1}, {3, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 3, 1}};

struct PlacedSymbol {
  std::string handle;  // as the reference list holds it (may carry blanks)
  std::string block;
  double ix = 0, iy = 0;  // insertion point
  double gx = 0, gy = 0;  // where its lines are drawn
  Lines lines;
  std::optional<nlohmann::ordered_json> fingerprint;
};

// The symbol placed with its lines at its insertion point.
inline PlacedSymbol at(std::string handle, std::string block, double x, double y, const Lines& lines) {
  return {std::move(handle), std::move(block), x, y, x, y, lines, std::nullopt};
}

// The scene input of `symbols`, plus `loose` segments without a handle at the end of the buffer.
inline app::SceneInput symbol_scene_input(const std::vector<PlacedSymbol>& symbols, const Lines& loose = {}) {
  std::vector<double> buf;
  nlohmann::ordered_json handles = nlohmann::ordered_json::array(), blocks = nlohmann::ordered_json::array(),
                         layers = nlohmann::ordered_json::array(), inserts = nlohmann::ordered_json::array(),
                         fps = nlohmann::ordered_json::object();
  const auto add_line = [&](const std::array<double, 4>& l, double dx, double dy, const std::string& h,
                            const std::string& b) {
    buf.insert(buf.end(), {dx + l[0], dy + l[1], dx + l[2], dy + l[3], 1.0, 1.0, 0.0});
    handles.push_back(h);
    blocks.push_back(b);
    layers.push_back("SEMBOL");
  };
  for (const PlacedSymbol& s : symbols) {
    const auto b = s.handle.find_first_not_of(' ');
    const std::string tag = b == std::string::npos ? "" : s.handle.substr(b, s.handle.find_last_not_of(' ') - b + 1);
    for (const auto& l : s.lines) add_line(l, s.gx, s.gy, tag, s.block);
    inserts.push_back({{"handle", s.handle}, {"block", s.block}, {"x", s.ix}, {"y", s.iy}});
    if (s.fingerprint) fps[tag] = *s.fingerprint;
  }
  for (const auto& l : loose) add_line(l, 0, 0, "", "");
  app::SceneInput in;
  in.arr = std::make_shared<const std::vector<double>>(std::move(buf));
  in.layers = app::string_column_from_json(layers);
  in.name = "semboller.dxf";
  in.source = "disk (worker)";
  in.inserts = app::_parse_inserts_norm_list(inserts);
  auto tags = app::_parse_segment_tags_payload({{"handles", handles}, {"blocks", blocks}});
  in.segment_tags.handles = tags.first;
  in.segment_tags.blocks = tags.second;
  in.fingerprints = std::make_shared<const nlohmann::ordered_json>(std::move(fps));
  return in;
}

}  // namespace velkora::test
