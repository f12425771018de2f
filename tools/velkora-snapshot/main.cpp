// velkora-snapshot FILE PNG [WIDTH HEIGHT]
//
// Loads a drawing through the load worker (fills included), shows it in a canvas of the given size
// (default 1600 x 1000) fitted to the drawing, and writes the rendered frame as a PNG. A way to see
// what the engine makes of a drawing without clicking through the program; runs under xvfb-run.
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

#include <QApplication>
#include <QImage>
#include <QThread>

#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/view/gl_view.h"
#include "platform/text_forms.h"

namespace {

int usage() {
  std::fputs("kullanım: velkora-snapshot ÇİZİM.dxf ÇIKTI.png [GENİŞLİK YÜKSEKLİK]\n", stderr);
  return 2;
}

std::optional<int> parse_size(const char* text) {
  const auto v = velkora::platform::parse_int(text);
  if (!v || *v < 1 || *v > 16384) return std::nullopt;
  return static_cast<int>(*v);
}

// Runs one load on its own thread and waits for its single outcome.
struct LoadOutcome {
  std::optional<velkora::DxfLoadResult> result;
  std::string error;
};

LoadOutcome load_drawing(const std::string& path) {
  LoadOutcome out;
  QThread thread;
  auto* worker = new velkora::DxfLoadWorker(path);
  worker->moveToThread(&thread);
  QObject::connect(&thread, &QThread::started, worker, &velkora::DxfLoadWorker::run);
  QObject::connect(worker, &velkora::DxfLoadWorker::finished, qApp,
                   [&](velkora::DxfLoadResult r) {
                     out.result = std::move(r);
                     QApplication::exit(0);
                   });
  QObject::connect(worker, &velkora::DxfLoadWorker::failed, qApp, [&](const QString& message) {
    out.error = message.toStdString();
    QApplication::exit(1);
  });
  QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
  thread.start();
  QApplication::exec();
  thread.quit();
  thread.wait();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return usage();
  int width = 1600, height = 1000;
  if (argc == 5) {
    const auto w = parse_size(argv[3]), h = parse_size(argv[4]);
    if (!w || !h) return usage();
    width = *w;
    height = *h;
  }
  velkora::setup_gl_surface_format();
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");

  const LoadOutcome loaded = load_drawing(argv[1]);
  if (!loaded.result) {
    std::fputs(("Çizim yüklenemedi: " + loaded.error + "\n").c_str(), stderr);
    return 1;
  }
  const velkora::DxfLoadResult& scene = *loaded.result;

  velkora::BootstrapGLView view;
  // Rendered off screen: the frame does not depend on the size of the (virtual) display.
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(width, height);
  view.show();
  try {
    if (scene.line_buf && !scene.line_buf->empty()) {
      const std::size_t n = scene.line_buf->size() / velkora::kSegmentStride;
      std::span<const std::uint8_t> lt;
      velkora::AlphaPerSegment alpha;
      if (scene.linetypes && scene.linetypes->size() == n) lt = *scene.linetypes;
      if (scene.alphas && scene.alphas->size() == n) {
        alpha = std::span<const std::uint8_t>(*scene.alphas);
      }
      view.set_line_buffer(*scene.line_buf, lt, alpha, {.defer_update = true});
    }
    if (scene.fill_buf) view.set_fill_buffer(*scene.fill_buf, true);
  } catch (const std::exception& e) {
    std::fputs((std::string("Çizim gösterilemedi: ") + e.what() + "\n").c_str(), stderr);
    return 1;
  }
  const QImage frame = view.grabFramebuffer();
  if (frame.isNull() || !frame.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fputs((std::string("PNG yazılamadı: ") + argv[2] + "\n").c_str(), stderr);
    return 1;
  }
  const std::size_t segments = scene.line_buf ? scene.line_buf->size() / velkora::kSegmentStride : 0;
  const std::size_t triangles = scene.fill_buf ? scene.fill_buf->size() / 9 : 0;
  std::fputs((std::string(argv[2]) + ": " + std::to_string(width) + " x " + std::to_string(height) +
              ", " + std::to_string(segments) + " segments, " + std::to_string(triangles) +
              " fill triangles\n")
                 .c_str(),
             stderr);
  return 0;
}
