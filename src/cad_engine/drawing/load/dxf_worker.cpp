#include "cad_engine/drawing/load/dxf_worker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "cad_engine/drawing/load/dxf_insunits.h"
#include "cad_engine/drawing/load/fill_path.h"
#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/drawing/load/load_stats.h"
#include "cad_engine/drawing/load/normalize.h"
#include "cad_engine/drawing/shapes/fill_buffer.h"
#include "cad_engine/drawing/shapes/seg_index.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "cad_engine/drawing/shapes/text_path.h"
#include "cad_engine/dxf/geom_flatten.h"
#include "cad_engine/dxf/reader.h"
#include "cad_engine/drawing/load/load_stopped.h"
#include "platform/env.h"
#include "platform/log_ignored.h"
#include "platform/parallel.h"
#include "platform/text_forms.h"
#include "platform/unicode.h"

namespace velkora {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

constexpr std::size_t kLargeSceneSegments = 2000000;
constexpr std::size_t kMaxRecoverWarnings = 5;
constexpr std::size_t kRecoverWarningChars = 80;

void emit_safely(const LoadProgressFn& progress, int pct, const std::string& text) {
  if (!progress) return;
  try {
    progress(pct, text);
  } catch (...) {
    platform::log_ignored("load worker: progress report failed, the load goes on");
  }
}

void print_line(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

double file_size_mb(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return 0.0;
  return static_cast<double>(size) / 1024.0 / 1024.0;
}

double flatten_distance_from_env() {
  const std::string text = platform::env_get("DORVANTIX_FLATTEN").value_or("0.28");
  const auto value = platform::parse_double(text);
  if (!value) throw std::runtime_error("could not convert string to float: '" + text + "'");
  return *value;
}

struct FillWork {
  std::vector<FillTriangle9> triangles;
  std::vector<std::string> failures;
  std::string error;  // set when the fill collection failed as a whole
  double seconds = 0.0;
};

struct RefWork {
  std::vector<InsertRef> refs;  // world coordinates
  InsertFingerprintMap fingerprints;
  std::string budget_warning;  // non-empty when the list was cut short by the work budget
  double seconds = 0.0;
};

struct ReadOutcome {
  dxf::Document doc;
  std::vector<std::string> recover_warnings;
};

// The strict read first; a file it refuses as broken or unreadable gets the recovering read,
// whose error (if it fails too) is the one the user sees.
ReadOutcome read_drawing(const std::string& path) {
  ReadOutcome out;
  try {
    out.doc = dxf::read_file(path);
    return out;
  } catch (const dxf::StructureError& e) {
    platform::log_ignored("load worker: strict read refused the file, the recovering read follows", e);
  } catch (const dxf::IoError& e) {
    platform::log_ignored("load worker: strict read failed, the recovering read follows", e);
  }
  dxf::RecoverResult rec = dxf::recover_read_file(path);
  out.doc = std::move(rec.document);
  for (std::size_t i = 0; i < rec.audit_errors.size() && i < kMaxRecoverWarnings; ++i)
    out.recover_warnings.push_back(
        "recover: " + platform::cut_code_points(rec.audit_errors[i], kRecoverWarningChars));
  return out;
}

// A per-segment text column made from the extraction's interned ids, which it takes over: they
// are stored as narrow as the table allows and the extraction's 32-bit array is freed at once.
StringColumnPtr take_column(const StringInterner& interner, std::vector<std::uint32_t>& ids) {
  auto col = std::make_shared<StringColumn>();
  col->table = interner.table();
  col->ids = ids;
  std::vector<std::uint32_t>().swap(ids);
  return col;
}

// The same with the table in character-code order (ids renumbered to match): the window numbers
// layers in that order and can then use the column's own ids as the layer numbers.
StringColumnPtr take_sorted_column(const StringInterner& interner, std::vector<std::uint32_t>& ids) {
  const std::vector<std::string>& table = interner.table();
  std::vector<std::uint32_t> order(table.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&table](std::uint32_t a, std::uint32_t b) { return table[a] < table[b]; });
  if (std::is_sorted(order.begin(), order.end())) return take_column(interner, ids);
  std::vector<std::uint32_t> renumber(table.size());
  auto col = std::make_shared<StringColumn>();
  col->table.reserve(table.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    renumber[order[i]] = i;
    col->table.push_back(table[order[i]]);
  }
  // The renumbered ids go straight into the narrow column.
  col->ids = TextIds::with_bound(table.size());
  col->ids.visit_storage([&](auto& narrow) {
    using W = typename std::decay_t<decltype(narrow)>::value_type;
    narrow.resize(ids.size());
    constexpr std::size_t kPiece = 1u << 20;
    platform::run_parallel((ids.size() + kPiece - 1) / kPiece, [&](std::size_t p) {
      const std::size_t end = std::min(ids.size(), (p + 1) * kPiece);
      for (std::size_t i = p * kPiece; i < end; ++i) narrow[i] = static_cast<W>(renumber[ids[i]]);
    });
  });
  std::vector<std::uint32_t>().swap(ids);
  return col;
}

// The rows of `col` whose flag in `keep` is set, at the column's width.
StringColumnPtr filtered_column(const StringColumnPtr& col, const std::vector<std::uint8_t>& keep) {
  auto out = std::make_shared<StringColumn>();
  out->table = col->table;
  out->ids = TextIds::with_bound(col->table.size());
  const std::size_t n = std::min(col->ids.size(), keep.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) kept += keep[i] ? 1 : 0;
  out->ids.reserve(kept);
  col->ids.visit([&](auto ids) {
    for (std::size_t i = 0; i < n; ++i)
      if (keep[i]) out->ids.push_back(ids[i]);
  });
  return out;
}

nlohmann::ordered_json layouts_json(const dxf::Document& doc) {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  try {
    for (const auto& [name, count] : list_layout_names(doc))
      arr.push_back(nlohmann::ordered_json::array({name, count}));
  } catch (...) {
    platform::log_ignored("load worker: layout list for the load report, left empty");
    return nlohmann::ordered_json::array();
  }
  return arr;
}

nlohmann::ordered_json dxf_meta_json(const dxf::Document& doc, const std::string& unit_label) {
  nlohmann::ordered_json meta = nlohmann::ordered_json::object();
  meta["dxfversion"] = doc.dxfversion.empty() ? std::string("?") : doc.dxfversion;
  const std::string_view release = doc.acad_release();
  meta["acad_release"] = release.empty() ? std::string("?") : std::string(release);
  meta["layer_count"] = static_cast<std::int64_t>(doc.layers.size());
  meta["block_count"] = static_cast<std::int64_t>(doc.blocks.size());
  meta["ins_units"] = unit_label;
  return meta;
}

std::string glyph_cache_suffix() {
  try {
    const GlyphCacheStats g = glyph_cache_stats();
    return ", glyph_cache=" + std::to_string(g.size) + " hit=" + std::to_string(g.hits) +
           " miss=" + std::to_string(g.misses);
  } catch (...) {
    platform::log_ignored("load worker: glyph cache figures for the summary line, left out");
    return {};
  }
}

}  // namespace

// ---- the heartbeat ---------------------------------------------------------------------------------

// A tick emits while holding the lock that stop() takes, and stop() joins the thread: once stop()
// has returned no tick can come, so the 20 % text is the next thing the user sees.
ReadHeartbeat::ReadHeartbeat(double file_size_mb, LoadProgressFn sink,
                             std::chrono::milliseconds period)
    : file_size_mb_(file_size_mb), sink_(std::move(sink)), period_(period), start_(Clock::now()),
      thread_([this] { loop(); }) {}

ReadHeartbeat::~ReadHeartbeat() { stop(); }

void ReadHeartbeat::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ReadHeartbeat::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  bool sink_failed = false;
  while (!stopped_) {
    if (cv_.wait_for(lock, period_, [this] { return stopped_; })) break;
    const double elapsed = seconds_since(start_);
    if (!sink_) continue;
    try {
      sink_(heartbeat_percent(elapsed, file_size_mb_), heartbeat_text(elapsed, file_size_mb_));
    } catch (...) {
      // A failing progress sink must not end the load; said once per heartbeat.
      if (!sink_failed) platform::log_ignored("read heartbeat: progress report failed");
      sink_failed = true;
    }
  }
}

int heartbeat_percent(double elapsed_s, double file_size_mb) {
  const double estimate = std::max(2.0, file_size_mb * 0.22);
  const double fraction = std::clamp(elapsed_s / estimate, 0.0, 0.99);
  return 2 + static_cast<int>(platform::round_half_even(16.0 * fraction));
}

std::string heartbeat_text(double elapsed_s, double file_size_mb) {
  const std::string secs = platform::format_fixed(elapsed_s, 0);
  if (file_size_mb >= 1.0)
    return "DXF okunuyor… " + platform::format_fixed(file_size_mb, 0) + " MB (" + secs + " sn)";
  return "DXF okunuyor… (" + secs + " sn)";
}

std::string read_start_text(double file_size_mb) {
  if (file_size_mb > 100.0)
    return "Büyük DXF okunuyor… " + platform::format_fixed(file_size_mb, 0) +
           " MB (1-3 dakika sürebilir)";
  if (file_size_mb > 30.0) return "DXF okunuyor… " + platform::format_fixed(file_size_mb, 0) + " MB";
  return "DXF okunuyor…";
}

int geometry_percent(long long processed, long long total) {
  if (total <= 0) return 25;
  const double fraction =
      std::clamp(static_cast<double>(processed) / static_cast<double>(total), 0.0, 1.0);
  return 25 + static_cast<int>(platform::round_half_even(40.0 * fraction));
}

namespace {

// The load's progress steps: each first gives up when the load's stop was requested, then
// reports (a failing report is carried past).
struct LoadSteps {
  const LoadProgressFn& progress;
  std::stop_token stop;
  void operator()(int pct, const std::string& text) const {
    throw_if_stop_requested(stop);
    emit_safely(progress, pct, text);
  }
};

// The read, with the heartbeat as the sign of life while the reader blocks.
ReadOutcome read_with_heartbeat(const std::string& path, double size_mb, const LoadProgressFn& progress) {
  ReadOutcome read;
  ReadHeartbeat heartbeat(size_mb, progress);
  try {
    read = read_drawing(path);
  } catch (...) {
    heartbeat.stop();
    throw;
  }
  heartbeat.stop();
  return read;
}

// Fills and the block references with their fingerprints need only the document (and the
// origin, applied afterwards), so they are worked out beside the extraction instead of after
// it; their results are taken, in the usual order, at their own steps. Both jobs end before the
// load returns, also when it throws (the futures wait when destroyed).
struct SideJobs {
  std::future<FillWork> fills;
  std::future<RefWork> refs;
};

SideJobs start_side_jobs(const dxf::Document& doc, const DxfLoadOptions& options) {
  SideJobs jobs;
  jobs.fills = std::async(std::launch::async, [&doc] {
    FillWork w;
    const auto t = Clock::now();
    try {
      w.triangles = fill_triangles_from_doc(doc, &w.failures);
    } catch (const std::exception& e) {
      w.error = e.what();
      if (w.error.empty()) w.error = "error";
    }
    w.seconds = seconds_since(t);
    return w;
  });
  jobs.refs = std::async(std::launch::async, [&doc, &options] {
    RefWork w;
    const auto t = Clock::now();
    // The list has a budget of the extraction's size but its own count (the two run side by
    // side); the fingerprint map holds at most one entry per listed reference.
    dxf::ExpansionBudget budget(options.expansion_budget);
    w.refs = collect_modelspace_inserts_wcs(doc, budget);
    w.budget_warning = budget.warning();
    w.fingerprints = build_shared_fingerprint_map(doc, w.refs);
    w.seconds = seconds_since(t);
    return w;
  });
  return jobs;
}

// The extraction of the segments, reporting its progress through `step`.
void extract_segments(const dxf::Document& doc, const DxfLoadOptions& options, bool glyph_text, double size_mb,
                      double flatten, const LoadSteps& step, ColoredSegmentColumns& cols, GeometryLoadStats& stats) {
  try {
    clear_glyph_cache();
  } catch (...) {
    platform::log_ignored("load worker: clear the glyph cache");
  }
  ExtractOptions ex;
  ex.flatten_distance = flatten;
  ex.layout_name = options.layout_name;
  ex.include_text = options.include_text;
  ex.expansion_budget = options.expansion_budget;
  ex.glyph_text = glyph_text;
  // Plans yield roughly one segment per four to eight bytes of DXF text (more with glyph
  // text); reserving for one per four bytes leaves at most the last regrowth to chance.
  ex.reserve_segments = static_cast<std::size_t>(std::min(size_mb * 1024.0 * 1024.0 / 4.0, 64.0e6));
  ex.progress = [&step](long long processed, long long total) {
    if (total <= 0) return;
    step(geometry_percent(processed, total),
         "Geometri: " + std::to_string(processed) + "/" + std::to_string(total) + " entity");
  };
  colored_segments_from_doc(doc, cols, stats, ex);
}

// The line buffer and the per-segment columns into `result`, with the origin policy applied.
// The line buffer is the extraction's own number column, taken over rather than copied: a
// large plan has tens of millions of segments, and every copy of the buffer costs a second of
// memory traffic and a buffer's worth of peak memory. The origin policy checks it for
// non-finite values with the line buffer's own text and shifts it in place.
OriginPolicyResult take_line_buffer(ColoredSegmentColumns& cols, GeometryLoadStats& stats, std::size_t n_segs,
                                    DxfLoadResult& result) {
  std::vector<std::uint8_t> linetypes = std::move(cols.linetype);
  std::vector<std::uint8_t> alphas = std::move(cols.alpha);
  std::vector<std::uint8_t> kinds = std::move(cols.kind);
  StringColumnPtr layers = take_sorted_column(cols.layers, cols.layer);
  StringColumnPtr handles = take_column(cols.handles, cols.handle);
  StringColumnPtr blocks = take_column(cols.blocks, cols.block);
  OriginPolicyResult origin = apply_origin_policy(std::move(cols.xyrgb), stats);
  cols = ColoredSegmentColumns{};
  result.origin_x = origin.origin_x;
  result.origin_y = origin.origin_y;
  if (!origin.keep.empty()) {
    layers = filtered_column(layers, origin.keep);
    handles = filtered_column(handles, origin.keep);
    blocks = filtered_column(blocks, origin.keep);
    if (linetypes.size() == n_segs) linetypes = keep_by_mask(linetypes, origin.keep);
    if (alphas.size() == n_segs) alphas = keep_by_mask(alphas, origin.keep);
    if (kinds.size() == n_segs) kinds = keep_by_mask(kinds, origin.keep);
  }
  result.layers = std::move(layers);
  result.tags.handles = std::move(handles);
  result.tags.blocks = std::move(blocks);
  result.line_buf = std::make_shared<const std::vector<double>>(std::move(origin.buf));
  result.linetypes = std::make_shared<const std::vector<std::uint8_t>>(std::move(linetypes));
  result.alphas = std::make_shared<const std::vector<std::uint8_t>>(std::move(alphas));
  result.kinds = std::make_shared<const std::vector<std::uint8_t>>(std::move(kinds));
  // The origin and the far-segment bounds, for the fills and block references.
  origin.buf = {};
  origin.keep = {};
  return origin;
}

// The fill job's triangles into `result`, shifted by the origin, far ones dropped; its seconds.
double take_fills(std::future<FillWork>& job, const OriginPolicyResult& origin, GeometryLoadStats& stats,
                  DxfLoadResult& result) {
  FillWork work = job.get();
  if (work.error.empty()) {
    for (const auto& f : work.failures) stats.add_warning("fill collect: " + f);
  } else {
    work.triangles.clear();
    stats.add_warning("fill collect: " + work.error);
  }
  std::vector<double> flat9 = fill_triangles_to_flat9(work.triangles);
  work.triangles = {};
  std::vector<double> shifted = fill_flat9_subtract_origin(flat9, origin.origin_x, origin.origin_y);
  flat9 = {};
  result.fill_buf = std::make_shared<const std::vector<double>>(
      drop_far_fill_triangles(std::move(shifted), stats, origin.reach, origin.body_x, origin.body_y));
  return work.seconds;
}

// The reference job's block references (shifted by the origin) and fingerprints into `result`;
// its seconds.
double take_block_references(std::future<RefWork>& job, const OriginPolicyResult& origin, GeometryLoadStats& stats,
                             DxfLoadResult& result) {
  RefWork work = job.get();
  auto refs = std::make_shared<std::vector<InsertRef>>(std::move(work.refs));
  for (auto& r : *refs) {
    r.x -= origin.origin_x;
    r.y -= origin.origin_y;
  }
  result.inserts = refs;
  result.fingerprint_map = std::make_shared<const InsertFingerprintMap>(std::move(work.fingerprints));
  // A list cut short says so as the extraction does; when the extraction's budget ran out as
  // well (the usual case: it spends at least as much per cell), its warning already stands.
  const bool said = std::any_of(stats.warnings.begin(), stats.warnings.end(), [](const std::string& w) {
    return w.rfind("expansion budget", 0) == 0;
  });
  if (!work.budget_warning.empty() && !said) {
    ++stats.insert_virtual_expand_fail;
    stats.add_warning(work.budget_warning);
  }
  return work.seconds;
}

// The "[DXF] ..." summary lines.
void print_load_summary(const std::string& file_name, const DxfLoadTimings& t, double flatten, std::size_t n_segs,
                        std::size_t n_tris, const std::string& qa) {
  print_line("[DXF] " + file_name + ": read " + platform::format_fixed(t.read_s, 3) + "s + geom " +
             platform::format_fixed(t.extract_s, 3) + "s + fill " + platform::format_fixed(t.fills_s, 3) +
             "s (flatten=" + platform::format_g(flatten) + ") = " +
             platform::format_fixed(t.read_s + t.extract_s + t.fills_s, 3) + "s; toplam " +
             platform::format_fixed(t.total_s, 3) + "s, " + std::to_string(n_segs) + " segment, " +
             std::to_string(n_tris) + " dolgu üçgen" + glyph_cache_suffix());
  if (qa != "geometri yolu temiz") print_line("[DXF] QA: " + qa);
}

// The load report: the statistics, the layouts, the file's metadata, the recovering read's
// warnings and the large-scene warning.
nlohmann::ordered_json load_report(const GeometryLoadStats& stats, const ReadOutcome& read, const DxfLoadResult& result,
                                   std::size_t n_segs, bool print_summary) {
  const dxf::Document& doc = read.doc;
  nlohmann::ordered_json report = stats.to_dict();
  report["layouts"] = layouts_json(doc);
  try {
    report["dxf_meta"] = dxf_meta_json(doc, result.unit_label);
  } catch (...) {
    platform::log_ignored("load worker: file metadata for the load report, left out");
  }
  if (!read.recover_warnings.empty()) {
    report["recover_warnings"] = read.recover_warnings;
    if (print_summary)
      print_line("[DXF] " + result.file_name + ": bozuk DXF onarıldı (" +
                 std::to_string(read.recover_warnings.size()) + " uyarı)");
  }
  if (n_segs > kLargeSceneSegments)
    report["large_file_warning"] =
        "Çok büyük çizim (" + platform::format_int_grouped(static_cast<std::int64_t>(n_segs)) +
        " segment). Detaylı zoom için yakınlaşın; uzaktan render ekran kartını zorlayabilir.";
  return report;
}

}  // namespace

DxfLoadOutcome run_dxf_load(const std::string& path, const DxfLoadOptions& options,
                            const LoadProgressFn& progress) {
  const auto t_start = Clock::now();
  // Every switch that shapes the scene is taken once, here.
  const bool glyph_text = options.glyph_text ? *options.glyph_text : text_path_enabled();
  const LoadSteps step{progress, options.stop};
  DxfLoadOutcome outcome;
  DxfLoadTimings& timings = outcome.timings;
  DxfLoadResult& result = outcome.result;
  result.file_name = std::filesystem::path(path).filename().string();

  const double size_mb = file_size_mb(path);
  step(2, read_start_text(size_mb));
  const double configured_flatten = flatten_distance_from_env();

  const auto t_read_start = Clock::now();
  const ReadOutcome read = read_with_heartbeat(path, size_mb, progress);
  const dxf::Document& doc = read.doc;
  timings.read_s = seconds_since(t_read_start);
  result.unit_label = insunits_label_from_doc(doc);
  // The configured distance is in drawing units; a drawing of a large unit (metres, inches, feet)
  // is flattened finer, so that its arcs measure true to a few parts in ten thousand.
  const double flatten = dxf::chord_distance_for_unit(configured_flatten, insunits_metres_per_unit(result.unit_label));
  step(20, "DXF okundu (" + platform::format_fixed(timings.read_s, 1) + " sn) — geometri hazırlanıyor…");

  SideJobs jobs = start_side_jobs(doc, options);

  const auto t_geo_start = Clock::now();
  GeometryLoadStats stats;
  ColoredSegmentColumns cols;
  extract_segments(doc, options, glyph_text, size_mb, flatten, step, cols, stats);
  timings.extract_s = seconds_since(t_geo_start);
  const std::size_t n_segs = cols.size();
  outcome.segments_extracted = n_segs;
  // The scene's index lists number segments in 32 bits: a larger drawing is refused here, before
  // any buffer of it is made.
  check_scene_segment_count(n_segs);

  step(70, "Tamponlar hazırlanıyor…");
  const auto t_buf_start = Clock::now();
  const OriginPolicyResult origin = take_line_buffer(cols, stats, n_segs, result);
  timings.buffers_s = seconds_since(t_buf_start);

  step(80, "Dolgu (HATCH/SOLID) hesaplanıyor…");
  timings.fills_s = take_fills(jobs.fills, origin, stats, result);

  step(90, "Sembol parmak izleri…");
  timings.fingerprints_s = take_block_references(jobs.refs, origin, stats, result);

  timings.total_s = seconds_since(t_start);
  if (options.print_summary)
    print_load_summary(result.file_name, timings, flatten, n_segs, result.fill_buf->size() / 9, stats.status_hint());
  result.load_report =
      std::make_shared<const nlohmann::ordered_json>(load_report(stats, read, result, n_segs, options.print_summary));

  step(98, "GPU yükleme…");
  return outcome;
}

// ---- the QObject ---------------------------------------------------------------------------------

void register_dxf_load_result_metatype() {
  static const int id = qRegisterMetaType<velkora::DxfLoadResult>("velkora::DxfLoadResult");
  (void)id;
}

DxfLoadWorker::DxfLoadWorker(std::string path, QObject* parent,
                             std::optional<std::string> layout_name)
    : QObject(parent), path_(std::move(path)) {
  options_.layout_name = std::move(layout_name);
  options_.glyph_text = text_path_enabled();
  register_dxf_load_result_metatype();
}

DxfLoadWorker::DxfLoadWorker(std::string path, DxfLoadOptions options, QObject* parent)
    : QObject(parent), path_(std::move(path)), options_(std::move(options)) {
  if (!options_.glyph_text) options_.glyph_text = text_path_enabled();
  register_dxf_load_result_metatype();
}

void DxfLoadWorker::_emit_progress(long long pct, const std::string& msg) {
  const int clamped = static_cast<int>(std::clamp(pct, 0LL, 100LL));
  const QString text = QString::fromStdString(msg);
  try {
    emit progress_pct(clamped, text);
  } catch (...) {
    platform::log_ignored("load worker: percentage signal failed");
  }
  try {
    emit progress(text);
  } catch (...) {
    platform::log_ignored("load worker: progress signal failed");
  }
}

void DxfLoadWorker::run() {
  const auto t_start = Clock::now();
  try {
    const LoadProgressFn sink = [this](int pct, const std::string& text) {
      _emit_progress(pct, text);
    };
    DxfLoadOutcome outcome = run_dxf_load(path_, options_, sink);
    emit finished(std::move(outcome.result));
  } catch (const DxfLoadStopped&) {
    emit stopped();
  } catch (const std::exception& e) {
    const std::string text = e.what();
    print_line("[DXF] hata (" + platform::format_fixed(seconds_since(t_start), 3) + "s): " + text);
    emit failed(QString::fromStdString(text));
  } catch (...) {
    const std::string text = "bilinmeyen hata";
    print_line("[DXF] hata (" + platform::format_fixed(seconds_since(t_start), 3) + "s): " + text);
    emit failed(QString::fromStdString(text));
  }
}

}  // namespace velkora
