#include "cad_engine/takeoff/region_store.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/json_text.h"
#include "platform/log_ignored.h"
#include "platform/paths.h"

namespace velkora::takeoff {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

enum class StoreState { missing, unreadable, readable };

struct StoreContent {
  StoreState state = StoreState::missing;
  ordered_json object = ordered_json::object();
};

// The store as it is on disk: missing, unreadable (cannot be opened or read, is not JSON, or its
// top level is not an object), or its object.
StoreContent read_store(const fs::path& store) {
  StoreContent out;
  std::error_code ec;
  if (!fs::exists(store, ec)) {
    // A failure to even look counts as unreadable: writing then keeps a copy first.
    if (ec) out.state = StoreState::unreadable;
    return out;
  }
  out.state = StoreState::unreadable;
  std::ifstream in(store, std::ios::binary);
  if (!in) return out;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return out;
  try {
    ordered_json parsed = platform::json_parse(text);
    if (!parsed.is_object()) return out;
    out.object = std::move(parsed);
    out.state = StoreState::readable;
  } catch (const platform::JsonParseError& error) {
    platform::log_ignored("region store: parse the store file", error);
  }
  return out;
}

void write_store(const fs::path& store, const ordered_json& object) {
  platform::write_file_atomic(store, platform::json_dump(object, 2));
}

}  // namespace

fs::path region_store_path(const fs::path& program_folder) { return program_folder / std::string(kRegionStoreFileName); }

std::string region_store_key(const fs::path& drawing) { return platform::resolved_path_text(drawing); }

std::vector<RegionDef> load_regions(const fs::path& store, const fs::path& drawing) {
  try {
    const StoreContent content = read_store(store);
    if (content.state != StoreState::readable) return {};
    const auto entry = content.object.find(region_store_key(drawing));
    if (entry == content.object.end()) return {};
    return regions_from_json(*entry);
  } catch (const std::exception& error) {
    platform::log_ignored("region store: read the drawing's regions", error);
    return {};
  }
}

void save_regions(const fs::path& store, const fs::path& drawing, const std::vector<RegionDef>& regions) {
  StoreContent content = read_store(store);
  // A store that cannot be read holds entries of other drawings that would be lost for good.
  if (content.state == StoreState::unreadable) platform::keep_bad_copy(store);
  ordered_json list = ordered_json::array();
  for (const RegionDef& r : regions) list.push_back(region_to_json(r));
  // An existing entry keeps its place among the others.
  content.object[region_store_key(drawing)] = std::move(list);
  write_store(store, content.object);
}

bool remove_regions(const fs::path& store, const fs::path& drawing) {
  StoreContent content = read_store(store);
  if (content.state != StoreState::readable) return false;
  if (content.object.erase(region_store_key(drawing)) == 0) return false;
  write_store(store, content.object);
  return true;
}

}  // namespace velkora::takeoff
