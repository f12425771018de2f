#include "platform/log_ignored.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Captured {
  QtMsgType type;
  std::string category;
  std::string text;
};
std::vector<Captured>* g_captured = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_captured) g_captured->push_back({type, context.category ? context.category : "", text.toStdString()});
}

TEST(LogIgnored, WritesWhereAndErrorOnItsCategory) {
  std::vector<Captured> captured;
  g_captured = &captured;
  const QtMessageHandler old = qInstallMessageHandler(capture);
  velkora::platform::log_ignored("disk cache: remove stale file", std::runtime_error("Permission denied"));
  velkora::platform::log_ignored("tour: stop timer");
  try {
    throw std::out_of_range("no such layer");
  } catch (...) {
    velkora::platform::log_ignored("layers: hide");
  }
  QLoggingCategory::setFilterRules(QStringLiteral("velkora.ignored=false"));
  velkora::platform::log_ignored("silenced", std::runtime_error("x"));
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(old);
  g_captured = nullptr;

  ASSERT_EQ(captured.size(), 3u);
  EXPECT_EQ(captured[0].type, QtInfoMsg);
  EXPECT_EQ(captured[0].category, "velkora.ignored");
  EXPECT_EQ(captured[0].text, "disk cache: remove stale file: Permission denied");
  EXPECT_EQ(captured[1].text, "tour: stop timer: (unknown error)");
  EXPECT_EQ(captured[2].text, "layers: hide: no such layer");
}

}  // namespace
