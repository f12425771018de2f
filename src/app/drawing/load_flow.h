#pragma once
// The road of one drawing from the user's wish to the scene on screen: the open button and the
// programmatic open, the render mode key, the lookups in the in-memory and disk caches, the load
// thread with its worker, the progress display and the worker's finished and failed handlers.
//
// At most one worker load runs at a time. A load counts as running from the moment its thread is
// started until that thread's own clean-up has run, so a late clean-up of an earlier load can
// never touch a newer one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include "cad_engine/drawing/cache/disk_cache.h"
#include "cad_engine/drawing/cache/dxf_cache.h"
#include "cad_engine/drawing/load_result.h"

class QThread;

namespace velkora {
class DxfLoadWorker;
}

namespace velkora::app {

class MainWindow;

class LoadFlow : public QObject {
  Q_OBJECT
 public:
  explicit LoadFlow(MainWindow& w);
  ~LoadFlow() override;

  // True while a worker load runs: its thread not yet cleaned up, or its scene not yet installed
  // (the analyses of a delivered scene run on a thread of their own before the install).
  bool is_loading() const { return !_load_thread.isNull() || install_ != nullptr; }

  // The open button and Ctrl+O: file dialog, size check, scene reset, load.
  void _open_dxf();
  // Opens a drawing from code (no dialog, no size check); refused while a load runs.
  void _open_dxf_path(const QString& path);
  // Cache lookup, then install at once on a hit or start the worker on a miss. The caller has
  // refused to start while a load runs and has set `_current_path`.
  void _load_dxf_with_mode(const QString& path);
  // "glyph=<0|1>;layout=<layout or modelspace>" for the current switches.
  std::string _current_mode_key() const;
  // The user's switches now: glyph text on, and the chosen paper-space layout (none: model
  // space).
  bool current_glyph_choice() const;
  std::optional<std::string> current_layout_choice() const;

  void _on_detailed_text_toggled(bool on);
  void _on_layout_changed(int index);
  void _on_dxf_load_progress(const QString& message);
  void _on_dxf_load_pct(int pct, const QString& message);
  void _hide_load_progress();
  // Puts the delivered drawing up on the canvas and starts its analyses; the install follows in
  // _on_scene_analysed.
  void _on_dxf_load_finished(const velkora::DxfLoadResult& result);
  // The analyses of load `load_id` are done: installs the scene and does the rest of the road.
  void _on_scene_analysed(std::uint64_t load_id);
  void _on_dxf_load_failed(const QString& message);
  // Clean-up of the load numbered `load_id`; only the current load's clean-up ends it.
  void _on_load_thread_finished(std::uint64_t load_id);
  // Number of the running (or last) worker load.
  std::uint64_t current_load_id() const { return load_id_; }

  // Stops listening to a running load, asks its worker to stop and waits for its thread to end
  // (a stopped worker ends at its next progress step, delivering no scene, so that no cache
  // file is written for it), and waits for a disk-cache save of an installed scene still being
  // written, so that nothing of them outlives the window. Called when the window goes away.
  void shutdown();

  // Waits until every disk-cache save started so far has been written (or has failed). After a
  // worker load the scene's cache file is written on a background thread, one save at a time.
  void wait_for_disk_save();

  // Applies a parked project state after the drawing's regions were read; may throw. A load
  // that applied a parked state is never followed by a reload for a switch flipped meanwhile.
  using StateRestore = std::function<void(const nlohmann::ordered_json& state)>;
  void set_state_restore(StateRestore fn) { restore_ = std::move(fn); }

  std::optional<QString> _current_path;
  std::optional<QString> _pending_path;
  QPointer<QThread> _load_thread;
  QPointer<QObject> _load_worker;
  JsonPtr _pending_state_restore;

  // Number of worker threads started so far (cache hits start none).
  int threads_started() const { return threads_started_; }

  // The stages of a drawing's road through the window ("worker", "upload", "install",
  // "disk_save"), told as each begins and ends, for measuring the road; nothing in the program
  // listens. "disk_save" ends on the thread that writes the file.
  using StageObserver = std::function<void(const char* stage, bool begins)>;
  void set_stage_observer(StageObserver fn) { stage_observer_ = std::move(fn); }
  void note_stage(const char* stage, bool begins) const {
    if (stage_observer_) stage_observer_(stage, begins);
  }

 private:
  // The steps of _load_dxf_with_mode: a hit installed at once, or a worker load started.
  void install_cached_scene(const CachedDxf& cached, const QString& source, const QString& path);
  void refresh_layout_combo(const JsonPtr& stats);
  void show_worker_load_started(const QString& path);
  void start_worker_load(const QString& path, const std::string& key, bool glyph,
                         const std::optional<std::string>& layout_name);
  void remember_load_start(const std::string& key, const std::filesystem::path& fpath);
  DxfLoadWorker* make_worker(const QString& path, bool glyph, const std::optional<std::string>& layout_name);
  void connect_worker(DxfLoadWorker* worker, QThread* thread);
  void run_load_thread(QThread* thread, DxfLoadWorker* worker);
  // Applies `state` (the state parked for this load), if any, then reports "dxf_loaded"; true
  // when there was one.
  bool apply_parked_state_then_notify(JsonPtr state);
  void show_load_warnings();
  void _load_regions_for_path(const QString& path);
  void start_disk_save(const std::filesystem::path& path, CachedDxfPtr record, const std::string& key,
                       DrawingStamp stamp);
  // Hides the progress and runs a reload asked for meanwhile, once the thread has ended and no
  // install waits.
  void end_road_when_idle();
  struct PendingInstall;

  MainWindow& w_;
  StateRestore restore_;
  StageObserver stage_observer_;
  std::string load_mode_key_;   // render mode key of the running load, taken at its start
  std::optional<DrawingStamp> load_stamp_;  // the drawing's time and size before the running load read it
  bool reload_after_load_ = false;
  std::uint64_t load_id_ = 0;   // counts worker loads; names the one `_load_thread` runs
  std::uint64_t parked_load_id_ = 0;  // the worker load a parked state waits for; 0: none
  int threads_started_ = 0;
  std::shared_future<void> disk_save_;  // the last disk-cache save started
  std::unique_ptr<PendingInstall> install_;  // a delivered scene waiting for its analyses
  bool thread_ended_ = false;  // the running (or last) load's thread has been cleaned up
  std::stop_source load_stop_;  // asks the running (or last) worker load to stop
};

}  // namespace velkora::app
