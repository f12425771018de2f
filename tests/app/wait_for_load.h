#pragma once
// Waits for the window's drawing load to end, pumping events so the worker's signals arrive.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "app/drawing/load_flow.h"
#include "app/main_window.h"

namespace velkora::test {

// True when the load ended within `timeout_ms`.
inline bool wait_for_load(app::MainWindow& win, int timeout_ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (win.load_flow().is_loading() && t.elapsed() < timeout_ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return !win.load_flow().is_loading();
}

}  // namespace velkora::test
