// What the calculation reads of groups restored from a project package, whose keys may hold
// values in forms of their own.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/takeoff/metraj_inputs.h"
#include "platform/json_text.h"

using namespace velkora;
using namespace velkora::app;

namespace {

// Takes the records through from_record and a group list, one group per record in order, so the
// tests can index the result. The list is gone on return, and an exception from any step reaches
// the caller.
std::vector<takeoff::MetrajGroup> read(const char* records) {
  SelectionGroupList list;
  for (const auto& r : platform::json_parse(records)) list.append(SelectionGroup::from_record(r));
  return metraj_groups_of(list);
}

TEST(MetrajInputs, KeysInFormsOfTheirOwn) {
  const auto groups = read(R"([
    {"name": 5, "kind": null, "handles": ["a", 7, null], "points": [[1, 2], ["x", 1], [3, 4, 9], 8],
     "region_idx": "0", "seg_idx": [1, "2"]},
    {"kind": "cable", "name": "NYM", "length_m": " 12.5 ", "region_idx": 1, "seg_idx": [0, 3]},
    {"kind": "cable", "length_m": null},
    {"kind": 7, "handles": ["h"]}
  ])");
  ASSERT_EQ(groups.size(), 4u);
  const auto& odd = groups[0];
  // A null kind counts as a symbol, while the number 7 in the last record becomes the kind "7",
  // which does not.
  EXPECT_TRUE(odd.is_symbol());
  EXPECT_EQ(odd.name, "5");
  // The number and the null still count as handles, whereas unreadable points are dropped.
  EXPECT_EQ(odd.handles.size(), 3u);
  // ["x", 1] and 8 are skipped; [3, 4, 9] keeps its first two numbers.
  EXPECT_EQ(odd.points, (std::vector<takeoff::PointXY>{{1, 2}, {3, 4}}));
  EXPECT_EQ(odd.region_idx, std::nullopt);
  // One text element leaves no index list at all, not a shortened {1}.
  EXPECT_EQ(odd.seg_idx, std::nullopt);
  EXPECT_EQ(groups[1].length_m, 12.5);
  EXPECT_EQ(groups[1].region_idx, 1);
  EXPECT_EQ(groups[1].seg_idx, (std::vector<std::int64_t>{0, 3}));
  // A null length means none given and raises no error, unlike text that is no number.
  EXPECT_EQ(groups[2].length_m, std::nullopt);
  EXPECT_EQ(groups[2].name, std::nullopt);
  EXPECT_EQ(groups[3].kind, "7");
  EXPECT_FALSE(groups[3].is_symbol());
}

TEST(MetrajInputs, ACableLengthThatIsNoNumberIsAnError) {
  for (const char* records : {R"([{"kind": "cable", "name": "K", "length_m": "uzun"}])",
                              R"([{"kind": "cable", "name": "K", "length_m": [1]}])"}) {
    SCOPED_TRACE(records);
    try {
      read(records);
      // Without this, a read that throws nothing would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("'K' kablo grubunun uzunluğu"), std::string::npos) << e.what();
    }
  }
  // Other kinds never read a length.
  EXPECT_NO_THROW(read(R"([{"name": "S", "length_m": "uzun"}])"));
}

}  // namespace
