#include "app/drawing/load_flow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <utility>

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include "app/drawing/layer_filter.h"
#include "app/drawing/scene_analysis.h"
#include "app/drawing/scene_install.h"
#include "app/main_window.h"
#include "app/shell/prompts.h"
#include "app/shell/text_util.h"
#include "cad_engine/drawing/cache/disk_cache.h"
#include "cad_engine/drawing/cache/dxf_cache.h"
#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/load/free_memory.h"
#include "cad_engine/drawing/load/load_errors.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/drawing/shapes/text_path.h"
#include "cad_engine/takeoff/cached_scene.h"
#include "cad_engine/view/gl_view.h"
#include "platform/log_ignored.h"
#include "platform/paths.h"
#include "platform/unicode.h"

namespace velkora::app {

using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

const QString kBusy = QStringLiteral("DXF yuklemesi devam ediyor...");

void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::filesystem::path fs_path(const QString& p) { return std::filesystem::path(p.toStdString()); }

U8Array non_empty(const U8Array& a) { return (a && !a->empty()) ? a : nullptr; }

// A scene found in one of the caches, and where ("RAM önbellek" or "disk önbellek").
struct CacheHit {
  CachedDxfPtr record;
  QString source;
};

// The in-memory cache first, then the disk cache, whose hit is kept in memory for the next
// open; a lookup that fails counts as a miss.
CacheHit find_cached_scene(DxfGeometryCache& memory, const std::filesystem::path& fpath, const std::string& key) {
  CacheHit hit;
  try {
    hit.record = memory.get(fpath, key);
  } catch (const std::exception& e) {
    platform::log_ignored("load flow: in-memory cache lookup failed, taken as a miss", e);
    hit.record = nullptr;
  }
  if (hit.record) {
    hit.source = QStringLiteral("RAM önbellek");
    return hit;
  }
  try {
    hit.record = disk_cache_load(fpath, key);
  } catch (const std::exception& e) {
    platform::log_ignored("load flow: disk cache lookup failed, taken as a miss", e);
    hit.record = nullptr;
  }
  if (hit.record) {
    hit.source = QStringLiteral("disk önbellek");
    try {
      memory.put_cached(fpath, hit.record, key);
    } catch (const std::exception& e) {
      // The scene is installed all the same; the next open reads the disk again.
      platform::log_ignored("load flow: keep a disk cache hit in memory", e);
    }
  }
  return hit;
}

// The scene of a cache hit as the install takes it.
SceneInput scene_input_of(takeoff::CachedScene c, const std::string& source) {
  SceneInput in;
  in.arr = std::move(c.line_buf);
  in.name = std::move(c.name);
  in.source = source;
  in.origin_x = c.origin_x;
  in.origin_y = c.origin_y;
  in.ins_units = std::move(c.ins_units);
  in.fill_buf = std::move(c.fill_buf);
  in.segment_kinds = std::move(c.segment_kinds);
  in.stats_d = std::move(c.members.stats);
  in.layers = std::move(c.members.layers);
  in.inserts = std::move(c.members.inserts);
  in.segment_tags = std::move(c.members.tags);
  in.fingerprints = std::move(c.members.fingerprints);
  in.fingerprint_map = std::move(c.members.fingerprint_map);
  // The entry's clusters and components spare the install their computation.
  in.clusters_prebuilt = std::move(c.clusters);
  in.exploded_prebuilt = std::move(c.exploded);
  return in;
}

}  // namespace

LoadFlow::LoadFlow(MainWindow& w) : QObject(nullptr), w_(w) { register_dxf_load_result_metatype(); }

LoadFlow::~LoadFlow() { shutdown(); }

namespace {

std::string mode_key_of(bool glyph, const std::optional<std::string>& layout) {
  return std::string("glyph=") + (glyph ? "1" : "0") + ";layout=" + layout.value_or("modelspace");
}

}  // namespace

bool LoadFlow::current_glyph_choice() const {
  try {
    return text_path_enabled();
  } catch (const std::exception& e) {
    platform::log_ignored("load flow: read the glyph switch, taken as off", e);
    return false;
  }
}

std::optional<std::string> LoadFlow::current_layout_choice() const {
  const QString data = w_.widgets().layout_combo->currentData().toString().trimmed();
  if (data.isEmpty()) return std::nullopt;
  return ss(data);
}

std::string LoadFlow::_current_mode_key() const {
  return mode_key_of(current_glyph_choice(), current_layout_choice());
}

void LoadFlow::_open_dxf() {
  if (is_loading()) {
    w_.show_status(kBusy);
    return;
  }
  const QString path = w_.prompts().open_file(
      &w_, QStringLiteral("DXF seç"), qs(platform::home_dir().string()),
      QStringLiteral("DXF çizimleri (*.dxf);;Tüm dosyalar (*.*)"));
  if (path.isEmpty()) return;

  const auto bytes = platform::file_size(fs_path(path));
  const double size_mb = bytes ? static_cast<double>(*bytes) / 1024.0 / 1024.0 : 0.0;
  if (size_mb > 150.0) {
    const bool go = w_.prompts().question(
        &w_, QStringLiteral("Büyük DXF"),
        QStringLiteral("Bu dosya çok büyük: <b>") + qfixed(size_mb, 0) + QStringLiteral(" MB</b>"),
        QStringLiteral("Yükleme <b>1-3 dakika</b> sürebilir; bu süreçte uygulama çalışıyor ama "
                       "yanıt vermiyor görünebilir. Yükleme ilerlemesi sağ üst köşedeki bardan "
                       "izlenebilir.<br><br>Devam edilsin mi?"),
        QStringLiteral("Devam et"), QStringLiteral("İptal"));
    if (!go) return;
  } else if (size_mb > 50.0) {
    w_.show_status(QStringLiteral("Büyük DXF yükleniyor (") + qfixed(size_mb, 0) +
                       QStringLiteral(" MB) — biraz zaman alabilir…"),
                   8000);
  }
  // A state parked for a project's drawing belongs to no other drawing.
  _pending_state_restore = nullptr;
  w_._clear_scene_geometry_state();
  w_._clear_render_buffers();
  _current_path = path;
  _load_dxf_with_mode(path);
}

void LoadFlow::_open_dxf_path(const QString& path) {
  if (is_loading()) {
    w_.show_status(kBusy);
    return;
  }
  // A state parked for a project's drawing belongs to no other drawing.
  _pending_state_restore = nullptr;
  w_._clear_scene_geometry_state();
  w_._clear_render_buffers();
  _current_path = path;
  _load_dxf_with_mode(path);
}

void LoadFlow::_load_dxf_with_mode(const QString& path) {
  // The switches are read once: the cache lookups, the worker and the filing of its result all
  // follow this one choice.
  const bool glyph = current_glyph_choice();
  const std::optional<std::string> layout_name = current_layout_choice();
  const std::string key = mode_key_of(glyph, layout_name);
  const CacheHit hit = find_cached_scene(w_._geom_cache(), fs_path(path), key);
  if (hit.record) {
    install_cached_scene(*hit.record, hit.source, path);
    return;
  }
  // Both caches missed: a worker load.
  show_worker_load_started(path);
  start_worker_load(path, key, glyph, layout_name);
}

void LoadFlow::install_cached_scene(const CachedDxf& cached, const QString& source, const QString& path) {
  // The parked state is this load's alone: taken out before anything here can fail, so that a
  // failed install leaves nothing for a later drawing.
  JsonPtr parked = std::exchange(_pending_state_restore, nullptr);
  takeoff::CachedScene scene = takeoff::decode_cached_scene(cached);
  SceneState& s = w_.scene();
  s._pending_linetype_arr = scene.linetypes;
  s._pending_alpha_arr = scene.alphas;
  const SceneInput in = scene_input_of(std::move(scene), ss(source));

  const auto t0 = Clock::now();
  w_.scene_install()._set_loaded_scene(in);
  refresh_layout_combo(in.stats_d);
  _load_regions_for_path(path);
  const auto [nvis, ntot] = w_.layer_filter()._apply_layer_filter(true);
  const double dt_ms = ms_since(t0);
  print_line("[DXF] " + in.name + ": " + ss(source) + " " + platform::format_fixed(dt_ms, 1) +
             " ms (VBO), " + std::to_string(nvis) + " segment");
  w_.show_status(qs(in.name) + QStringLiteral(" (") + source + QStringLiteral("): ") +
                 qint(static_cast<long long>(nvis)) + QStringLiteral(" seg görünür (toplam ") +
                 qint(static_cast<long long>(ntot)) + QStringLiteral("), merkez WCS (") +
                 qfixed(in.origin_x, 3) + QStringLiteral(", ") + qfixed(in.origin_y, 3) +
                 QStringLiteral("), VBO ") + qfixed(dt_ms, 0) + QStringLiteral(" ms") +
                 qs(_qa_status_suffix(in.stats_d)));
  apply_parked_state_then_notify(std::move(parked));
}

void LoadFlow::refresh_layout_combo(const JsonPtr& stats) {
  try {
    w_.scene_install()._refresh_layout_combo((stats && stats->contains("layouts")) ? (*stats)["layouts"]
                                                                                  : ordered_json::array());
  } catch (const std::exception& e) {
    platform::log_ignored("load flow: refill the layout combo", e);
  }
}

void LoadFlow::show_worker_load_started(const QString& path) {
  FrameWidgets& ui = w_.widgets();
  _pending_path = path;
  w_.show_status(QStringLiteral("DXF yukleniyor..."));
  ui._file_label->setText(QStringLiteral("Dosya: ") + QFileInfo(path).fileName());
  ui._entity_label->setText(QStringLiteral("…"));
  ui._type_label->setText(QStringLiteral("Kaynak: disk (yükleniyor)"));
  ui._units_label->setText(QStringLiteral("Çizim birimi: —"));
}

void LoadFlow::start_worker_load(const QString& path, const std::string& key, bool glyph,
                                 const std::optional<std::string>& layout_name) {
  auto* thread = new QThread(&w_);
  remember_load_start(key, fs_path(path));
  DxfLoadWorker* worker = make_worker(path, glyph, layout_name);
  worker->moveToThread(thread);
  connect_worker(worker, thread);
  QProgressBar* bar = w_.widgets()._load_progress;
  bar->setValue(0);
  bar->show();
  run_load_thread(thread, worker);
}

void LoadFlow::remember_load_start(const std::string& key, const std::filesystem::path& fpath) {
  // The key and switches of this moment name the result, whatever changes while it runs; so do
  // the drawing's time and size, taken before the worker reads a byte of it. A drawing saved
  // again during the load then no longer matches the filed scene, which is read anew next time.
  load_mode_key_ = key;
  load_stamp_ = drawing_stamp(fpath);
  reload_after_load_ = false;
}

DxfLoadWorker* LoadFlow::make_worker(const QString& path, bool glyph, const std::optional<std::string>& layout_name) {
  // Each load has a stop of its own: a stop asked of an earlier one never reaches it.
  load_stop_ = std::stop_source();
  DxfLoadOptions options;
  options.layout_name = layout_name;
  options.glyph_text = glyph;
  options.stop = load_stop_.get_token();
  return new DxfLoadWorker(ss(path), std::move(options));
}

void LoadFlow::connect_worker(DxfLoadWorker* worker, QThread* thread) {
  connect(thread, &QThread::started, worker, &DxfLoadWorker::run);
  connect(worker, &DxfLoadWorker::finished, this, &LoadFlow::_on_dxf_load_finished);
  connect(worker, &DxfLoadWorker::failed, this, &LoadFlow::_on_dxf_load_failed);
  connect(worker, &DxfLoadWorker::progress, this, &LoadFlow::_on_dxf_load_progress);
  connect(worker, &DxfLoadWorker::progress_pct, this, &LoadFlow::_on_dxf_load_pct);
  connect(worker, &DxfLoadWorker::finished, thread, &QThread::quit);
  connect(worker, &DxfLoadWorker::failed, thread, &QThread::quit);
  connect(worker, &DxfLoadWorker::stopped, thread, &QThread::quit);
}

void LoadFlow::run_load_thread(QThread* thread, DxfLoadWorker* worker) {
  connect(thread, &QThread::finished, worker, &QObject::deleteLater);
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  // Identified by number, not by the thread's address: the thread deletes itself later.
  const std::uint64_t id = ++load_id_;
  // A state parked now waits for this load's completion and no other.
  parked_load_id_ = _pending_state_restore ? id : 0;
  connect(thread, &QThread::finished, this, [this, id] { _on_load_thread_finished(id); });

  _load_thread = thread;
  _load_worker = worker;
  ++threads_started_;
  thread_ended_ = false;
  note_stage("worker", true);
  thread->start();
}

void LoadFlow::_on_dxf_load_progress(const QString& message) {
  if (!message.isEmpty()) w_.show_status(message);
}

void LoadFlow::_on_dxf_load_pct(int pct, const QString& message) {
  pct = std::clamp(pct, 0, 100);
  QProgressBar* bar = w_.widgets()._load_progress;
  bar->show();
  bar->setValue(pct);
  if (message.isEmpty()) {
    bar->setFormat(QStringLiteral("%p%"));
  } else {
    // The bar has room for a short stage text; the status bar shows it whole.
    bar->setFormat(QStringLiteral("%p%  ") + qs(platform::cut_code_points(ss(message), 48)));
  }
  if (!message.isEmpty()) w_.show_status(message);
}

void LoadFlow::_hide_load_progress() {
  QProgressBar* bar = w_.widgets()._load_progress;
  bar->setValue(100);
  bar->hide();
  bar->setFormat(QStringLiteral("%p%"));
}

// A worker load between its result and the install: the drawing is already on the canvas while
// its analyses run on a thread of their own.
struct LoadFlow::PendingInstall {
  std::uint64_t id = 0;
  DxfLoadResult result;
  SceneInput in;
  U8Array linetypes, alphas;
  QString path;
  bool framed = false;  // the view shows this line buffer, framed, already
  JsonPtr parked;       // the project state parked for this load, applied after the install
  std::future<SceneAnalysis> analysis;
};

void LoadFlow::_on_dxf_load_finished(const DxfLoadResult& r) {
  note_stage("worker", false);
  auto p = std::make_unique<PendingInstall>();
  // Taken out first: whatever happens below, the parked state is never left for a later load.
  p->parked = std::exchange(_pending_state_restore, nullptr);
  if (parked_load_id_ != load_id_) p->parked = nullptr;
  parked_load_id_ = 0;
  SceneState& s = w_.scene();
  p->id = load_id_;
  p->result = r;
  SceneInput& in = p->in;
  in.stats_d = (r.load_report && r.load_report->is_object()) ? r.load_report : nullptr;
  in.layers = r.layers;
  in.inserts = r.inserts;
  in.segment_tags = r.tags;
  in.fingerprints = (r.fingerprints && r.fingerprints->is_object()) ? r.fingerprints : nullptr;
  in.fingerprint_map = r.fingerprint_map;
  in.arr = r.line_buf ? r.line_buf : std::make_shared<const std::vector<double>>();
  in.fill_buf = (r.fill_buf && !r.fill_buf->empty()) ? r.fill_buf : nullptr;
  in.segment_kinds = r.kinds;
  p->linetypes = non_empty(r.linetypes);
  p->alphas = non_empty(r.alphas);
  in.ins_units = r.unit_label.empty() ? std::string("—") : r.unit_label;
  in.name = r.file_name;
  in.source = "disk (worker)";
  in.origin_x = r.origin_x;
  in.origin_y = r.origin_y;
  p->path = _pending_path.value_or(_current_path.value_or(QString()));

  // The drawing goes up on the canvas at once, framed, exactly as the install's filter will show
  // it (every layer visible, no region); the analyses run meanwhile on a thread of their own,
  // and the install takes over when they are done.
  note_stage("install", true);
  if (!_active_region_rect(s)) {
    const std::size_t n = in.arr->size() / kSegmentStride;
    const auto parallel = [n](const U8Array& a) { return (a && a->size() == n) ? a : nullptr; };
    BootstrapGLView* gl = w_._gl();
    try {
      note_stage("upload", true);
      gl->set_line_arrays(in.arr, parallel(p->linetypes), parallel(p->alphas),
                          {/*preserve_camera=*/false, /*defer_update=*/true, /*skip_validate=*/true});
      note_stage("upload", false);
      if (in.fill_buf) gl->set_fill_buffer(*in.fill_buf, true);
      gl->update();
      p->framed = true;
    } catch (const std::exception& e) {
      // The install's own filter puts it up, as for any scene.
      platform::log_ignored("load flow: early upload of a delivered scene, left to the install", e);
      p->framed = false;
    }
  }
  FrameWidgets& ui = w_.widgets();
  ui._load_progress->setValue(99);
  ui._load_progress->setFormat(QStringLiteral("%p%  Sahne hazırlanıyor…"));
  w_.show_status(QStringLiteral("Sahne hazırlanıyor…"));

  const std::uint64_t id = p->id;
  p->analysis = std::async(std::launch::async, [this, in = p->in, id] {
    // Whatever happens here, the window hears of it (a failure comes out of get()).
    struct Notify {
      LoadFlow* flow;
      std::uint64_t id;
      ~Notify() {
        QMetaObject::invokeMethod(flow, [flow = flow, id = id] { flow->_on_scene_analysed(id); }, Qt::QueuedConnection);
      }
    } notify{this, id};
    // The worker's document is gone by now; what it freed goes back to the system first.
    return_free_memory_to_system();
    return analyse_scene(in, /*keep_copy=*/true);
  });
  install_ = std::move(p);
}

void LoadFlow::_on_scene_analysed(std::uint64_t id) {
  if (!install_ || install_->id != id) return;
  std::unique_ptr<PendingInstall> p = std::move(install_);
  SceneState& s = w_.scene();
  const DxfLoadResult& r = p->result;
  SceneInput& in = p->in;
  SceneAnalysis analysis;
  std::shared_ptr<const KeptAnalyses> kept;
  try {
    analysis = p->analysis.get();
    kept = std::move(analysis.kept);
  } catch (const std::exception& e) {
    // The analyses could not be made at all (memory ran out, say): the scene goes in without
    // them, as an install whose every analysis failed.
    platform::log_ignored("load flow: scene analyses, installed without them", e);
    analysis = SceneAnalysis{};
    analysis.seg_handles = empty_string_column(in.arr->size() / kSegmentStride);
    analysis.seg_blocks = empty_string_column(in.arr->size() / kSegmentStride);
  }
  s._pending_linetype_arr = p->linetypes;
  s._pending_alpha_arr = p->alphas;
  const QString& path = p->path;
  // What the user's own switches ask for now, before the layout combo is refilled for the new
  // drawing: a refill that drops a layout the drawing lacks is no wish for another scene.
  const std::string wanted_key = _current_mode_key();
  const auto t0 = Clock::now();
  w_.scene_install()._set_loaded_scene(in, std::move(analysis), p->framed && !_active_region_rect(s));
  note_stage("install", false);
  refresh_layout_combo(in.stats_d);

  // Filed under the key this load started with: a switch changed meanwhile names another scene.
  const std::string key = load_mode_key_;
  const auto fpath = fs_path(path);
  // Filed under the drawing's time and size from before the read (none: not kept).
  const std::optional<DrawingStamp> stamp = load_stamp_;
  // One record serves both caches. It shares the scene's arrays and values and holds no texts:
  // those are made on the disk save's own thread.
  note_stage("disk_save", true);
  CachedDxfPtr record;
  try {
    CachedDxf made = cached_dxf_values_only(r, stamp ? stamp->mtime_ns : 0);
    CachedSceneValues values = *made.values;
    values.analyses = kept;
    made.values = std::make_shared<const CachedSceneValues>(std::move(values));
    record = std::make_shared<const CachedDxf>(std::move(made));
    // A drawing that could not be examined is simply not kept in memory.
    if (stamp) w_._geom_cache().put_cached(fpath, record, key);
  } catch (const std::exception& e) {
    platform::log_ignored("load flow: keep the delivered scene in the caches", e);
  }
  // The disk copy is written on a thread of its own: its texts and the compression take seconds,
  // and the window stays responsive meanwhile.
  if (record && stamp) {
    try {
      start_disk_save(fpath, record, key, *stamp);
    } catch (const std::exception& e) {
      // No thread to be had: the scene simply is not kept on disk this time.
      platform::log_ignored("load flow: start the disk cache save, not kept on disk", e);
      note_stage("disk_save", false);
    }
  } else {
    note_stage("disk_save", false);
  }

  _current_path = path;
  _pending_path.reset();

  _load_regions_for_path(path);
  w_.layer_filter()._apply_layer_filter(true);
  const double gl_ms = ms_since(t0);
  const std::size_t n_tri = in.fill_buf ? in.fill_buf->size() / 9 : 0;
  print_line("[DXF] " + r.file_name + ": GPU VBO " + platform::format_fixed(gl_ms, 1) +
             " ms (line + " + std::to_string(n_tri) + " fill üçgen)");
  w_.layer_filter()._refresh_status_after_filter();
  show_load_warnings();
  const bool restored = apply_parked_state_then_notify(std::move(p->parked));

  // A switch the user flipped during the load asks for the drawing once more in the new mode,
  // after this load's thread has ended. Never over an applied project state: the reload's scene
  // reset would wipe it.
  reload_after_load_ = !restored && wanted_key != key;
  end_road_when_idle();
}

void LoadFlow::show_load_warnings() {
  const JsonPtr& stats = w_.scene()._last_stats;
  if (!stats || !stats->is_object()) return;
  const ordered_json& rep = *stats;
  if (rep.contains("recover_warnings") && rep["recover_warnings"].is_array() &&
      !rep["recover_warnings"].empty()) {
    w_.show_status(QStringLiteral("DXF onarıldı (") +
                       qint(static_cast<long long>(rep["recover_warnings"].size())) +
                       QStringLiteral(" uyarı) — dosyayı kaydetmeden orijinali yedekleyin."),
                   12000);
  }
  if (rep.contains("large_file_warning") && rep["large_file_warning"].is_string() &&
      !rep["large_file_warning"].get<std::string>().empty()) {
    w_.show_status(qs(rep["large_file_warning"].get<std::string>()), 15000);
  }
  if (rep.contains("warnings") && rep["warnings"].is_array()) {
    std::optional<std::string> last;
    for (const auto& msg : rep["warnings"]) {
      if (!msg.is_string()) continue;
      const std::string text = msg.get<std::string>();
      if (text.rfind("normalize:", 0) != 0) continue;
      print_line("[DXF] " + text);
      last = text;
    }
    if (last) w_.show_status(qs(*last), 15000);
  }
}

bool LoadFlow::apply_parked_state_then_notify(JsonPtr state) {
  const bool parked = state != nullptr;
  if (parked) {
    try {
      if (restore_) restore_(*state);
    } catch (const std::exception& e) {
      w_.prompts().warning(&w_, QStringLiteral("Proje geri yükleme uyarısı"),
                           QStringLiteral("Proje durumu kısmen yüklenemedi.\n\nTeknik ayrıntı: ") +
                               qs(e.what()));
    }
  }
  w_._learning_notify("dxf_loaded");
  return parked;
}

void LoadFlow::_load_regions_for_path(const QString& path) { w_._load_regions_for_path(path); }

void LoadFlow::_on_dxf_load_failed(const QString& message) {
  _pending_path.reset();
  _pending_state_restore = nullptr;
  parked_load_id_ = 0;
  std::optional<std::string> file;
  if (_current_path) file = ss(*_current_path);
  const DxfLoadErrorText text = humanize_dxf_load_error(ss(message), file);
  w_.prompts().critical(&w_, qs(text.title), qs(text.body));
  w_.show_status(QStringLiteral("DXF açılamadı — yeni dosya seçmek için 'DXF aç' düğmesine basın."));
  w_._reset_panel_placeholders();
  // A tour waiting for this drawing would wait for ever.
  w_._learning_notify("dxf_load_failed");
}

void LoadFlow::_on_load_thread_finished(std::uint64_t load_id) {
  // A clean-up notice of an earlier load must not end the load that runs now.
  if (load_id != load_id_) return;
  _load_thread.clear();
  _load_worker.clear();
  thread_ended_ = true;
  end_road_when_idle();
}

void LoadFlow::end_road_when_idle() {
  // The road ends once the load's thread has been cleaned up and its scene (if one came) is
  // installed, whichever happens last.
  if (!thread_ended_ || install_) return;
  thread_ended_ = false;
  _hide_load_progress();
  if (reload_after_load_) {
    reload_after_load_ = false;
    if (_current_path) {
      const QString path = *_current_path;
      QTimer::singleShot(0, this, [this, path] {
        try {
          _open_dxf_path(path);
        } catch (const std::exception& e) {
          w_.show_status(QStringLiteral("Mod değiştirme hatası: ") + qs(e.what()));
        }
      });
    }
  }
}

void LoadFlow::_on_detailed_text_toggled(bool on) {
  try {
    set_runtime_glyph(on);
  } catch (const std::exception& e) {
    platform::log_ignored("load flow: set the glyph switch, nothing reloaded", e);
    return;
  }
  if (!_current_path) {
    w_.show_status(on ? QStringLiteral("Detaylı yazı: AÇIK (sonraki açılışta etkili)")
                      : QStringLiteral("Detaylı yazı: kapalı"));
    return;
  }
  const QString path = *_current_path;
  _current_path.reset();
  w_.show_status(QStringLiteral("Detaylı yazı modu değiştiriliyor — yeniden yükleniyor..."));
  try {
    _open_dxf_path(path);
  } catch (const std::exception& e) {
    w_.show_status(QStringLiteral("Mod değiştirme hatası: ") + qs(e.what()));
  }
}

void LoadFlow::_on_layout_changed(int) {
  if (!_current_path) return;
  const QString path = *_current_path;
  _current_path.reset();
  try {
    _open_dxf_path(path);
  } catch (const std::exception& e) {
    w_.show_status(QStringLiteral("Sayfa değiştirme hatası: ") + qs(e.what()));
  }
}

void LoadFlow::start_disk_save(const std::filesystem::path& path, CachedDxfPtr record,
                               const std::string& key, DrawingStamp stamp) {
  // Saves run one after another: each waits for the one before it, on its own thread.
  std::shared_future<void> previous = disk_save_;
  disk_save_ = std::async(std::launch::async, [previous, path, record = std::move(record), key, stamp,
                                               observer = stage_observer_]() mutable {
                 if (previous.valid()) previous.wait();
                 // Let go of the save before and of this record at once: the task object lives on
                 // for as long as a later save refers to it.
                 previous = {};
                 // What the install's threads and the previous scene freed goes back to the system
                 // first (here, off the window's thread).
                 return_free_memory_to_system();
                 try {
                   disk_cache_save(path, takeoff::record_with_texts(*record), key, stamp);
                 } catch (...) {
                   // A failed save is only a missing cache file.
                   platform::log_ignored("load flow: disk cache save, no cache file");
                 }
                 record.reset();
                 // The texts and their compressed forms were freed on this thread.
                 return_free_memory_to_system();
                 if (observer) observer("disk_save", false);
               }).share();
}

void LoadFlow::wait_for_disk_save() {
  if (disk_save_.valid()) disk_save_.wait();
}

void LoadFlow::shutdown() {
  // A worker still reading the drawing gives up at its next step: nobody waits for its scene.
  load_stop_.request_stop();
  // An install still waiting for its analyses is dropped: the thread ends first, and its notice
  // finds nothing to install.
  if (install_) {
    if (install_->analysis.valid()) install_->analysis.wait();
    install_.reset();
  }
  wait_for_disk_save();
  QThread* thread = _load_thread.data();
  if (!thread) return;
  // Nothing of the running load may reach a window that is going away.
  if (QObject* worker = _load_worker.data()) worker->disconnect(this);
  thread->disconnect(this);
  thread->quit();
  thread->wait();
  _load_thread.clear();
  if (QObject* worker = _load_worker.data()) delete worker;
  _load_worker.clear();
}

}  // namespace velkora::app
