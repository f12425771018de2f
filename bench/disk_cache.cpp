// Disk geometry cache: time to save and to load the scene of a large plan, against the time the
// worker needs to read the drawing itself.
//
//   bench_disk_cache [--segments N] [--saves N] [--general]
//
// --saves N repeats the save the window makes (texts written piece by piece) N times.
// --general also times the general JSON parser (one thread and parallel) on the layer and tag
// texts, for comparison.
// With PLAN_LARGE naming a drawing, that drawing is loaded by the worker pipeline and its scene is
// cached; otherwise (or when the load fails) a synthetic scene of N segments (default 20,000,000,
// about what the 90 MB plan yields) stands in. The cache folder lives under a temporary HOME.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "cad_engine/drawing/cache/disk_cache.h"
#include "cad_engine/drawing/cache/dxf_cache.h"
#include "cad_engine/drawing/cache/segment_text_json.h"
#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "platform/ascii_text.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "platform/text_forms.h"

namespace fs = std::filesystem;
using namespace velkora;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string ms(double s) { return platform::format_fixed(s * 1000.0, 1) + " ms"; }

StringColumnPtr column(std::vector<std::string> table, std::vector<std::uint32_t> ids) {
  return std::make_shared<const StringColumn>(StringColumn{std::move(table), std::move(ids)});
}

// A scene shaped like a large electrical plan: coordinates within ±50000, a few colours, some
// fifty layers, a third of the segments inside block references, fills and thousands of inserts.
DxfLoadResult synthetic_scene(std::size_t n_segments) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coord(-50000.0, 50000.0);
  std::uniform_real_distribution<double> step(-300.0, 300.0);
  const double palette[][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 1}, {1, 1, 0}, {0.5, 0.5, 0.5}};
  std::vector<double> buf;
  buf.reserve(n_segments * kSegmentStride);
  std::vector<std::string> layers;
  for (int i = 0; i < 50; ++i) layers.push_back("E-KAT" + std::to_string(i) + "-AYDINLATMA");
  std::vector<std::string> handles = {""}, blocks = {""};
  for (int i = 0; i < 20000; ++i) handles.push_back(platform::format_g(1000.0 + i, 8));
  for (int i = 0; i < 40; ++i) blocks.push_back("SEMBOL_" + std::to_string(i));
  std::vector<std::uint32_t> layer_ids, handle_ids, block_ids;
  std::vector<std::uint8_t> lt(n_segments), alpha(n_segments, 255);
  double x = 0, y = 0;
  for (std::size_t i = 0; i < n_segments; ++i) {
    if (i % 8 == 0) { x = coord(rng); y = coord(rng); }
    const double x2 = std::clamp(x + step(rng), -50000.0, 50000.0);
    const double y2 = std::clamp(y + step(rng), -50000.0, 50000.0);
    const double* c = palette[(i / 64) % 5];
    buf.insert(buf.end(), {x, y, x2, y2, c[0], c[1], c[2]});
    x = x2;
    y = y2;
    layer_ids.push_back(static_cast<std::uint32_t>((i / 500) % layers.size()));
    const bool in_block = (i / 30) % 3 == 0;
    handle_ids.push_back(in_block ? static_cast<std::uint32_t>(1 + (i / 30) % 20000) : 0);
    block_ids.push_back(in_block ? static_cast<std::uint32_t>(1 + (i / 30) % 40) : 0);
    lt[i] = static_cast<std::uint8_t>((i / 1000) % 4 == 0 ? 2 : 0);
  }
  std::vector<double> fill;
  for (int t = 0; t < 100000; ++t) {
    const double fx = coord(rng), fy = coord(rng);
    fill.insert(fill.end(), {fx, fy, fx + 10, fy, fx, fy + 10, 0.3, 0.3, 0.3});
  }
  auto inserts = std::make_shared<std::vector<InsertRef>>();
  nlohmann::ordered_json fps = nlohmann::ordered_json::object();
  for (int i = 1; i <= 20000; ++i) {
    inserts->push_back({handles[i], blocks[1 + i % 40], coord(rng), coord(rng)});
    fps[handles[i]] = nlohmann::ordered_json::array({i % 40, 12, 3.5, 0.25});
  }
  DxfLoadResult r;
  r.line_buf = std::make_shared<const std::vector<double>>(std::move(buf));
  r.origin_x = 512345.5;
  r.origin_y = 4412345.25;
  r.file_name = "plan_90mb.dxf";
  r.load_report = std::make_shared<const nlohmann::ordered_json>(
      nlohmann::ordered_json{{"segments", n_segments}, {"warnings", nlohmann::ordered_json::array()}});
  r.layers = column(layers, std::move(layer_ids));
  r.unit_label = "mm";
  r.inserts = std::move(inserts);
  r.tags = {column(handles, std::move(handle_ids)), column(blocks, std::move(block_ids))};
  r.fingerprints = std::make_shared<const nlohmann::ordered_json>(std::move(fps));
  r.fill_buf = std::make_shared<const std::vector<double>>(std::move(fill));
  r.linetypes = std::make_shared<const std::vector<std::uint8_t>>(std::move(lt));
  r.alphas = std::make_shared<const std::vector<std::uint8_t>>(std::move(alpha));
  return r;
}

// One disk-cache load in a process of its own, as when the program is started again and opens
// the drawing: no memory of an earlier load is there to reuse. Prints the seconds it took.
int load_child(const char* drawing, const char* mode_key) {
  const auto t0 = Clock::now();
  const CachedDxfPtr hit = disk_cache_load(drawing, std::string_view(mode_key));
  const double s = seconds_since(t0);
  if (!hit) return 1;
  std::printf("%s\n", platform::format_shortest(s).c_str());
  return 0;
}

// Runs load_child in a new process and returns its time, or a negative value when it failed.
double timed_child_load(const fs::path& dir, const fs::path& drawing, const std::string& mode_key) {
  const fs::path out = dir / "child-load.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string self = "/proc/self/exe", flag = "--load-child", d = drawing.string(), m = mode_key;
  char* args[] = {self.data(), flag.data(), d.data(), m.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1.0;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  std::FILE* f = std::fopen(out.c_str(), "r");
  if (!f) return -1.0;
  char line[64] = {};
  const bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) return -1.0;
  return platform::parse_double(platform::trim_ascii_space(line)).value_or(-1.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--load-child") return load_child(argv[2], argv[3]);
  std::size_t n_segments = 20'000'000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--segments") n_segments = std::stoull(argv[i + 1]);
  }
  int saves = 1;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--saves") saves = std::stoi(argv[i + 1]);
  }
  bool general = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--general") general = true;
  }

  char tmpl[] = "/tmp/velkora-bench-cache-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path home = tmpl;
  const std::optional<std::string> old_home = platform::env_get("HOME");
  platform::env_set("HOME", home.string());

  fs::path drawing;
  DxfLoadResult scene;
  double read_s = -1.0;
  const std::optional<std::string> plan = platform::env_get("PLAN_LARGE");
  if (plan && fs::is_regular_file(*plan)) {
    try {
      DxfLoadOptions opts;
      opts.print_summary = false;
      // The worker's time varies from run to run on a shared machine: the median of three.
      std::vector<double> reads;
      for (int i = 0; i < 3; ++i) {
        scene = DxfLoadResult();  // the previous scene is returned outside the timed part
        const auto t0 = Clock::now();
        DxfLoadOutcome out = run_dxf_load(*plan, opts, {});
        reads.push_back(seconds_since(t0));
        scene = std::move(out.result);
      }
      drawing = *plan;
      std::printf("drawing %s: worker loads %s, %s, %s; %zu segments\n", plan->c_str(),
                  ms(reads[0]).c_str(), ms(reads[1]).c_str(), ms(reads[2]).c_str(),
                  scene.line_buf ? scene.line_buf->size() / kSegmentStride : 0);
      std::sort(reads.begin(), reads.end());
      read_s = reads[1];
    } catch (const std::exception& e) {
      std::printf("drawing %s could not be loaded (%s); synthetic scene instead\n", plan->c_str(),
                  e.what());
    }
  }
  if (drawing.empty()) {
    drawing = home / "plan_90mb.dxf";
    std::FILE* f = std::fopen(drawing.c_str(), "wb");
    if (f) { std::fputs("0\nEOF\n", f); std::fclose(f); }
    scene = synthetic_scene(n_segments);
    std::printf("synthetic scene: %zu segments, %zu fill triangles\n", n_segments,
                scene.fill_buf->size() / 9);
  }

  const std::string mode_key = "glyph=0;layout=modelspace";
  {
    // The column writers alone (the record below makes these texts beside its other parts).
    const auto t0 = Clock::now();
    CachedDxf texts;
    write_segment_texts(texts, scene.layers, scene.tags);
    std::printf("layer and tag texts alone: %s\n", ms(seconds_since(t0)).c_str());
  }
  // What the open flow does after a worker load: one record for both caches, then the save.
  const auto t_save = Clock::now();
  const CachedDxf record = cached_dxf_from_load_result(scene, 1);
  const double record_s = seconds_since(t_save);
  const bool saved = disk_cache_save(drawing, record, mode_key);
  const double save_s = seconds_since(t_save);
  if (!saved) {
    std::printf("disk cache save failed\n");
    return 1;
  }
  const fs::path file = disk_cache_file(drawing, mode_key);
  std::printf("record with JSON texts: %s (layers %s MB, tags %s MB)\n", ms(record_s).c_str(),
              platform::format_fixed(static_cast<double>(record.layers_json.value_or("").size()) / (1 << 20), 1).c_str(),
              platform::format_fixed(static_cast<double>(record.segment_tags_json.value_or("").size()) / (1 << 20), 1).c_str());
  std::printf("save (record + JSON texts + archive + atomic write): %s, file %s MB\n",
              ms(save_s).c_str(),
              platform::format_fixed(static_cast<double>(fs::file_size(file)) / (1 << 20), 1).c_str());

  // As the window saves (the in-memory cache's record of values, its per-segment texts written
  // piece by piece from the columns as the file is compressed), `saves` times.
  for (int i = 0; i < saves; ++i) {
    const auto t0 = Clock::now();
    const CachedDxf values = with_value_texts(cached_dxf_values_only(scene, 1), /*per_segment=*/false);
    if (!disk_cache_save(drawing, values, mode_key)) {
      std::printf("disk cache save failed\n");
      return 1;
    }
    std::printf("save as the window does (texts piece by piece) %d: %s\n", i + 1, ms(seconds_since(t0)).c_str());
  }

  std::vector<double> loads;
  CachedDxfPtr hit;
  for (int i = 0; i < 3; ++i) {
    hit.reset();  // the previous hit's memory is returned outside the timed part
    const auto t0 = Clock::now();
    hit = disk_cache_load(drawing, mode_key);
    loads.push_back(seconds_since(t0));
    std::printf("load %d: %s\n", i + 1, ms(loads.back()).c_str());
    if (!hit) {
      std::printf("disk cache load missed\n");
      return 1;
    }
  }
  std::sort(loads.begin(), loads.end());
  std::printf("load (archive + arrays + meta), best of 3: %s, median %s\n", ms(loads[0]).c_str(),
              ms(loads[1]).c_str());
  // The figure that counts for the user: the first load in a freshly started program.
  std::vector<double> fresh;
  for (int i = 0; i < 3; ++i) {
    const double s = timed_child_load(home, drawing, mode_key);
    if (s < 0) {
      std::printf("disk cache load in a new process failed\n");
      return 1;
    }
    fresh.push_back(s);
    std::printf("load in a new process %d: %s\n", i + 1, ms(s).c_str());
  }
  std::sort(fresh.begin(), fresh.end());

  // What the open flow does next with a hit: the five texts converted side by side, the
  // per-segment ones straight into their columns, each large one on several threads. The results
  // are kept until the timing ends: the scene keeps them too, so their release is not part of it.
  struct Converted {
    StringColumnPtr layers;
    SegmentTags tags;
    nlohmann::ordered_json stats, inserts, fingerprints;
    double layers_s = 0, tags_s = 0, inserts_s = 0, fingerprints_s = 0;  // each task's own time
  };
  const auto conversion = [&hit] {
    const auto t0 = Clock::now();
    Converted out;
    auto stats = std::async(std::launch::async, [&hit] {
      return hit->stats_json ? platform::json_parse_parallel(*hit->stats_json) : nlohmann::ordered_json();
    });
    auto tags = std::async(std::launch::async, [&hit, &out, t0] {
      auto v = hit->segment_tags_json ? read_segment_tags_json(*hit->segment_tags_json) : SegmentTags{};
      out.tags_s = seconds_since(t0);
      return v;
    });
    auto inserts = std::async(std::launch::async, [&hit, &out, t0] {
      auto v = hit->inserts_json ? platform::json_parse_parallel(*hit->inserts_json) : nlohmann::ordered_json();
      out.inserts_s = seconds_since(t0);
      return v;
    });
    auto fingerprints = std::async(std::launch::async, [&hit, &out, t0] {
      auto v = hit->fingerprints_json ? platform::json_parse_parallel(*hit->fingerprints_json)
                                      : nlohmann::ordered_json();
      out.fingerprints_s = seconds_since(t0);
      return v;
    });
    out.layers = hit->layers_json ? read_string_column_json(*hit->layers_json) : nullptr;
    out.layers_s = seconds_since(t0);
    out.tags = tags.get();
    out.stats = stats.get();
    out.inserts = inserts.get();
    out.fingerprints = fingerprints.get();
    return out;
  };
  std::vector<double> conversions;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    auto out = conversion();
    conversions.push_back(seconds_since(t0));
    std::printf("conversion %d: %zu layers in %s, %zu/%zu tags in %s, %zu inserts in %s, %zu fingerprints in %s\n",
                i + 1, out.layers ? out.layers->size() : 0, ms(out.layers_s).c_str(),
                out.tags.handles ? out.tags.handles->size() : 0,
                out.tags.blocks ? out.tags.blocks->size() : 0, ms(out.tags_s).c_str(), out.inserts.size(),
                ms(out.inserts_s).c_str(), out.fingerprints.size(), ms(out.fingerprints_s).c_str());
  }
  std::printf("conversion of the cached texts as the open flow does it (all side by side): %s, %s, %s",
              ms(conversions[0]).c_str(), ms(conversions[1]).c_str(), ms(conversions[2]).c_str());
  std::sort(conversions.begin(), conversions.end());
  const double json_s = conversions[1];
  std::printf("; best %s, median %s\n", ms(conversions[0]).c_str(), ms(conversions[1]).c_str());

  // Each text alone, the parallel readers against the sequential one (results released outside
  // the timing).
  std::string each;
  const auto timed = [&each](const char* label, const std::optional<std::string>& text, auto read) {
    if (!text) return;
    const auto t0 = Clock::now();
    auto kept = read(*text);
    each += std::string(" ") + label + " " +
            platform::format_fixed(static_cast<double>(text->size()) / (1 << 20), 1) + " MB " +
            ms(seconds_since(t0)) + ";";
  };
  timed("layers", hit->layers_json, [](const std::string& t) { return read_string_column_json(t); });
  timed("tags", hit->segment_tags_json, [](const std::string& t) { return read_segment_tags_json(t); });
  for (const auto& [label, text] : {std::pair{"inserts", &hit->inserts_json},
                                    std::pair{"fingerprints", &hit->fingerprints_json},
                                    std::pair{"stats", &hit->stats_json}}) {
    timed(label, *text, [](const std::string& t) { return platform::json_parse_parallel(t); });
  }
  std::printf("each text alone, parallel readers:%s\n", each.c_str());
  each.clear();
  for (const auto& [label, text] : {std::pair{"inserts", &hit->inserts_json},
                                    std::pair{"fingerprints", &hit->fingerprints_json},
                                    std::pair{"stats", &hit->stats_json}}) {
    timed(label, *text, [](const std::string& t) { return platform::json_parse(t); });
  }
  std::printf("general parse of the other texts (one thread):%s\n", each.c_str());
  if (general) {
    each.clear();
    timed("layers", hit->layers_json, [](const std::string& t) { return platform::json_parse(t); });
    timed("tags", hit->segment_tags_json, [](const std::string& t) { return platform::json_parse(t); });
    std::printf("general parse of the layer and tag texts, for comparison (one thread):%s\n", each.c_str());
    each.clear();
    timed("layers", hit->layers_json, [](const std::string& t) { return platform::json_parse_parallel(t); });
    timed("tags", hit->segment_tags_json, [](const std::string& t) { return platform::json_parse_parallel(t); });
    std::printf("general parallel parse of the layer and tag texts:%s\n", each.c_str());
  }
  if (read_s > 0) {
    std::printf("worker load (median) / disk cache load: best %sx, median %sx (median with JSON parse: %sx)\n",
                platform::format_fixed(read_s / loads[0], 1).c_str(),
                platform::format_fixed(read_s / loads[1], 1).c_str(),
                platform::format_fixed(read_s / (loads[1] + json_s), 1).c_str());
    std::printf("worker load (median) / disk cache load in a new process: median %sx (with JSON parse: %sx)\n",
                platform::format_fixed(read_s / fresh[1], 1).c_str(),
                platform::format_fixed(read_s / (fresh[1] + json_s), 1).c_str());
  }

  std::error_code ec;
  fs::remove_all(home, ec);
  if (old_home) platform::env_set("HOME", *old_home);
  return 0;
}
