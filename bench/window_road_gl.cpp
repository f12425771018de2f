// The window's whole road of one large drawing, as a new user meets it: the real MainWindow,
// shown on the (virtual) screen, opens the plan through the open dialog (answered by script the
// moment it appears, as a user pressing Enter) and the benchmark waits until the window is idle
// again: the load thread cleaned up, the scene installed and drawn, the disk-cache file written.
//
// For every stage (the worker's load, the upload to the graphics card, the scene install with
// the takeoff analyses, the first frame, the disk-cache save) it prints its time, the peak of
// the process's resident memory while it ran, and how often the event loop turned meanwhile
// (a 5 ms timer counts the turns; the longest gap between two turns is what the user feels as a
// frozen window):
//
//   stage=<name> s=<seconds> rss_mb=<peak> turns=<n> max_gap_ms=<ms>
//   road_s=<seconds from Enter to idle> peak_rss_mb=<whole run> worker_s=<the worker's own time>
//
// Then, unless --no-hashes, a digest of every array of the installed scene, the picture, a grid
// of clicks in both pick modes and every member of the cache file ("hash <what> <digest>"): two
// builds printing the same hash lines gave the same output.
//
//   bench_window_road_gl [--no-hashes] [--rss-timeline] [PLAN.dxf]     (under xvfb-run; `make bench` does that)
//   The plan defaults to $PLAN_LARGE. HOME points at a fresh folder beside the plan, so the load
//   is always a worker load and the cache file lands on the same disk as the plan.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "app/drawing/load_flow.h"
#include "app/main_window.h"
#include "app/shell/prompts.h"
#include "cad_engine/drawing/cache/disk_cache.h"
#include "cad_engine/drawing/load/free_memory.h"
#include "cad_engine/view/gl_view.h"
#include "platform/text_forms.h"
#include "road_hashes.h"

using namespace velkora;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
std::string fixed(double v, int decimals) { return platform::format_fixed(v, decimals); }

// Resident memory now, in megabytes.
double rss_mb_now() {
  std::ifstream f("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  f >> pages_total >> pages_resident;
  return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU time of every thread of the process so far, in seconds.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The kernel's high-water mark of resident memory (VmHWM), in megabytes.
double peak_rss_mb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return -1.0;
}

// Stages as the load flow and the view report them, each with its intervals and the highest
// resident memory sampled while one of them was open.
class Stages {
 public:
  struct Stage {
    std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;
    std::optional<Clock::time_point> open_since;
    double peak_mb = 0.0;
  };

  void begin(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stage& s = stages_[name];
    if (!s.open_since) s.open_since = Clock::now();
    s.peak_mb = std::max(s.peak_mb, rss_mb_now());
    if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
  }
  void end(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    Stage& s = stages_[name];
    if (!s.open_since) return;
    s.spans.emplace_back(*s.open_since, Clock::now());
    s.open_since.reset();
    s.peak_mb = std::max(s.peak_mb, rss_mb_now());
  }
  void sample() {
    const double mb = rss_mb_now();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [name, s] : stages_)
      if (s.open_since) s.peak_mb = std::max(s.peak_mb, mb);
  }
  bool any_open() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(stages_.begin(), stages_.end(), [](const auto& kv) { return kv.second.open_since.has_value(); });
  }
  bool ended(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = stages_.find(name);
    return it != stages_.end() && !it->second.open_since && !it->second.spans.empty();
  }
  std::map<std::string, Stage> snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stages_;
  }
  std::vector<std::string> order() {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Stage> stages_;
  std::vector<std::string> order_;
};

// The open dialog answers with the plan at once; any message box ends the run as a failure.
class BenchPrompts final : public ui::Prompts {
 public:
  QString file;
  std::vector<QString> boxes;
  void information(QWidget*, const QString& t, const QString& x) override { boxes.push_back(t + ": " + x); }
  void warning(QWidget*, const QString& t, const QString& x) override { boxes.push_back(t + ": " + x); }
  void critical(QWidget*, const QString& t, const QString& x) override { boxes.push_back(t + ": " + x); }
  bool question(QWidget*, const QString&, const QString&, const QString&, const QString&, const QString&) override {
    return true;
  }
  QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return file; }
  QString save_file(QWidget*, const QString&, const QString&, const QString&, const QString&) override { return {}; }
  QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> get_text(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QColor get_color(QWidget*, const QString&, const QColor&) override { return {}; }
  int exec_dialog(QDialog&) override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
  bool hashes = true;
  bool timeline = false;  // --rss-timeline: resident memory and open stages every 250 ms
  std::string plan;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-hashes") hashes = false;
    else if (a == "--rss-timeline") timeline = true;
    else plan = a;
  }
  if (plan.empty() && std::getenv("PLAN_LARGE")) plan = std::getenv("PLAN_LARGE");
  if (plan.empty() || !std::filesystem::exists(plan)) {
    std::printf("window road: no plan (give a path or set PLAN_LARGE)\n");
    return 0;
  }
  plan = std::filesystem::absolute(plan).string();
  const std::filesystem::path home =
      std::filesystem::path(plan).parent_path() / ("road-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);

  // The program's own start-up settings (run_velkora).
  map_large_blocks_apart();
  setup_gl_surface_format();
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");

  Stages stages;
  std::atomic<bool> sampling{true};
  const auto t_start = Clock::now();
  std::thread sampler([&] {
    int ticks = 0;
    while (sampling) {
      stages.sample();
      if (timeline && ++ticks % 125 == 0) {
        std::string open;
        for (const auto& [name, st] : stages.snapshot())
          if (st.open_since) open += " " + name;
        std::printf("rss t=%s mb=%s%s\n", fixed(seconds(Clock::now() - t_start), 2).c_str(), fixed(rss_mb_now(), 0).c_str(),
                    open.c_str());
        std::fflush(stdout);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  int status = 0;
  {
    auto prompts = std::make_shared<BenchPrompts>();
    app::MainWindow win(prompts);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    win.setGeometry(screen);
    win.show();
    BootstrapGLView* gl = win._gl();
    for (int i = 0; i < 200 && !gl->isValid(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    app::LoadFlow& flow = win.load_flow();

    // The upload lasts until the lines are on the card (a large buffer goes in pieces after the
    // call that hands it over has returned); the first frame is owed from then on, and counts
    // once the picture is whole on the screen.
    const auto upload_done = [&] {
      stages.end("upload");
      if (!stages.ended("first_frame")) stages.begin("first_frame");
    };
    flow.set_stage_observer([&](const char* name, bool begins) {
      const std::string stage = name;
      if (begins) {
        stages.begin(stage);
      } else if (stage != "upload") {
        stages.end(stage);
      } else if (!gl->upload_pending()) {
        upload_done();
      }
    });
    QObject::connect(gl, &BootstrapGLView::lines_uploaded, upload_done);
    QObject::connect(gl, &QOpenGLWidget::frameSwapped, [&] {
      if (gl->vertex_count() > 0 && gl->frame_complete()) stages.end("first_frame");
    });

    std::vector<Clock::time_point> turns;
    turns.reserve(1 << 16);
    std::optional<Clock::time_point> t_enter, t_idle;
    double cpu_at_enter = 0.0, cpu_at_idle = 0.0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      turns.push_back(now);
      if (!t_enter) return;
      const bool idle = !flow.is_loading() && stages.ended("worker") && stages.ended("first_frame") &&
                        stages.ended("disk_save") && !stages.any_open();
      if (idle || now - *t_enter > std::chrono::seconds(600) || !prompts->boxes.empty()) {
        t_idle = now;
        cpu_at_idle = cpu_seconds();
        app.quit();
      }
    });
    ticker.start();

    QTimer::singleShot(50, [&] {
      // The user presses Enter in the open dialog: from here the window's road runs.
      prompts->file = QString::fromStdString(plan);
      cpu_at_enter = cpu_seconds();
      t_enter = Clock::now();
      flow._open_dxf();
    });
    app.exec();
    ticker.stop();

    if (!prompts->boxes.empty()) {
      for (const auto& b : prompts->boxes) std::printf("message box: %s\n", b.toStdString().c_str());
      status = 1;
    }
    const double road_s = seconds(*t_idle - *t_enter);
    auto all = stages.snapshot();
    const auto order = stages.order();
    double worker_s = 0.0;
    for (const auto& name : order) {
      const Stages::Stage& s = all[name];
      double total = 0.0, max_gap = 0.0;
      std::size_t n_turns = 0;
      for (const auto& [b, e] : s.spans) {
        total += seconds(e - b);
        auto last = b;
        for (const auto& t : turns) {
          if (t < b || t > e) continue;
          ++n_turns;
          max_gap = std::max(max_gap, seconds(t - last));
          last = t;
        }
        max_gap = std::max(max_gap, seconds(e - last));
      }
      if (name == "worker") worker_s = total;
      std::printf("stage=%s s=%s rss_mb=%s turns=%zu max_gap_ms=%s\n", name.c_str(), fixed(total, 3).c_str(),
                  fixed(s.peak_mb, 0).c_str(), n_turns, fixed(max_gap * 1000.0, 0).c_str());
    }
    // Every stall of the window over 0.2 s, with the stages that were running.
    for (std::size_t i = 1; i < turns.size(); ++i) {
      if (turns[i] < *t_enter || seconds(turns[i] - turns[i - 1]) <= 0.2) continue;
      std::string during;
      for (const auto& name : order) {
        for (const auto& [b, e] : all[name].spans)
          if (b < turns[i] && e > turns[i - 1]) {
            during += " " + name;
            break;
          }
      }
      std::printf("stall at=%s s=%s during:%s\n", fixed(seconds(turns[i - 1] - *t_enter), 3).c_str(),
                  fixed(seconds(turns[i] - turns[i - 1]), 3).c_str(), during.c_str());
    }
    std::printf("road_s=%s peak_rss_mb=%s worker_s=%s road_over_worker=%s road_cpu_s=%s segments=%zu\n",
                fixed(road_s, 3).c_str(), fixed(peak_rss_mb(), 0).c_str(), fixed(worker_s, 3).c_str(),
                fixed(worker_s > 0 ? road_s / worker_s : 0.0, 2).c_str(), fixed(cpu_at_idle - cpu_at_enter, 1).c_str(),
                win.scene().segment_count());
    std::fflush(stdout);

    // One more frame of the installed scene, alone: what every later repaint with another camera
    // costs (a repaint that changes nothing draws nothing).
    {
      gl->set_camera_state(std::nullopt, std::nullopt, gl->camera_state().zoom * 1.0000001);
      const auto t = Clock::now();
      const double cpu = cpu_seconds();
      (void)gl->grabFramebuffer();
      std::printf("frame_s=%s frame_cpu_s=%s\n", fixed(seconds(Clock::now() - t), 3).c_str(),
                  fixed(cpu_seconds() - cpu, 3).c_str());
      gl->set_camera_state(std::nullopt, std::nullopt, gl->camera_state().zoom / 1.0000001);
    }
    if (hashes && status == 0) {
      std::vector<bench::Line> lines = bench::scene_digests(win.scene());
      for (auto& l : bench::view_digests(*gl)) lines.push_back(std::move(l));
      const auto file = disk_cache_file(plan, flow._current_mode_key());
      for (auto& l : bench::cache_file_digests(file)) lines.push_back(std::move(l));
      for (const auto& [what, digest] : lines) std::printf("hash %s %s\n", what.c_str(), digest.c_str());
    }
  }
  sampling = false;
  sampler.join();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
