#pragma once
// The drawing load: one DXF file turned, on a background thread, into the scene the main window
// installs (DxfLoadResult), reporting stage texts with a percentage while it works.
//
// run_dxf_load is the whole pipeline without Qt signals (the load-bench tool calls it directly);
// DxfLoadWorker wraps it as a QObject for its own QThread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <stop_token>
#include <string>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/dxf/expand.h"

namespace velkora {

// Receives (percentage 0..100, stage text). Called on the load thread and, during the read, on
// the heartbeat thread; never on both at once.
using LoadProgressFn = std::function<void(int pct, const std::string& text)>;

struct DxfLoadOptions {
  // The paper-space layout to extract; nullopt (or "model"/"modelspace") means model space.
  std::optional<std::string> layout_name;
  // False leaves TEXT, ATTRIB and MTEXT out (for comparing figures with other readers).
  bool include_text = true;
  // Texts as glyph outlines (true) or boxes (false); nullopt reads the process-wide switch once,
  // when the load starts.
  std::optional<bool> glyph_text;
  // Print the "[DXF] ..." summary lines on standard output.
  bool print_summary = true;
  // Work bound of the load: parts and cells the extraction may expand, and, counted apart,
  // entries of the block-reference list (which the fingerprint map follows).
  std::size_t expansion_budget = dxf::kDefaultExpansionBudget;
  // Once a stop is requested here, the load gives up at its next progress step (the extraction
  // reports one every fiftieth of the entities) by throwing DxfLoadStopped (load_stopped.h).
  std::stop_token stop;
};

// Seconds spent per stage of one load.
struct DxfLoadTimings {
  double read_s = 0.0;
  double extract_s = 0.0;
  double buffers_s = 0.0;  // line buffer and origin policy
  double fills_s = 0.0;
  double fingerprints_s = 0.0;  // block-reference list and fingerprints
  double total_s = 0.0;
};

struct DxfLoadOutcome {
  DxfLoadResult result;
  DxfLoadTimings timings;
  std::size_t segments_extracted = 0;  // before far segments were dropped
};

// Runs the whole load of one file: read (with the recovering reader as fallback), extraction,
// line buffer, origin policy, fills, block references and fingerprints, load report. Progress goes
// to `progress` (may be empty). Throws std::exception subclasses whose what() is the failure text;
// the "[DXF] hata" line is printed by the caller. A load whose stop was requested throws
// DxfLoadStopped at its next step.
DxfLoadOutcome run_dxf_load(const std::string& path, const DxfLoadOptions& options,
                            const LoadProgressFn& progress);

// Percentage of the heartbeat during the read: climbs from 2 towards 18 over the estimated
// read time (0.22 s per megabyte, at least 2 s).
int heartbeat_percent(double elapsed_s, double file_size_mb);
// Stage text of the heartbeat.
std::string heartbeat_text(double elapsed_s, double file_size_mb);
// Text of the first progress step, chosen by file size.
std::string read_start_text(double file_size_mb);
// Percentage of an extraction progress report (processed of total): 25..65.
int geometry_percent(long long processed, long long total);

// The sign of life while the reader blocks: every `period` (1.5 s for a load) it sends the
// heartbeat percentage and text, from a thread of its own, until stop(). No tick is sent once
// stop() has returned, and the thread has ended by then.
class ReadHeartbeat {
 public:
  ReadHeartbeat(double file_size_mb, LoadProgressFn sink,
                std::chrono::milliseconds period = std::chrono::milliseconds(1500));
  ~ReadHeartbeat();
  ReadHeartbeat(const ReadHeartbeat&) = delete;
  ReadHeartbeat& operator=(const ReadHeartbeat&) = delete;
  void stop();

 private:
  void loop();

  double file_size_mb_;
  LoadProgressFn sink_;
  std::chrono::milliseconds period_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
  std::thread thread_;  // last: started once everything above is set up
};

// One load on its own thread. Create without a parent, move into a fresh QThread, connect the
// thread's started() to run(), then quit the thread on finished, failed or stopped.
class DxfLoadWorker : public QObject {
  Q_OBJECT
 public:
  // Takes the glyph switch as it stands now: the load's texts follow it whatever happens to the
  // switch before or while the load runs.
  explicit DxfLoadWorker(std::string path, QObject* parent = nullptr,
                         std::optional<std::string> layout_name = std::nullopt);
  // A load with every switch given (a glyph choice left open is taken now, as above).
  DxfLoadWorker(std::string path, DxfLoadOptions options, QObject* parent = nullptr);

  const std::string& path() const { return path_; }
  const std::optional<std::string>& layout_name() const { return options_.layout_name; }
  bool glyph_text() const { return options_.glyph_text.value_or(true); }

 signals:
  void finished(velkora::DxfLoadResult result);
  void failed(QString message);
  void progress(QString text);
  void progress_pct(int pct, QString text);
  // The load gave up on its stop request; no scene follows.
  void stopped();

 public slots:
  // Performs the whole load and emits progress, then exactly one of finished, failed or (when
  // the options' stop was requested) stopped. Never throws; every thread it starts has ended
  // when it returns.
  void run();

 private:
  void _emit_progress(long long pct, const std::string& msg);

  std::string path_;
  DxfLoadOptions options_;
};

// Registers DxfLoadResult for queued connections; called by the worker's constructor, safe to call
// again.
void register_dxf_load_result_metatype();

}  // namespace velkora

Q_DECLARE_METATYPE(velkora::DxfLoadResult)
