/*
 * Holds the selection groups in order and keeps the duplicate guard in agreement with them. Each
 * entry records the keys it has entered, so removing a group releases exactly those. Operations
 * finish their change to list and guard before they announce it, so a subscriber that reads the
 * list sees the final state.
 */
#include "app/takeoff/selection_group_list.h"

#include <algorithm>
#include <atomic>

namespace velkora::app {

namespace {

// One counter for the process: a list emptied by a scene reset or replaced by a restore never
// hands out an id that an undo entry or a row of the old list may still hold.
std::atomic<GroupId> g_next_id{1};

// std::unique drops only equal neighbours, so the sort has to come first: {5, 3, 5} becomes {3,
// 5}. Keys built from the same members in another order or with repeats therefore compare equal.
template <class T>
std::vector<T> sorted_unique(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

GuardKey GuardKey::of_handles(std::vector<std::string> handles) {
  return GuardKey{sorted_unique(std::move(handles))};
}

GuardKey GuardKey::of_indices(std::vector<std::int64_t> indices) {
  return GuardKey{sorted_unique(std::move(indices))};
}

void GroupGuard::release(const GuardKey& key) {
  const auto it = counts_.find(key);
  if (it == counts_.end()) return;
  // A key held by two groups goes from 2 to 1 and stays. At 0 the entry must be erased, because
  // contains and size go by the presence of a key and not by its count.
  if (--it->second <= 0) counts_.erase(it);
}

std::vector<GuardKey> commit_keys_for(const SelectionGroup& g) {
  std::vector<GuardKey> keys;
  if (g.is_cable() || g.is_exploded()) {
    if (!g.seg_idx) return keys;
    if (g.is_bundle()) {
      // Indices {7, 4, 7} give a bundle the two keys {4} and {7}, where another cable group gets
      // the single key {4, 7}. Without removing repeats, {7} would be counted twice and one
      // release would not free it.
      for (std::int64_t i : sorted_unique(*g.seg_idx)) keys.push_back(GuardKey::of_index(i));
    } else {
      keys.push_back(GuardKey::of_indices(*g.seg_idx));
    }
    return keys;
  }
  if (g.handles) keys.push_back(GuardKey::of_handles(*g.handles));
  return keys;
}

GroupId SelectionGroupList::append_quietly(SelectionGroup group, std::vector<GuardKey> keys) {
  // fetch_add returns the value before the step, so ids start at 1 and 0 stays free for changes
  // that concern no single group.
  const GroupId id = g_next_id.fetch_add(1);
  for (const auto& k : keys) guard_.enter(k);
  entries_.push_back({id, std::move(group), std::move(keys)});
  return id;
}

GroupId SelectionGroupList::append(SelectionGroup group, std::vector<GuardKey> keys) {
  const GroupId id = append_quietly(std::move(group), std::move(keys));
  changed({GroupListChange::Kind::added, id});
  return id;
}

void SelectionGroupList::replace_all(std::vector<SelectionGroup> groups, bool guard_them) {
  entries_.clear();
  // All holders have just gone, so the counts are dropped at once instead of key by key.
  guard_.counts_.clear();
  entries_.reserve(groups.size());
  for (auto& g : groups) {
    std::vector<GuardKey> keys;
    // The keys are read from the group before the next call moves it away.
    if (guard_them) keys = commit_keys_for(g);
    append_quietly(std::move(g), std::move(keys));
  }
  changed({GroupListChange::Kind::replaced});
}

std::optional<SelectionGroup> SelectionGroupList::remove(GroupId id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
  if (it == entries_.end()) return std::nullopt;
  for (const auto& k : it->keys) guard_.release(k);
  // The group is moved out before the erase, which destroys its entry and makes the iterator
  // invalid.
  SelectionGroup g = std::move(it->group);
  entries_.erase(it);
  changed({GroupListChange::Kind::removed, id});
  return g;
}

void SelectionGroupList::clear() {
  entries_.clear();
  guard_.counts_.clear();
  changed({GroupListChange::Kind::cleared});
}

// The pointer leads into the vector, so appending or removing entries can make it invalid; look
// the group up again by id after such a change.
SelectionGroupList::Entry* SelectionGroupList::find_entry(GroupId id) {
  for (auto& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

SelectionGroup* SelectionGroupList::find(GroupId id) {
  Entry* e = find_entry(id);
  return e ? &e->group : nullptr;
}

const SelectionGroup* SelectionGroupList::find(GroupId id) const {
  for (const auto& e : entries_)
    if (e.id == id) return &e.group;
  return nullptr;
}

std::optional<std::size_t> SelectionGroupList::index_of(GroupId id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].id == id) return i;
  return std::nullopt;
}

std::optional<GroupId> SelectionGroupList::id_at(std::size_t index) const {
  if (index >= entries_.size()) return std::nullopt;
  return entries_[index].id;
}

void SelectionGroupList::enter_key(GroupId id, const GuardKey& key) {
  Entry* e = find_entry(id);
  if (!e) return;
  guard_.enter(key);
  // The key is noted with the entry as well as in the guard; otherwise remove would not release it
  // and the key would stay taken.
  e->keys.push_back(key);
  changed({GroupListChange::Kind::edited, id});
}

void SelectionGroupList::release_key(GroupId id, const GuardKey& key) {
  Entry* e = find_entry(id);
  if (!e) return;
  // The search covers this group's own keys, so a group cannot release a key that only another
  // group holds.
  const auto it = std::find(e->keys.begin(), e->keys.end(), key);
  if (it == e->keys.end()) return;
  e->keys.erase(it);
  guard_.release(key);
  changed({GroupListChange::Kind::edited, id});
}

takeoff::Rgba SelectionGroupList::next_palette_colour() {
  constexpr int n = static_cast<int>(takeoff::_MAGIC_HIGHLIGHT_PALETTE.size());
  // In C++ the remainder takes the sign of the counter, so n is added and the remainder taken
  // again. With 24 colours, counter 25 gives entry 1 and -1 gives entry 23.
  const int i = ((_magic_palette_i % n) + n) % n;
  ++_magic_palette_i;
  return takeoff::_MAGIC_HIGHLIGHT_PALETTE[static_cast<std::size_t>(i)];
}

}  // namespace velkora::app
