// The window's group list: stable ids, the duplicate guard with its counted keys, the keys a
// restored group stands for, the palette counter, and the announcement of every change.
#include "app/takeoff/selection_group_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace velkora::app;
using velkora::takeoff::_MAGIC_HIGHLIGHT_PALETTE;

namespace {

SelectionGroup cable(std::vector<std::int64_t> idx, bool bundle = false) {
  SelectionGroup g;
  g.kind = "cable";
  g.seg_idx = std::move(idx);
  if (bundle) g.cable_line_bundle = true;
  return g;
}

SelectionGroup symbol(std::vector<std::string> handles) {
  SelectionGroup g;
  g.handles = std::move(handles);
  return g;
}

}  // namespace

// A line that a single-line bundle holds stays guarded when a bucket group that shares it (or a
// one-line bucket whose whole key it is) goes; it is freed only when its last holder goes.
TEST(GroupGuard, RemovingAGroupKeepsTheKeysOthersStillHold) {
  SelectionGroupList list;
  const GroupId bundle = list.append(cable({5}, true), {GuardKey::of_index(5)});
  list.enter_key(bundle, GuardKey::of_index(9));  // a second click on the bundle
  const GroupId bucket = list.append(cable({5, 6, 7}), {GuardKey::of_indices({7, 5, 6})});
  const GroupId one_line = list.append(cable({5}), {GuardKey::of_indices({5})});

  ASSERT_TRUE(list.remove(bucket));
  ASSERT_TRUE(list.remove(one_line));
  const GroupGuard& guard = list._seen_magic_groups();
  EXPECT_TRUE(guard.contains(GuardKey::of_index(5)));  // the bundle still counts line 5
  EXPECT_FALSE(guard.contains(GuardKey::of_indices({5, 6, 7})));

  // Undoing a line gives back only that line's key; a key the group never held is not released.
  list.release_key(bundle, GuardKey::of_index(9));
  list.release_key(bundle, GuardKey::of_index(6));
  EXPECT_FALSE(guard.contains(GuardKey::of_index(9)));
  EXPECT_TRUE(guard.contains(GuardKey::of_index(5)));
  list.remove(bundle);
  EXPECT_TRUE(guard.empty());
  EXPECT_FALSE(list.remove(bundle));  // gone already
}

TEST(GroupGuard, KeysCompareAsSets) {
  EXPECT_EQ(GuardKey::of_handles({"B", "A", "A"}), GuardKey::of_handles({"A", "B"}));
  EXPECT_NE(GuardKey::of_handles({}), GuardKey::of_indices({}));  // a handle set is never an index set
  EXPECT_NE(GuardKey::of_indices({1, 2}), GuardKey::of_indices({1}));
}

TEST(GroupGuard, KeysOfRestoredGroups) {
  SelectionGroup loose = cable({4, 3});
  loose.kind = "exploded";
  SelectionGroup broken;
  broken.kind = "cable";  // no readable indices
  struct Case {
    const char* name;
    SelectionGroup group;
    std::vector<GuardKey> keys;
  };
  const Case cases[] = {
      {"symbol", symbol({"2F", "1A"}), {GuardKey::of_handles({"1A", "2F"})}},
      {"bucket", cable({3, 1, 2}), {GuardKey::of_indices({1, 2, 3})}},
      {"bundle", cable({8, 2, 8}, true), {GuardKey::of_index(2), GuardKey::of_index(8)}},
      {"loose lines", loose, {GuardKey::of_indices({3, 4})}},
      {"no indices", broken, {}},
      {"no handles", SelectionGroup{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commit_keys_for(c.group), c.keys);
  }
}

TEST(SelectionGroupList, IdsStayWithTheirGroupsAndAreNeverReused) {
  SelectionGroupList list;
  std::set<GroupId> seen;
  const GroupId a = list.append(symbol({"A"}));
  const GroupId b = list.append(symbol({"B"}));
  const GroupId c = list.append(symbol({"C"}));
  list.remove(b);
  EXPECT_EQ(list.index_of(c), 1u);  // positions move, ids do not
  EXPECT_EQ(list.find(c)->handles->front(), "C");
  EXPECT_EQ(list.id_at(0), a);
  EXPECT_EQ(list.id_at(2), std::nullopt);
  seen = {a, b, c};

  // Neither a reset nor a restore of the list gives an old id to a new group.
  list.clear();
  const GroupId d = list.append(symbol({"A"}));
  list.replace_all({symbol({"X"}), symbol({"Y"})});
  for (GroupId id : {d, *list.id_at(0), *list.id_at(1)}) EXPECT_TRUE(seen.insert(id).second);
  EXPECT_FALSE(list.contains(d));
  EXPECT_TRUE(list._seen_magic_groups().empty());  // restored groups guard nothing unless asked

  list.replace_all({symbol({"X"}), cable({4, 4}, true)}, true);
  EXPECT_TRUE(list._seen_magic_groups().contains(GuardKey::of_handles({"X"})));
  EXPECT_TRUE(list._seen_magic_groups().contains(GuardKey::of_index(4)));
  list.remove(*list.id_at(1));
  EXPECT_FALSE(list._seen_magic_groups().contains(GuardKey::of_index(4)));
}

TEST(SelectionGroupList, PaletteCounterWrapsAfter24Colours) {
  SelectionGroupList list;
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(list.next_palette_colour(), _MAGIC_HIGHLIGHT_PALETTE[i]);
  EXPECT_EQ(list.next_palette_colour(), _MAGIC_HIGHLIGHT_PALETTE[0]);  // the 25th group
  EXPECT_EQ(list._magic_palette_i, 25);
  list.clear();  // removals leave the counter alone
  EXPECT_EQ(list.next_palette_colour(), _MAGIC_HIGHLIGHT_PALETTE[1]);
}

// Each operation that changes the list announces exactly one change, after the change is made (the
// subscriber sees the list as it now is); operations that find nothing to act on announce nothing.
TEST(SelectionGroupList, EveryChangeIsAnnouncedOnceAfterItIsMade) {
  using Kind = GroupListChange::Kind;
  SelectionGroupList list;
  std::vector<GroupListChange> heard;
  std::vector<std::size_t> sizes;  // the list's size as each announcement saw it
  list.changed.subscribe([&](const GroupListChange& c) {
    heard.push_back(c);
    sizes.push_back(list.size());
  });
  const GroupId kept = list.append(cable({1, 2}, true), {GuardKey::of_index(1), GuardKey::of_index(2)});
  GroupId gone = 0;
  struct Case {
    const char* name;
    std::function<void()> op;
    std::vector<Kind> kinds;  // what it announces, in order
    std::size_t size_seen;    // the list's size the announcement saw
    bool names_group;         // the change names the group it was about
  };
  const Case cases[] = {
      {"append", [&] { gone = list.append(symbol({"A"})); }, {Kind::added}, 2, true},
      {"enter a key", [&] { list.enter_key(kept, GuardKey::of_index(3)); }, {Kind::edited}, 2, true},
      {"release a key", [&] { list.release_key(kept, GuardKey::of_index(3)); }, {Kind::edited}, 2, true},
      {"a key the group does not hold", [&] { list.release_key(kept, GuardKey::of_index(9)); }, {}, 0, false},
      {"remove", [&] { list.remove(gone); }, {Kind::removed}, 1, true},
      {"replace every group", [&] { list.replace_all({symbol({"X"}), symbol({"Y"}), symbol({"Z"})}, true); },
       {Kind::replaced}, 3, false},
      {"clear", [&] { list.clear(); }, {Kind::cleared}, 0, false},
      {"remove an unknown id", [&] { list.remove(gone); }, {}, 0, false},
      {"a key for an unknown id", [&] { list.enter_key(kept, GuardKey::of_index(4)); }, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    sizes.clear();
    c.op();
    std::vector<Kind> kinds;
    for (const GroupListChange& h : heard) kinds.push_back(h.kind);
    EXPECT_EQ(kinds, c.kinds);
    if (heard.size() != 1) continue;
    EXPECT_EQ(sizes.front(), c.size_seen);
    EXPECT_EQ(heard.front().id != 0, c.names_group);
  }
  // The ids named are the groups concerned.
  heard.clear();
  const GroupId id = list.append(symbol({"C"}));
  list.remove(id);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].id, id);
  EXPECT_EQ(heard[1].id, id);
}

// A scene reset assigns a fresh list: the groups go, the subscriber stays with the window's list,
// and the assignment itself announces nothing (the reset refreshes the panels itself). A copy of a
// list never reaches the original's subscriber.
TEST(SelectionGroupList, TheSubscriberStaysWithItsListAcrossAssignment) {
  SelectionGroupList list;
  int heard = 0;
  list.changed.subscribe([&](const GroupListChange&) { ++heard; });
  list.append(symbol({"A"}));
  SelectionGroupList copy = list;
  copy.append(symbol({"B"}));
  EXPECT_EQ(heard, 1);

  list = SelectionGroupList{};
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(list.empty());
  list.append(symbol({"C"}));
  EXPECT_EQ(heard, 2);
}
