// The application object: an exception escaping an event handler is reported with its type and
// the event loop goes on.
#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <stdexcept>

#include "app/application.h"

namespace {

class Throwing : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::out_of_range("segment index 12 past 10");
    return QObject::event(e);
  }
};

}  // namespace

TEST(VelkoraApplication, EscapingExceptionIsPrintedAndTheLoopGoesOn) {
  int argc = 1;
  char name[] = "velkora-test";
  char* argv[] = {name, nullptr};
  velkora::app::VelkoraApplication app(argc, argv);
  Throwing target;
  bool after = false;
  ::testing::internal::CaptureStderr();
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QTimer::singleShot(0, [&] {
    after = true;
    QCoreApplication::quit();
  });
  const int rc = app.exec();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(after);
  EXPECT_NE(err.find("[error] std::out_of_range: segment index 12 past 10"), std::string::npos) << err;
}
