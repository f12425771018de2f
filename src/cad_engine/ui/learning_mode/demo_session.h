#pragma once
// The tour's temporary demo stock and its undoing. A tour begins with a snapshot of the stock
// tab, kept in memory and stored with the tour's in-progress flag, and blocks the movement ledger;
// each drawing load of the tour adds the five demo cards; at the end the stock tab is put back to
// the snapshot, the demo drawing taken off the screen and its stored regions removed. A tour the
// program did not end (the window closed mid-tour) is undone at the next start. GUI thread only.
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "cad_engine/services/tour_flags.h"

namespace velkora::ui {
class DepoTab;
}

namespace velkora::learning {

class TourHost;

class LearningDemoSession {
 public:
  explicit LearningDemoSession(TourHost& host) : _host(host) {}
  // Waits for the snapshot's write to the tour's store, if one is still under way.
  ~LearningDemoSession();
  LearningDemoSession(const LearningDemoSession&) = delete;
  LearningDemoSession& operator=(const LearningDemoSession&) = delete;

  // True from a begin (with a stock tab) to the end of the restore: the stock tab books no
  // ledger row and runs no ledger pass meanwhile.
  bool sql_blocked() const { return _sql_blocked; }

  // Snapshot of the stock tab (deep copies of its cards, movements and group links), ledger
  // block, and the in-progress flag stored with the snapshot. Without a stock tab nothing
  // happens and the result is true. False, with nothing blocked and no snapshot kept, when the
  // flag could not be stored: a tour that could not be undone after a crash must not start.
  //
  // The flag is stored before this returns; the snapshot's text (megabytes for a large stock) is
  // written to the same store on a thread of its own meanwhile. Until it lands a crash finds the
  // flag without a snapshot, and the recovery still tells the tour's cards by their ids.
  //
  // The cable unit chosen in the unit combo is remembered too (in memory and beside the flag):
  // the tour sets its own, and the end of the tour, or the undoing of an interrupted one, puts
  // the user's back.
  bool begin();
  // Returns once the snapshot of the running tour is stored (or its write has failed).
  void wait_for_snapshot_write();

  // Appends the five demo cards, each with a new id, to the stock tab's cards and tells its
  // listeners; nothing is stored and no movement booked.
  void seed_demo_products();

  // Puts the stock tab back to the snapshot: first the cards, movements and links in memory,
  // then `lift_guard` (the tour stops counting as active, so the stock tab writes again), then
  // the links and both lists are saved. Every change made during the tour is discarded. Without a
  // snapshot the stock stays as it is.
  void restore_depo(const std::function<void()>& lift_guard = {});

  // Takes the demo drawing off the screen when it is the one shown, and removes its stored
  // regions. A drawing of the user's own stays as it is.
  void cleanup_scene();

  // Puts the cable unit the user had chosen when the tour began back into the unit combo (whose
  // own handler measures the cable groups again); nothing when none was remembered.
  void restore_cable_unit();

  // cleanup_scene, the cable unit put back, restore_depo (with `lift_guard`), then the
  // in-progress flag cleared.
  void finish(const std::function<void()>& lift_guard = {});

  // What the session holds: the snapshot of the running tour and the ids of the demo cards
  // seeded last.
  const LearningDepoSnapshot* snapshot() const { return _depo_snapshot.get(); }
  const std::vector<std::string>& demo_ids() const { return _demo_ids; }

 private:
  TourHost& _host;
  // Shared with the thread that stores it; nothing changes it while the tour runs.
  std::shared_ptr<const LearningDepoSnapshot> _depo_snapshot;
  std::future<void> _snapshot_write;
  std::vector<std::string> _demo_ids;
  // The unit combo's item data when the running tour began.
  std::optional<QString> _cable_unit_before;
  bool _sql_blocked = false;
};

// Removes the demo cards an interrupted tour may have left in the stock tab: cards with one of
// the five demo codes and an id of version-4 UUID form that are not in the snapshot (cards made
// by hand carry other ids and stay, whatever their code), their movements and the links to them.
// Saves only when it removed something, and never while a stored list cannot be read (its text
// stays for the user to rescue). True when it removed something.
bool _purge_demo_only(ui::DepoTab* depo, const std::optional<LearningDepoSnapshot>& snapshot);

// At start-up: when a tour was left running, its demo leftovers are removed, the demo drawing's
// stored regions too, the user's cable unit put back into the unit combo, the in-progress flag
// cleared, and the status bar says so for 8 s. True when there was such a tour.
bool recover_interrupted_learning(TourHost& host);

// The message of a recovery.
inline constexpr const char* kRecoveredText = "Önceki öğrenim oturumu güvenli şekilde geri alındı.";

}  // namespace velkora::learning
