/*
 * Checks the messages that log_ignored, log_if_throws and IgnoredTally send through Qt's logging,
 * using a message handler that stores each one in a vector. The handler is a plain function, so it
 * reaches the test's local vector through a global pointer. Each test sets the pointer, installs
 * the handler, runs the calls, then restores the old handler and clears the pointer. The
 * assertions come after that, so a failing ASSERT cannot leave the pointer aimed at a dead vector.
 */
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
  // The category is a raw pointer, and a std::string must not be built from null, hence the empty
  // fallback.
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
    // No error is passed here, yet "no such layer" is expected: the text comes from the exception
    // being handled. The same call outside a catch block gives "(unknown error)".
    velkora::platform::log_ignored("layers: hide");
  }
  bool after_the_step = false;
  velkora::platform::log_if_throws("panel: refresh", [] { throw std::runtime_error("no rows"); });
  velkora::platform::log_if_throws("panel: refresh quietly", [&] { after_the_step = true; });
  // Filter rules hold for the whole process, so they are reset right after the silenced call.
  QLoggingCategory::setFilterRules(QStringLiteral("velkora.ignored=false"));
  velkora::platform::log_ignored("silenced", std::runtime_error("x"));
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(old);
  g_captured = nullptr;

  EXPECT_TRUE(after_the_step);
  ASSERT_EQ(captured.size(), 4u);
  EXPECT_EQ(captured[0].type, QtInfoMsg);
  EXPECT_EQ(captured[0].category, "velkora.ignored");
  EXPECT_EQ(captured[0].text, "disk cache: remove stale file: Permission denied");
  EXPECT_EQ(captured[1].text, "tour: stop timer: (unknown error)");
  EXPECT_EQ(captured[2].text, "layers: hide: no such layer");
  EXPECT_EQ(captured[3].text, "panel: refresh: no rows");  // the step that did not throw left no line
}

// A loop over many items logs its failures as one line: how many, and the first one's text.
TEST(LogIgnored, ATallyWritesOneLineAfterTheLoopOrNone) {
  std::vector<Captured> captured;
  g_captured = &captured;
  const QtMessageHandler old = qInstallMessageHandler(capture);
  velkora::platform::IgnoredTally tally;
  tally.log("cells: nothing failed");
  // The values 3, 13, up to 993 throw 100 times and 7 throws once more, which makes 101. Cell 3
  // fails before 7, so its text is the one kept.
  for (int i = 0; i < 1000; ++i) {
    try {
      if (i % 10 == 3) throw std::invalid_argument("cell " + std::to_string(i));
      if (i == 7) throw 7;
    } catch (const std::exception& error) {
      tally.note(error);
    } catch (...) {
      tally.note();
    }
  }
  tally.log("cells: read a number");
  velkora::platform::IgnoredTally unknown;
  try {
    throw 1;
  } catch (...) {
    unknown.note();
  }
  unknown.log("pairs: compare");
  qInstallMessageHandler(old);
  g_captured = nullptr;

  EXPECT_EQ(tally.count(), 101u);
  ASSERT_EQ(captured.size(), 2u);
  EXPECT_EQ(captured[0].category, "velkora.ignored");
  EXPECT_EQ(captured[0].text, "cells: read a number: 101 times, first: cell 3");
  EXPECT_EQ(captured[1].text, "pairs: compare: 1 time, first: (unknown error)");
}

}  // namespace
