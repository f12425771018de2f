// The crash box and the hook with an application object: the box's text, the box only on the
// application's thread, and an exception from an event handler logged with its context.
#include "app/shell/crash_dialog.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace vp = velkora::platform;
using namespace velkora;
using namespace velkora::app;

namespace {

// One recorded call of the box callback, held by value so a case can look at it after the
// reporting call has returned.
struct Box {
  CrashFailure failure;
  std::optional<fs::path> log;
};

// Gives each case its own log folder and a callback that records instead of opening a box that
// would wait for a user.
class CrashHook : public ::testing::Test {
 protected:
  void SetUp() override {
    // The logs subfolder is not created here, so a case that expects a log also relies on the
    // reporting code making it.
    vp::env_set("TOMREL_CRASH_DIR", (dir_.path() / "logs").string());
    CrashHookOptions o;
    o.show_box = [this](const CrashFailure& f, const std::optional<fs::path>& log) {
      boxes_.push_back({f, log});
      return true;
    };
    configure_crash_hook(o);
  }
  void TearDown() override {
    // Default options replace the callback that captured this, which would dangle once the fixture
    // is gone.
    configure_crash_hook(CrashHookOptions{});
    vp::env_unset("TOMREL_CRASH_DIR");
  }
  velkora::test::TempDir dir_;
  std::vector<Box> boxes_;
};

TEST(CrashBoxText, TenLinesWithPathOrPlaceholder) {
  const CrashFailure f{"std::out_of_range", "segment index 12 past 10", ""};
  EXPECT_EQ(crash_box_text(f, fs::path("/tmp/logs/crash_1.log")),
            QStringLiteral("Beklenmeyen bir hata oluştu ama uygulama açık kalmaya çalışıyor.\n\n"
                           "Hata: std::out_of_range: segment index 12 past 10\n\n"
                           "Ayrıntılı kayıt:\n/tmp/logs/crash_1.log\n\n"
                           "Yapılacaklar:\n"
                           "• Aynı dosyayı tekrar açmayı deneyin\n"
                           "• Sorun sürerse yukarıdaki kayıt dosyasını paylaşın"));
  // Splitting at the newlines gives message, blank, error, blank, log heading, path, blank, steps
  // heading and two bullets. An empty type name turns into "?" at index 2, and the placeholder
  // takes the path's place at index 5.
  const QStringList lines = crash_box_text(CrashFailure{"", "m", ""}, std::nullopt).split('\n');
  ASSERT_EQ(lines.size(), 10);
  EXPECT_EQ(lines[2], QStringLiteral("Hata: ?: m"));
  EXPECT_EQ(lines[5], QStringLiteral("(log yazılamadı)"));
}

TEST_F(CrashHook, EventExceptionIsLoggedWithContextAndBoxed) {
  QEvent ev(QEvent::User);
  ::testing::internal::CaptureStderr();
  try {
    // A real throw is needed because std::current_exception() is null outside a handler.
    throw std::out_of_range("segment index 12 past 10");
  } catch (...) {
    report_event_exception(&ev, std::current_exception());
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[error] std::out_of_range: segment index 12 past 10"), std::string::npos) << err;
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].failure.type_name, "std::out_of_range");
  ASSERT_TRUE(boxes_[0].log);
  const std::string log = velkora::test::read_file(*boxes_[0].log);
  // 1000 is the numeric value of QEvent::User, the type given to the event above.
  EXPECT_NE(log.find("[Bağlam]\n{\n  \"where\": \"event handler\",\n  \"event_type\": 1000\n}"), std::string::npos)
      << log;
}

TEST_F(CrashHook, NoBoxOffTheApplicationThreadAndPlaceholderWithoutLog) {
  std::optional<fs::path> from_worker;
  ::testing::internal::CaptureStderr();
  std::thread t([&] { from_worker = report_uncaught(CrashFailure{"W", "worker", "worker trace"}); });
  // Joining first makes it safe to read from_worker and boxes_ here without a lock.
  t.join();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(from_worker);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_NE(err.find("worker trace"), std::string::npos);

  // A folder that cannot be made: the box still comes, without a path.
  velkora::test::write_file(dir_.path() / "file", "x");
  // "file" is a regular file, so no folder can be made beneath it, whatever the permissions.
  vp::env_set("TOMREL_CRASH_DIR", (dir_.path() / "file" / "logs").string());
  EXPECT_FALSE(report_uncaught(CrashFailure{"X", "no log", ""}));
  // The worker's report added no box, so this one comes from the call just above.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_FALSE(boxes_[0].log);
}

}  // namespace
