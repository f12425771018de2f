// A cache record turned into the scene a hit installs: every member read from its text, each
// member that is absent or unreadable left out on its own, and a record kept from a worker load
// handing over its own values and analyses unparsed.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "cad_engine/takeoff/cached_scene.h"
#include "platform/json_text.h"
#include "scene_builders.h"

namespace velkora::takeoff {
namespace {

using nlohmann::ordered_json;

// Three short segments in a chain (one loose-line component), one block reference, one
// cluster: every member of a record, as texts.
CachedDxf full_record() {
  CachedDxf r;
  r.buf = test::flat7({{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}});
  r.name = "plan.dxf";
  r.origin_x = 10.0;
  r.origin_y = -5.0;
  r.ins_units = "mm";
  r.stats_json = R"({"layouts": [["A1", 3]], "warnings": []})";
  r.layers_json = R"(["WALLS", "CABLE", "WALLS"])";
  r.inserts_json = R"([{"handle": "1F", "block": "PRIZ", "x": 0.5, "y": 0.5}, {"x": "bad"}])";
  r.segment_tags_json = R"({"handles": ["10", "11", "12"], "blocks": ["", "PRIZ", ""]})";
  r.fingerprints_json = R"({"1F": [[1, 0], [2]]})";
  SymbolClusters clusters;
  clusters.handle_to_cluster = {{"1F", 0}};
  clusters.clusters = {{"1F"}};
  clusters.labels = {"PRIZ"};
  r.clusters_json = platform::json_dump(clusters_to_jsonable(clusters), -1);
  const ExplodedComponents exploded = build_exploded_components(r.buf, nullptr);
  r.exploded_json = exploded_to_json_text(exploded);
  r.linetype_per_seg = U8Array::from_vector({0, 0, 1});
  r.alpha_per_seg = U8Array::from_vector({});
  return r;
}

// One member of a record: its text, and whether the decoded scene has it.
struct Member {
  const char* name;
  std::optional<std::string> CachedDxf::*text;
  std::function<bool(const CachedScene&)> present;
};

const Member kMembers[] = {
    {"load report", &CachedDxf::stats_json, [](const CachedScene& c) { return c.members.stats != nullptr; }},
    {"layers", &CachedDxf::layers_json, [](const CachedScene& c) { return c.members.layers != nullptr; }},
    {"block references", &CachedDxf::inserts_json,
     [](const CachedScene& c) { return c.members.inserts && !c.members.inserts->empty(); }},
    {"segment tags", &CachedDxf::segment_tags_json,
     [](const CachedScene& c) { return c.members.tags.handles != nullptr; }},
    {"fingerprints", &CachedDxf::fingerprints_json,
     [](const CachedScene& c) { return c.members.fingerprints != nullptr; }},
    {"clusters", &CachedDxf::clusters_json, [](const CachedScene& c) { return c.clusters != nullptr; }},
    {"loose-line components", &CachedDxf::exploded_json, [](const CachedScene& c) { return c.exploded != nullptr; }},
};

TEST(CachedScene, AFullRecordGivesEveryMemberTyped) {
  const CachedDxf r = full_record();
  ASSERT_FALSE(build_exploded_components(r.buf, nullptr).components.empty());
  const CachedScene c = decode_cached_scene(r);
  for (const Member& m : kMembers) EXPECT_TRUE(m.present(c)) << m.name;
  EXPECT_EQ(c.line_buf.get(), r.buf.get());
  EXPECT_EQ(c.name, "plan.dxf");
  EXPECT_EQ(c.origin_x, 10.0);
  EXPECT_EQ(c.origin_y, -5.0);
  EXPECT_EQ(c.ins_units, "mm");
  EXPECT_EQ((*c.members.stats)["layouts"][0][0], "A1");
  ASSERT_EQ(c.members.layers->size(), 3u);
  EXPECT_EQ(c.members.layers->at(1), "CABLE");
  // The reference without numeric coordinates is skipped.
  ASSERT_EQ(c.members.inserts->size(), 1u);
  EXPECT_EQ((*c.members.inserts)[0].block, "PRIZ");
  EXPECT_EQ((*c.members.inserts)[0].x, 0.5);
  EXPECT_EQ(c.members.tags.handles->at(2), "12");
  EXPECT_EQ(c.members.tags.blocks->at(1), "PRIZ");
  EXPECT_TRUE(c.members.fingerprints->contains("1F"));
  EXPECT_EQ(c.clusters->labels, std::vector<std::string>{"PRIZ"});
  EXPECT_EQ(c.exploded->cid_per_seg->size(), 3u);
  // Per-segment arrays only when they hold something.
  ASSERT_NE(c.linetypes, nullptr);
  EXPECT_EQ(c.linetypes->size(), 3u);
  EXPECT_EQ(c.alphas, nullptr);
}

TEST(CachedScene, AMissingOrUnreadableMemberIsNoneAndTheOthersStay) {
  const struct {
    const char* how;
    std::optional<std::string> text;
  } kinds[] = {
      {"missing", std::nullopt},
      {"unreadable", std::string("{\"cut off")},
  };
  for (const auto& kind : kinds) {
    for (const Member& broken : kMembers) {
      CachedDxf r = full_record();
      r.*broken.text = kind.text;
      const CachedScene c = decode_cached_scene(r);
      EXPECT_FALSE(broken.present(c)) << kind.how << " " << broken.name;
      for (const Member& m : kMembers)
        if (&m != &broken) {
          EXPECT_TRUE(m.present(c)) << kind.how << " " << broken.name << ": " << m.name;
        }
    }
  }
}

TEST(CachedScene, AReportThatIsNotAnObjectCountsAsNone) {
  CachedDxf r = full_record();
  r.stats_json = "[1, 2]";
  EXPECT_EQ(decode_cached_scene(r).members.stats, nullptr);
}

TEST(CachedScene, ARecordKeptFromAWorkerLoadHandsOverItsOwnValuesAndAnalyses) {
  CachedDxf r = full_record();
  CachedSceneValues values;
  values.stats = std::make_shared<const ordered_json>(ordered_json{{"kept", true}});
  values.layers = test::column({"X", "X", "Y"});
  values.inserts = std::make_shared<const std::vector<InsertRef>>();
  values.tags.handles = test::column({"1", "2", "3"});
  values.tags.blocks = test::column({"", "", ""});
  // A fingerprint value that is not an object counts as none.
  values.fingerprints = std::make_shared<const ordered_json>(ordered_json::array());
  auto kept = std::make_shared<const KeptAnalyses>(
      KeptAnalyses{std::make_shared<const SymbolClusters>(), std::make_shared<const ExplodedComponents>()});
  values.analyses = kept;
  r.values = std::make_shared<const CachedSceneValues>(std::move(values));
  // The texts disagree with the values: they are not read.
  const CachedScene c = decode_cached_scene(r);
  EXPECT_EQ(c.members.stats, r.values->stats);
  EXPECT_EQ(c.members.layers, r.values->layers);
  EXPECT_EQ(c.members.inserts, r.values->inserts);
  EXPECT_EQ(c.members.tags.handles, r.values->tags.handles);
  EXPECT_EQ(c.members.fingerprints, nullptr);
  EXPECT_EQ(c.clusters, kept->clusters);
  EXPECT_EQ(c.exploded, kept->exploded);
}

TEST(CachedScene, TheDiskSaveWritesTheKeptAnalysesAsTexts) {
  CachedDxf r = full_record();
  const std::string clusters_text = *r.clusters_json;
  r.clusters_json.reset();
  r.exploded_json.reset();
  SymbolClusters clusters;
  clusters.handle_to_cluster = {{"1F", 0}};
  clusters.clusters = {{"1F"}};
  clusters.labels = {"PRIZ"};
  CachedSceneValues values;
  values.analyses = std::make_shared<const KeptAnalyses>(
      KeptAnalyses{std::make_shared<const SymbolClusters>(clusters),
                   std::make_shared<const ExplodedComponents>(build_exploded_components(r.buf, nullptr))});
  r.values = std::make_shared<const CachedSceneValues>(std::move(values));
  const CachedDxf full = record_with_texts(r);
  ASSERT_TRUE(full.clusters_json);
  EXPECT_EQ(*full.clusters_json, clusters_text);
  // The components' text is written piece by piece from the kept components.
  EXPECT_FALSE(full.exploded_json);
  EXPECT_TRUE(full.text_pieces.count("exploded_json"));
}

}  // namespace
}  // namespace velkora::takeoff
