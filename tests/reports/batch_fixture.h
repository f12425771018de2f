#pragma once
// Small drawings for the batch analysis tests: a plan with block references in model space, in a
// block definition and in paper space, so that only the top-level model-space ones count.
#include <filesystem>
#include <string>
#include <vector>

#include "dxf_writer/dxf_writer.h"
#include "support/temp_dir.h"

namespace velkora::test {

// Model space: one LINE and one INSERT of each name in `inserts`, in that order. Blocks PRIZ,
// Priz, LAMBA and PANO exist (PANO holds an INSERT of LAMBA); paper space holds one INSERT of
// PANO. $INSUNITS is `insunits`.
inline std::string batch_plan_text(const std::vector<std::string>& inserts, int insunits = 4) {
  dxf::DxfWriter w(dxf::DxfVersion::R2000);
  w.set_insunits(insunits);
  w.add_layer("PRIZ", 3);
  w.add_layer("AYDINLATMA", 2);
  for (const char* name : {"PRIZ", "Priz", "LAMBA"}) {
    w.begin_block(name);
    w.circle({0, 0, 0}, 0.5);
    w.end_block();
  }
  w.begin_block("PANO");
  w.line({0, 0, 0}, {1, 0, 0});
  w.insert("LAMBA", {0.5, 0.5, 0});
  w.end_block();
  w.line({0, 0, 0}, {100, 0, 0});
  double x = 0.0;
  for (const auto& name : inserts) w.insert(name, {x += 5.0, 10.0, 0});
  dxf::EntityStyle paper;
  paper.layout = "Pafta";
  w.insert("PANO", {1, 1, 0}, {}, paper);
  return w.text();
}

inline void write_batch_plan(const std::filesystem::path& p, const std::vector<std::string>& inserts,
                             int insunits = 4) {
  write_file(p, batch_plan_text(inserts, insunits));
}

}  // namespace velkora::test
