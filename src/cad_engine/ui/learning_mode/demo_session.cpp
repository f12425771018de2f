#include "cad_engine/ui/learning_mode/demo_session.h"

#include <set>

#include <QComboBox>

#include "cad_engine/stock/stock_store.h"
#include "cad_engine/takeoff/region_store.h"
#include "cad_engine/ui/learning_mode/demo_assets.h"
#include "cad_engine/ui/learning_mode/tour_host.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "platform/log_ignored.h"

namespace velkora::learning {

using stock::Record;

namespace {

// Runs one step of the undoing; a step that fails must not keep the others from running.
template <class F>
void guarded(F&& step) {
  try {
    step();
  } catch (...) {
    platform::log_ignored("demo session: a step of undoing the tour");
  }
}

// The member `key` of an object; null for anything else.
const Record& member(const Record& obj, const char* key) {
  static const Record none;
  if (!obj.is_object()) return none;
  const auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

std::vector<Record> records_of(const Record& list) {
  std::vector<Record> out;
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (const Record& r : list) out.push_back(r);
  return out;
}

// A card form left on a card that is gone would save a new card under the old id.
void clear_form_of_missing_card(ui::DepoTab& depo) {
  const stock::StockStore& st = depo.store();
  if (!st._stock_selected_id.empty() && !st.find_item_by_id(st._stock_selected_id)) depo._stock_clear_form();
}

QComboBox* unit_combo(TourHost& host) {
  return qobject_cast<QComboBox*>(host.widget(TourWidget::cable_unit_combo));
}

// The item whose data is `choice` becomes current; an unknown choice changes nothing.
void set_cable_unit(TourHost& host, const QString& choice) {
  QComboBox* combo = unit_combo(host);
  if (!combo) return;
  const int at = combo->findData(choice);
  if (at >= 0) combo->setCurrentIndex(at);
}

}  // namespace

LearningDemoSession::~LearningDemoSession() { wait_for_snapshot_write(); }

void LearningDemoSession::wait_for_snapshot_write() {
  if (_snapshot_write.valid()) _snapshot_write.wait();
  _snapshot_write = {};
}

bool LearningDemoSession::begin() {
  _cable_unit_before.reset();
  if (QComboBox* combo = unit_combo(_host)) _cable_unit_before = combo->currentData().toString();
  ui::DepoTab* depo = _host.depo_tab();
  if (!depo) return true;
  wait_for_snapshot_write();
  stock::StockStore& st = depo->store();
  // Links kept in memory by an earlier tour are no links of the user's.
  st.drop_tour_matches();
  auto snap = std::make_shared<LearningDepoSnapshot>(LearningDepoSnapshot::object());
  (*snap)["items"] = Record(st._stock_items);
  (*snap)["movements"] = Record(st._stock_movements);
  (*snap)["matches"] = st.dxf_matches();
  _sql_blocked = true;
  bool stored = false;
  try {
    // The unit first: whenever the flag is found, the unit to give back is found beside it.
    if (_cable_unit_before) store_learning_cable_unit(*_cable_unit_before);
    stored = set_learning_in_progress(true);
  } catch (...) {
    stored = false;
  }
  if (!stored) {
    // Whatever the store kept in memory of the failed write must not reach the disk later.
    guarded([] { set_learning_in_progress(false); });
    _sql_blocked = false;
    _cable_unit_before.reset();
    return false;
  }
  _depo_snapshot = std::move(snap);
  _demo_ids.clear();
  // Each thread opens a store of its own; Qt serialises their access to the same file.
  _snapshot_write = std::async(std::launch::async, [snapshot = _depo_snapshot] {
    try {
      set_learning_in_progress(true, *snapshot);
    } catch (...) {
      // Without the stored snapshot the recovery tells the tour's cards by their ids.
      platform::log_ignored("demo session: store the stock snapshot");
    }
  });
  return true;
}

void LearningDemoSession::seed_demo_products() {
  ui::DepoTab* depo = _host.depo_tab();
  if (!depo) return;
  stock::StockStore& st = depo->store();
  _demo_ids.clear();
  for (const DemoProduct& p : DEMO_PRODUCTS) {
    Record card = make_demo_card(p);
    _demo_ids.push_back(card["id"].get<std::string>());
    st._stock_items.push_back(std::move(card));
  }
  depo->_stock_refresh_tables();
  st.emit_stock_changed();
}

void LearningDemoSession::restore_depo(const std::function<void()>& lift_guard) {
  ui::DepoTab* depo = _host.depo_tab();
  const auto lift = [&] {
    if (lift_guard) guarded(lift_guard);
  };
  if (!depo || !_depo_snapshot) {
    lift();
    _depo_snapshot.reset();
    _demo_ids.clear();
    _sql_blocked = false;
    return;
  }
  stock::StockStore& st = depo->store();
  wait_for_snapshot_write();
  const std::shared_ptr<const LearningDepoSnapshot> held = std::move(_depo_snapshot);
  const LearningDepoSnapshot& snap = *held;
  // The lists are back in memory before anything may write them again: a save between lifting
  // the guard and the restore would store the tour's stock.
  st._stock_items = records_of(member(snap, "items"));
  st._stock_movements = records_of(member(snap, "movements"));
  st.drop_tour_matches();
  guarded([&] { clear_form_of_missing_card(*depo); });
  lift();
  // Nothing reached the store during the tour; the links are written back only when what it
  // holds now differs from the snapshot, so a stored text stays exactly as the user left it.
  guarded([&] {
    const Record& links = member(snap, "matches");
    if (st._stock_load_dxf_matches() != (links.is_object() ? links : Record::object()))
      st._stock_save_dxf_matches(links);
  });
  guarded([&] { depo->_stock_refresh_tables(); });
  guarded([&] { st.emit_stock_changed(); });
  // The store still holds the lists as the tour found them (it wrote nothing meanwhile): writing
  // them again would only cost time on a large stock.
  guarded([&] {
    if (!st.stored_lists_match()) st._stock_save();
  });
  _demo_ids.clear();
  _sql_blocked = false;
}

void LearningDemoSession::cleanup_scene() {
  const std::optional<std::filesystem::path> demo = tutorial_dxf_path();
  if (!demo) return;
  guarded([&] {
    const std::optional<std::filesystem::path> current = _host.current_path();
    if (current && same_file(*demo, *current)) _host.clear_drawing();
  });
  // A store that cannot be read or written stays as it is.
  guarded([&] { takeoff::remove_regions(_host.region_store_file(), *demo); });
}

void LearningDemoSession::restore_cable_unit() {
  const std::optional<QString> choice = std::move(_cable_unit_before);
  _cable_unit_before.reset();
  if (choice) set_cable_unit(_host, *choice);
}

void LearningDemoSession::finish(const std::function<void()>& lift_guard) {
  cleanup_scene();
  // After the demo drawing has left: the unit goes back for whatever the user works on next.
  guarded([&] { restore_cable_unit(); });
  restore_depo(lift_guard);
  // The snapshot's write must not land after the flag is cleared.
  wait_for_snapshot_write();
  guarded([] { set_learning_in_progress(false); });
}

bool _purge_demo_only(ui::DepoTab* depo, const std::optional<LearningDepoSnapshot>& snapshot) {
  if (!depo) return false;
  stock::StockStore& st = depo->store();
  std::set<std::string> before;  // ids of the cards the tour found
  if (snapshot)
    for (const Record& card : records_of(member(*snapshot, "items"))) before.insert(stock::field_text(card, "id"));

  std::set<std::string> demo;
  for (const Record& card : st._stock_items) {
    const std::string id = stock::field_text(card, "id");
    if (is_demo_code(stock::field_text(card, "code")) && is_uuid4_text(id) && !before.count(id)) demo.insert(id);
  }
  if (demo.empty()) return false;
  if (!st.stored_list_readable(stock::StockStore::kItemsKey) ||
      !st.stored_list_readable(stock::StockStore::kMovementsKey))
    return false;

  std::erase_if(st._stock_items, [&](const Record& c) { return demo.count(stock::field_text(c, "id")) > 0; });
  std::erase_if(st._stock_movements, [&](const Record& m) { return demo.count(stock::field_text(m, "item_id")) > 0; });
  stock::DxfMatchMap links = st._stock_load_dxf_matches();
  bool links_changed = false;
  for (auto it = links.begin(); it != links.end();) {
    if (demo.count(stock::value_text(*it))) {
      it = links.erase(it);
      links_changed = true;
    } else {
      ++it;
    }
  }
  if (links_changed) st._stock_save_dxf_matches(links);
  clear_form_of_missing_card(*depo);
  depo->_stock_refresh_tables();
  st._stock_save();
  return true;
}

bool recover_interrupted_learning(TourHost& host) {
  bool in_progress = false;
  guarded([&] { in_progress = is_learning_in_progress(); });
  if (!in_progress) return false;
  std::optional<LearningDepoSnapshot> snapshot;
  guarded([&] { snapshot = load_crash_snapshot(); });
  guarded([&] { _purge_demo_only(host.depo_tab(), snapshot); });
  LearningDemoSession(host).cleanup_scene();
  guarded([&] {
    if (const std::optional<QString> unit = load_learning_cable_unit()) set_cable_unit(host, *unit);
  });
  guarded([] { set_learning_in_progress(false); });
  guarded([&] { host.show_status(QString::fromUtf8(kRecoveredText), 8000); });
  return true;
}

}  // namespace velkora::learning
