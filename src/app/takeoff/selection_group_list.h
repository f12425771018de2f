#pragma once
// The window's ordered list of selection groups with what belongs to it: a stable id per group,
// the duplicate guard that every commit consults, and the counter of the group palette. Plain
// data; the panels and the overlay read it, the tools' commits write it, and every change is
// announced to one subscriber (the window's refresh of rows, overlay and totals).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cad_engine/takeoff/selection_group.h"

namespace velkora::app {

using takeoff::SelectionGroup;

// Identity of a group in the window's list for the whole session: assigned when the group enters
// the list, never saved, never given to another group. Undo entries, rows and handlers refer to
// groups by it, never by pointer or by a position kept across changes of the list.
using GroupId = std::uint64_t;

// A key of the duplicate guard: a set of block-reference handles or a set of global segment
// indices, held sorted and without repeats. A handle set never equals an index set, also when
// both are empty.
struct GuardKey {
  std::variant<std::vector<std::string>, std::vector<std::int64_t>> members;

  static GuardKey of_handles(std::vector<std::string> handles);
  static GuardKey of_indices(std::vector<std::int64_t> indices);
  static GuardKey of_index(std::int64_t index) { return of_indices({index}); }
  auto operator<=>(const GuardKey&) const = default;
  bool operator==(const GuardKey&) const = default;
};

// The duplicate guard `_seen_magic_groups`: the keys of the groups in the list. Each key counts
// the groups that hold it, so removing one group never frees a key that another group still
// holds (a single-line bundle and a one-line bucket group hold the same one-element key).
class GroupGuard {
 public:
  bool contains(const GuardKey& key) const { return counts_.count(key) > 0; }
  std::size_t size() const { return counts_.size(); }
  bool empty() const { return counts_.empty(); }

 private:
  friend class SelectionGroupList;
  void enter(const GuardKey& key) { ++counts_[key]; }
  void release(const GuardKey& key);
  std::map<GuardKey, int> counts_;
};

// The keys that making `g` enters into the guard: a symbol group the set of its handles, a cable
// bucket or loose-line group the set of its segment indices, a single-line bundle the one-element
// set of each of its lines. Nothing for a group whose handles or indices are missing or unreadable.
// For groups that come back from a project package.
std::vector<GuardKey> commit_keys_for(const SelectionGroup& g);

// One change of the list, as announced to its subscriber.
struct GroupListChange {
  enum class Kind {
    added,     // `append`: the group `id` entered at the end
    removed,   // `remove`: the group `id` left
    edited,    // the group `id` changed in place and gained or gave back a key (a bundle's line)
    lengths,   // cable groups' metres recomputed in place (announced by whoever recomputed them)
    replaced,  // `replace_all`: every group anew, announced once for the whole list
    cleared,   // `clear`
  };
  Kind kind = Kind::edited;
  GroupId id = 0;  // for added, removed and edited; 0 otherwise
};

// The list's one subscriber. It stays with the list object it was given to: copying or assigning
// a list (a scene reset assigns a fresh scene) carries the groups, not the subscriber, and
// announces nothing; whoever assigns a whole list refreshes what shows it.
class GroupListSignal {
 public:
  using Slot = std::function<void(const GroupListChange&)>;
  GroupListSignal() = default;
  GroupListSignal(const GroupListSignal&) {}
  GroupListSignal& operator=(const GroupListSignal&) { return *this; }

  // Replaces the subscriber; an empty slot unsubscribes.
  void subscribe(Slot slot) { slot_ = std::move(slot); }
  void operator()(const GroupListChange& change) const {
    if (slot_) slot_(change);
  }

 private:
  Slot slot_;
};

class SelectionGroupList {
 public:
  struct Entry {
    GroupId id = 0;
    SelectionGroup group;
    std::vector<GuardKey> keys;  // what this group holds in the guard
  };

  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Each operation below that changes the list announces one change through `changed`, after
  // the change is made; one that finds nothing to act on (an unknown id, a key the group does
  // not hold) announces nothing.

  // Enters `keys` into the guard and appends the group at the end; returns its new id.
  GroupId append(SelectionGroup group, std::vector<GuardKey> keys = {});
  // Replaces every group with `groups` (fresh ids) and empties the guard; with `guard_them` each
  // group then holds the keys that making it would have entered (`commit_keys_for`), so that
  // picking a restored group again is refused. The palette counter stays.
  void replace_all(std::vector<SelectionGroup> groups, bool guard_them = false);
  // Removes the group with this id and frees the keys it held; none for an unknown id.
  std::optional<SelectionGroup> remove(GroupId id);
  // Empties the list and the guard (the palette counter stays).
  void clear();

  // The group with this id, or null.
  SelectionGroup* find(GroupId id);
  const SelectionGroup* find(GroupId id) const;
  bool contains(GroupId id) const { return find(id) != nullptr; }
  // The group's position in the list (the order of rows, takeoff items and exports), or none.
  std::optional<std::size_t> index_of(GroupId id) const;
  // The id of the group at `index`, or none outside the list.
  std::optional<GroupId> id_at(std::size_t index) const;

  // Keys that a group gains or gives back after its commit (a bundle's further lines and their
  // undo). Unknown ids are ignored; a key the group does not hold is not released. The caller
  // changes the group itself first: the announcement tells the group is done.
  void enter_key(GroupId id, const GuardKey& key);
  void release_key(GroupId id, const GuardKey& key);

  // The list's changes, announced to one subscriber.
  GroupListSignal changed;

  const GroupGuard& _seen_magic_groups() const { return guard_; }

  // The colour of the next new group: palette entry (counter modulo 24); the counter then moves
  // on by one.
  takeoff::Rgba next_palette_colour();
  // Index of the next palette colour; 0 when the window is built and after every scene reset and
  // install, unchanged by removals and restores.
  int _magic_palette_i = 0;

 private:
  Entry* find_entry(GroupId id);
  GroupId append_quietly(SelectionGroup group, std::vector<GuardKey> keys);
  std::vector<Entry> entries_;
  GroupGuard guard_;
};

}  // namespace velkora::app
