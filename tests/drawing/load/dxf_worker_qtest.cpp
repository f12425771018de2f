// The load worker: progress ladder and texts, the delivered scene, failures, the thread hand-over.
#include "cad_engine/drawing/load/dxf_worker.h"

#include <cstdlib>
#include <mutex>
#include <regex>
#include <set>
#include <stop_token>
#include <thread>

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include "cad_engine/drawing/load/load_stopped.h"
#include "cad_engine/drawing/shapes/text_path.h"
#include "platform/env.h"
#include "support/temp_dir.h"

namespace velkora {
namespace {

// A minimal R12 drawing: an ENTITIES section (and BLOCKS when given), nothing else.
struct R12 {
  // BLOCK records joined in call order; while this is empty, text() writes no BLOCKS section at
  // all.
  std::string blocks;
  std::string entities;

  // Seventeen significant digits carry a double through text unchanged, which the exact coordinate
  // checks on far positions such as 9e6 rely on.
  static std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
  }
  // The default colour 256 means BYLAYER. No handle (group 5) is written, which is why segments of
  // plain lines come back with an empty handle tag.
  static std::string line(double x1, double y1, double x2, double y2, const char* layer = "0",
                          int color = 256) {
    return "0\nLINE\n8\n" + std::string(layer) + "\n62\n" + std::to_string(color) + "\n10\n" +
           num(x1) + "\n20\n" + num(y1) + "\n30\n0\n11\n" + num(x2) + "\n21\n" + num(y2) + "\n31\n0\n";
  }
  static std::string insert(const char* handle, const char* block, double x, double y) {
    return "0\nINSERT\n5\n" + std::string(handle) + "\n8\n0\n2\n" + block + "\n10\n" + num(x) +
           "\n20\n" + num(y) + "\n30\n0\n";
  }
  // The base point is (0, 0), so block content lands at the insertion point plus its own
  // coordinates, with no further offset to account for.
  void block(const char* name, const std::string& content) {
    blocks += "0\nBLOCK\n8\n0\n2\n" + std::string(name) + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name +
              "\n" + content + "0\nENDBLK\n8\n0\n";
  }
  // No HEADER section is written. The tests count on that: such a file is reported as AC1009 and
  // its unit as "birimsiz".
  std::string text() const {
    std::string s;
    if (!blocks.empty()) s += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
    return s + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
  }
};

// Everything one run emitted, sorted by signal. Order is kept inside each list but not between
// lists, so a test can compare progress_pct with progress only index by index.
struct LoadRun {
  std::vector<std::pair<int, QString>> pct;
  std::vector<QString> texts;
  std::vector<DxfLoadResult> finished;
  std::vector<QString> failed;
};

// Runs the worker on the calling thread. The spies are attached before run(), and with no thread
// change the emissions are recorded directly, so all the lists are complete when run() returns.
LoadRun run_worker(const std::string& path) {
  DxfLoadWorker worker(path);
  QSignalSpy pct(&worker, &DxfLoadWorker::progress_pct);
  QSignalSpy text(&worker, &DxfLoadWorker::progress);
  QSignalSpy done(&worker, &DxfLoadWorker::finished);
  QSignalSpy fail(&worker, &DxfLoadWorker::failed);
  worker.run();
  LoadRun r;
  for (const auto& a : pct) r.pct.emplace_back(a.at(0).toInt(), a.at(1).toString());
  for (const auto& a : text) r.texts.push_back(a.at(0).toString());
  for (const auto& a : done) r.finished.push_back(a.at(0).value<DxfLoadResult>());
  for (const auto& a : fail) r.failed.push_back(a.at(0).toString());
  return r;
}

TEST(DxfWorker, ProgressLadderTextsAndScene) {
  test::TempDir dir;
  R12 d;
  d.block("K", R12::line(0, 0, 1, 0, "BLK"));
  // Ten vertical walls at x = 0, 10, ... 90, each from y = 0 to 100. They form the dense cluster
  // against which the two far segments count as outliers.
  for (int i = 0; i < 10; ++i) d.entities += R12::line(i * 10, 0, i * 10, 100, "DUVAR", 1);
  d.entities += R12::insert("A1", "K", 20, 20);
  d.entities += R12::insert("A2", "K", 9e6, 0);       // far away: its segment is dropped
  d.entities += R12::line(1e7, 1e7, 1e7 + 1, 1e7);   // far away too
  test::write_file(dir / "kat.dxf", d.text());

  // The summary goes to standard output, so the capture has to surround the run; it is matched
  // against a pattern at the end of the test.
  testing::internal::CaptureStdout();
  const LoadRun r = run_worker((dir / "kat.dxf").string());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r.failed.empty()) << r.failed[0].toStdString();
  ASSERT_EQ(r.finished.size(), 1u);

  // Every progress_pct is followed by progress with the same text.
  ASSERT_EQ(r.pct.size(), r.texts.size());
  for (std::size_t i = 0; i < r.pct.size(); ++i) EXPECT_EQ(r.pct[i].second, r.texts[i]);
  // Seven is the shortest ladder here: 2, 20 and 65 percent, then the four fixed steps 70, 80, 90
  // and 98. The size is asserted first because the checks below index into the list and step back
  // from its end.
  ASSERT_GE(r.pct.size(), 7u);
  EXPECT_EQ(r.pct.front(), std::make_pair(2, QString("DXF okunuyor…")));
  EXPECT_EQ(r.pct[1].first, 20);
  EXPECT_TRUE(std::regex_match(r.pct[1].second.toStdString(),
                               std::regex("DXF okundu \\([0-9]+\\.[0-9] sn\\) — geometri hazırlanıyor…")))
      << r.pct[1].second.toStdString();
  // The count is of top-level entities: ten walls, two references and one far line make 13. The
  // line inside block K is not counted on its own.
  EXPECT_EQ(r.pct[2], std::make_pair(65, QString("Geometri: 13/13 entity")));
  const std::vector<std::pair<int, QString>> tail = {{70, "Tamponlar hazırlanıyor…"},
                                                     {80, "Dolgu (HATCH/SOLID) hesaplanıyor…"},
                                                     {90, "Sembol parmak izleri…"},
                                                     {98, "GPU yükleme…"}};
  EXPECT_EQ(std::vector(r.pct.end() - 4, r.pct.end()), tail);

  const DxfLoadResult& s = r.finished[0];
  EXPECT_EQ(s.file_name, "kat.dxf");
  // Eleven segments stay (ten walls and the near block), shifted to the centre of the walls.
  ASSERT_EQ(s.line_buf->size(), 7u * 11u);
  // The kept geometry spans x 0 to 90 and y 0 to 100, with the near block inside it, so its
  // midpoint is (45, 50). Including the far segments would have moved the origin by millions of
  // units.
  EXPECT_DOUBLE_EQ(s.origin_x, 45.0);
  EXPECT_DOUBLE_EQ(s.origin_y, 50.0);
  // The first wall stood at x = 0, so after the shift it stands at 0 - 45 = -45.
  EXPECT_DOUBLE_EQ((*s.line_buf)[0], -45.0);
  for (std::size_t n : {s.layers->size(), s.tags.handles->size(), s.tags.blocks->size(),
                        s.linetypes->size(), s.alphas->size()})
    EXPECT_EQ(n, 11u);
  // The per-segment lists run parallel to the line buffer in drawing order: entries 0 to 9 are the
  // walls and entry 10 is the line that came through the near reference.
  EXPECT_EQ(s.layers->at(0), "DUVAR");
  EXPECT_EQ(s.layers->at(10), "BLK");
  // A segment drawn through a block carries the handle of its INSERT and the name of the block,
  // while its layer is still that of the line inside the block.
  EXPECT_EQ(s.tags.handles->at(10), "A1");
  EXPECT_EQ(s.tags.blocks->at(10), "K");
  EXPECT_EQ(s.tags.handles->at(0), "");
  // Block references are never dropped; the far one keeps its large normalized position.
  ASSERT_EQ(s.inserts->size(), 2u);
  EXPECT_EQ((*s.inserts)[1].handle, "A2");
  EXPECT_DOUBLE_EQ((*s.inserts)[1].x, 9e6 - 45.0);
  EXPECT_EQ(s.unit_label, "birimsiz");

  const auto& rep = *s.load_report;
  std::vector<std::string> keys;
  for (auto it = rep.begin(); it != rep.end(); ++it) keys.push_back(it.key());
  // The report keeps its keys in a fixed order, with the last two addressed by position. A new key
  // therefore changes this count, and may change the two indexes below.
  ASSERT_EQ(keys.size(), 17u);
  EXPECT_EQ(keys[15], "layouts");
  EXPECT_EQ(keys[16], "dxf_meta");
  EXPECT_EQ(rep["dxf_meta"]["dxfversion"], "AC1009");
  EXPECT_EQ(rep["dxf_meta"]["acad_release"], "R12");
  EXPECT_EQ(rep["dxf_meta"]["ins_units"], "birimsiz");
  const auto& w = rep["warnings"];
  ASSERT_EQ(w.size(), 2u);
  // rfind(text, 0) == 0 is a starts-with test, which leaves the rest of the warning free to vary.
  // The 13 segments are ten walls, two block lines and the far line; 11 remain once the two far
  // ones go.
  EXPECT_EQ(w[0].get<std::string>().rfind("normalize: MAD-merkez kullanıldı (11/13 normal segment)", 0), 0u);
  EXPECT_EQ(w[1].get<std::string>().rfind("normalize: 2 uzak segment sahneden çıkarıldı", 0), 0u);

  // The summary line counts the segments before the drop.
  EXPECT_TRUE(std::regex_search(
      out, std::regex("\\[DXF\\] kat\\.dxf: read [0-9]+\\.[0-9]{3}s \\+ geom [0-9]+\\.[0-9]{3}s \\+ fill "
                      "[0-9]+\\.[0-9]{3}s \\(flatten=0\\.28\\) = [0-9]+\\.[0-9]{3}s; toplam [0-9]+\\.[0-9]{3}s, "
                      "13 segment, 0 dolgu üçgen")))
      << out;
  EXPECT_EQ(out.find("bozuk DXF"), std::string::npos);
}

// A drawing without entities is a success, not a failure: finished arrives once, the buffers are
// present but empty, and the origin stays at (0, 0) because there is nothing to centre on.
TEST(DxfWorker, EmptyDrawingFinishesWithEmptyScene) {
  test::TempDir dir;
  test::write_file(dir / "bos.dxf", R12{}.text());
  const LoadRun r = run_worker((dir / "bos.dxf").string());
  ASSERT_EQ(r.finished.size(), 1u);
  const DxfLoadResult& s = r.finished[0];
  EXPECT_TRUE(s.line_buf->empty());
  EXPECT_TRUE(s.fill_buf->empty());
  EXPECT_EQ(s.origin_x, 0.0);
  EXPECT_EQ(s.origin_y, 0.0);
  EXPECT_EQ(s.layers->size(), 0u);
  EXPECT_EQ(s.linetypes->size(), 0u);
  EXPECT_TRUE(s.inserts->empty());
  EXPECT_FALSE(s.load_report->contains("recover_warnings"));
  EXPECT_FALSE(s.load_report->contains("large_file_warning"));
  // No extraction progress for an empty layout.
  for (const auto& [p, t] : r.pct) EXPECT_FALSE(p > 20 && p < 70) << p;
}

// One way for a load to fail, together with the start of the message it must produce and how far
// the progress gets first.
struct FailureCase {
  const char* name;
  std::string file_text;  // empty: the file does not exist
  const char* flatten;    // DORVANTIX_FLATTEN, null for unset
  std::string expected_prefix;
  bool reaches_read_end;  // the 20 % step comes before the failure
};

TEST(DxfWorker, FailuresEmitOnlyFailed) {
  R12 nan_line;
  // A sound line comes first and the NaN line second. The file itself reads well, so this failure
  // comes after the 20 percent step.
  nan_line.entities = R12::line(0, 0, 1, 1) + "0\nLINE\n8\n0\n10\nnan\n20\n0\n11\n1\n21\n1\n";
  const FailureCase cases[] = {
      {"missing file", "", nullptr, "[Errno 2] No such file or directory", false},
      {"flatten not a number", R12{}.text(), "abc", "could not convert string to float: 'abc'", false},
      {"non-finite coordinate", nan_line.text(), nullptr, "line buffer contains non-finite values (nan/inf)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto path = dir / "x.dxf";
    // The missing-file case is made by writing nothing: the path is valid inside the temporary
    // directory, but no file is there.
    if (!c.file_text.empty()) test::write_file(path, c.file_text);
    if (c.flatten) platform::env_set("DORVANTIX_FLATTEN", c.flatten);
    testing::internal::CaptureStdout();
    const LoadRun r = run_worker(path.string());
    const std::string out = testing::internal::GetCapturedStdout();
    // The variable belongs to the whole process. It is cleared before the first assertion, so that
    // a failed ASSERT, which leaves the test at once, cannot carry the bad value into later tests.
    platform::env_unset("DORVANTIX_FLATTEN");
    EXPECT_TRUE(r.finished.empty());
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].toStdString().rfind(c.expected_prefix, 0), 0u) << r.failed[0].toStdString();
    EXPECT_NE(out.find("[DXF] hata ("), std::string::npos);
    ASSERT_FALSE(r.pct.empty());
    EXPECT_EQ(r.pct.front().first, 2);
    // The two sides must agree in both directions: a failure before the end of the read stops
    // below 20 percent, and the non-finite coordinate has to get at least that far.
    EXPECT_EQ(r.pct.back().first >= 20, c.reaches_read_end);
  }
}

TEST(DxfWorker, AStopEndsTheLoadAtItsNextStepAndNothingIsReportedAfter) {
  test::TempDir dir;
  R12 d;
  // With 600 lines the extraction reports part of the way through, at entity 256, which gives the
  // third case a point to stop at. A small drawing such as the 13-entity one reports only its end.
  for (int i = 0; i < 600; ++i) d.entities += R12::line(i, 0, i, 10);
  const auto path = dir.path() / "lines.dxf";
  test::write_file(path, d.text());
  // The stop is asked for as the first report at `stop_at` percent or more arrives (0: before
  // the load); that report is the last one.
  const struct {
    const char* name;
    int stop_at;
    const char* last_text;
  } cases[] = {
      {"before the load", 0, nullptr},
      {"at the read's start", 2, "DXF okunuyor"},
      {"during the extraction", 25, "Geometri: 256/600"},
      {"at the fills", 80, "Dolgu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::stop_source stop;
    // The token is already stopped when the load starts, so not even the 2 percent report may be
    // sent.
    if (c.stop_at == 0) stop.request_stop();
    DxfLoadOptions options;
    options.print_summary = false;
    options.stop = stop.get_token();
    std::vector<std::string> seen;
    // The stop is requested from inside the progress callback, so the load meets it at its next
    // check. Any report after the triggering one would become seen.back() and fail the text
    // comparison. Entity 256 of 600 lies at about 42 percent, well past the threshold of 25, which
    // the 20 percent step does not reach.
    const LoadProgressFn sink = [&](int pct, const std::string& text) {
      seen.push_back(text);
      if (c.stop_at > 0 && pct >= c.stop_at) stop.request_stop();
    };
    // A direct call tells of the stop by throwing DxfLoadStopped; the worker further down turns
    // the same event into a signal.
    EXPECT_THROW(run_dxf_load(path.string(), options, sink), DxfLoadStopped);
    if (!c.last_text) {
      EXPECT_TRUE(seen.empty());
    } else {
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back().rfind(c.last_text, 0), 0u) << seen.back();
    }
  }
  // The worker tells of a stopped load by `stopped` alone: no scene, no failure, no error line.
  std::stop_source stop;
  stop.request_stop();
  DxfLoadOptions options;
  options.stop = stop.get_token();
  // The options carry the token into the worker, and it is stopped before run(), so this run ends
  // before any scene can exist.
  DxfLoadWorker worker(path.string(), options);
  QSignalSpy stopped(&worker, &DxfLoadWorker::stopped);
  QSignalSpy finished(&worker, &DxfLoadWorker::finished);
  QSignalSpy failed(&worker, &DxfLoadWorker::failed);
  testing::internal::CaptureStdout();
  worker.run();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(stopped.size(), 1);
  EXPECT_EQ(finished.size(), 0);
  EXPECT_EQ(failed.size(), 0);
  EXPECT_EQ(out.find("[DXF] hata"), std::string::npos);
}

TEST(DxfWorker, GlyphChoiceIsTakenWhenTheLoadIsMadeNotWhileItRuns) {
  test::TempDir dir;
  R12 d;
  // One line, one TEXT and one MTEXT: two kinds of label, so the glyph choice is exercised for
  // both.
  d.entities = R12::line(0, 0, 50, 0) +
               "0\nTEXT\n8\n0\n10\n1\n20\n2\n30\n0\n40\n5\n1\nPANO A1\n" +
               "0\nMTEXT\n8\n0\n10\n1\n20\n20\n30\n0\n40\n5\n1\nHAT 2\n";
  const auto path = dir.path() / "labels.dxf";
  test::write_file(path, d.text());
  // A segment takes seven values in the line buffer, so the quotient is the number of segments.
  const auto segments = [](const DxfLoadResult& r) { return r.line_buf.size() / 7; };
  // made_with is applied before the worker is constructed, flipped_to between construction and
  // run(). The pair shows at which of the two moments the worker reads the switch.
  const auto load = [&](std::optional<bool> made_with, std::optional<bool> flipped_to) {
    if (made_with) set_runtime_glyph(*made_with);
    DxfLoadWorker worker(path.string());
    if (flipped_to) set_runtime_glyph(*flipped_to);  // the user's toggle, after the load began
    QSignalSpy done(&worker, &DxfLoadWorker::finished);
    worker.run();
    EXPECT_EQ(done.size(), 1);
    return done.isEmpty() ? DxfLoadResult{} : done.front().at(0).value<DxfLoadResult>();
  };
  const std::size_t boxes = segments(load(false, std::nullopt));
  const std::size_t glyphs = segments(load(true, std::nullopt));
  // Without glyphs each of the two labels is drawn as a box of four edges, so the total is 1 + 4 +
  // 4 = 9 segments.
  EXPECT_EQ(boxes, 1u + 4u + 4u);
  // The exact glyph count depends on the outlines used, so only a clear margin over the boxes is
  // required.
  EXPECT_GT(glyphs, boxes + 20);
  // Flipping the switch after construction changes nothing in either direction, so a toggle during
  // a load cannot mix the two styles in one scene.
  EXPECT_EQ(segments(load(true, false)), glyphs);
  EXPECT_EQ(segments(load(false, true)), boxes);
  // Options given outright win over the switch.
  DxfLoadOptions o;
  o.glyph_text = true;
  // The switch is set against the option on purpose; if it were consulted here, the result would
  // be the box count.
  set_runtime_glyph(false);
  DxfLoadWorker explicit_worker(path.string(), o);
  QSignalSpy done(&explicit_worker, &DxfLoadWorker::finished);
  explicit_worker.run();
  ASSERT_EQ(done.size(), 1);
  EXPECT_EQ(segments(done.front().at(0).value<DxfLoadResult>()), glyphs);
  // The switch is shared by the whole process, so the override is removed for the tests that
  // follow.
  set_runtime_glyph(std::nullopt);
}

TEST(DxfWorker, HugeMultipleInsertListsAndFingerprintsWithinTheWorkBudget) {
  // A 40 x 40 multiple insert of a one-line block, then a single reference of it, loaded with a
  // budget of 500 cells: the extraction stops at 500 cells, the block-reference list and the
  // fingerprint map as well, and the report says why.
  test::TempDir dir;
  R12 d;
  d.block("K", R12::line(0, 0, 1, 1));
  // Groups 70 and 71 ask for 40 columns and 40 rows, and 44 and 45 space them 10 apart. That makes
  // 1600 cells, more than three times the budget, so the limit is met inside this one entity.
  d.entities = "0\nINSERT\n5\nA0\n8\n0\n2\nK\n10\n0\n20\n0\n30\n0\n70\n40\n71\n40\n44\n10\n45\n10\n" +
               R12::insert("B0", "K", -50, -50);
  const auto path = dir.path() / "grid.dxf";
  test::write_file(path, d.text());
  // The budget must hold with the block cache and without it, so both settings face the same
  // expectations.
  for (const bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "block cache on" : "block cache off");
    if (!cache) platform::env_set("QIRANA_DISABLE_BLOCK_CACHE", "1");
    DxfLoadOptions o;
    o.expansion_budget = 500;
    o.print_summary = false;
    const DxfLoadResult r = run_dxf_load(path.string(), o, {}).result;
    // The variable is set only around the load and removed before the assertions, so an early exit
    // cannot leave the cache off for other tests.
    if (!cache) platform::env_unset("QIRANA_DISABLE_BLOCK_CACHE");

    ASSERT_TRUE(r.inserts && r.fingerprint_map && r.tags.handles);
    const nlohmann::ordered_json fingerprints = r.fingerprint_map->to_json();
    std::set<std::string> listed;
    for (const InsertRef& ref : *r.inserts) listed.insert(ref.handle);
    // At most 500 cells of the grid plus the single reference B0, hence 501.
    EXPECT_LE(r.inserts->size(), 501u);
    // Putting the handles into a set removes duplicates; equal sizes therefore prove that each
    // listed handle is unique.
    EXPECT_EQ(listed.size(), r.inserts->size());
    // Cells of a multiple insert get the reference's handle with a suffix, starting at "A0#0". B0
    // comes after the grid that uses up the budget and must still be listed.
    EXPECT_TRUE(listed.count("A0#0") && listed.count("B0"));
    // Every drawn cell can be picked: its handle is listed and fingerprinted.
    for (std::size_t i = 0; i < r.tags.handles->size(); ++i) {
      const std::string& h = r.tags.handles->at(i);
      ASSERT_TRUE(listed.count(h)) << h;
      ASSERT_TRUE(fingerprints.contains(h)) << h;
    }
    EXPECT_EQ(fingerprints.size(), listed.size());
    const auto& warnings = (*r.load_report)["warnings"];
    // The limit affects several stages, yet the warning may appear only once. The word template is
    // needed because w has a deduced type inside the generic lambda.
    const auto budget_warnings = std::count_if(warnings.begin(), warnings.end(), [](const auto& w) {
      return w.template get<std::string>().rfind("expansion budget of 500", 0) == 0;
    });
    EXPECT_EQ(budget_warnings, 1) << warnings.dump();
  }
}

TEST(DxfWorker, ResultCrossesThreadsThroughQueuedSignals) {
  test::TempDir dir;
  R12 d;
  d.entities = R12::line(0, 0, 10, 0);
  test::write_file(dir / "a.dxf", d.text());
  // Both objects are created without a parent: Qt refuses to move an object that has one to
  // another thread. They are deleted by hand at the end.
  auto* thread = new QThread;
  auto* worker = new DxfLoadWorker((dir / "a.dxf").string());
  worker->moveToThread(thread);
  QObject::connect(thread, &QThread::started, worker, &DxfLoadWorker::run);
  // Either outcome ends the thread's event loop. Without the second connection a failed load would
  // keep the thread alive until the wait times out.
  QObject::connect(worker, &DxfLoadWorker::finished, thread, &QThread::quit);
  QObject::connect(worker, &DxfLoadWorker::failed, thread, &QThread::quit);
  QObject receiver;
  std::vector<DxfLoadResult> got;
  bool main_thread = false;
  // The receiver is the context object, so the lambda runs in the receiver's thread through a
  // queued call. That is why got and main_thread need no lock, and why the result type must be
  // able to travel through a queued signal.
  QObject::connect(worker, &DxfLoadWorker::finished, &receiver, [&](const DxfLoadResult& r) {
    main_thread = QThread::currentThread() == receiver.thread();
    got.push_back(r);
  });
  // The spy is attached before start(), so even a very quick thread cannot finish unnoticed.
  QSignalSpy quit(thread, &QThread::finished);
  thread->start();
  ASSERT_TRUE(quit.wait(10000));
  // The thread may have ended while the queued delivery is still pending; this hands it over
  // before the result is examined.
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(main_thread);
  EXPECT_EQ(got[0].line_buf->size(), 7u);
  EXPECT_DOUBLE_EQ(got[0].origin_x, 5.0);
  // A QThread must not be destroyed while it is still running, so the thread is joined before
  // worker and thread are deleted.
  thread->wait();
  delete worker;
  delete thread;
}

TEST(DxfWorker, HeartbeatTicksUntilStoppedAndNeverAfter) {
  // Ticks arrive on the heartbeat's own thread, so the list and both flags are touched only under
  // this mutex while it can still tick.
  std::mutex m;
  std::vector<std::pair<int, std::string>> ticks;
  bool stopped = false;
  bool late = false;
  {
    ReadHeartbeat hb(0.5, [&](int pct, const std::string& text) {
      std::lock_guard<std::mutex> lock(m);
      if (stopped) late = true;
      ticks.emplace_back(pct, text);
    }, std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(130));
    // The lock is taken only after stop() returns. Holding it across the call could deadlock if
    // stop() waits for a tick whose callback is waiting for the same mutex.
    hb.stop();
    std::lock_guard<std::mutex> lock(m);
    stopped = true;
  }
  // Three further periods pass, enough for a surviving thread to tick again and set late.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  std::lock_guard<std::mutex> lock(m);
  EXPECT_FALSE(late);
  // Around six periods of 20 ms fit into the 130 ms sleep; only two ticks are demanded, to allow
  // for a loaded machine.
  ASSERT_GE(ticks.size(), 2u);
  // The first tick comes one period in; how far past it a busy machine lets the thread run
  // moves the percentage a little, never the text.
  EXPECT_EQ(ticks[0].second, "DXF okunuyor… (0 sn)");
  EXPECT_GE(ticks[0].first, 2);
  EXPECT_LE(ticks[0].first, 18);
  // A heartbeat stopped before its first period sends nothing.
  int quick = 0;
  ReadHeartbeat(0.5, [&](int, const std::string&) { ++quick; }, std::chrono::milliseconds(500)).stop();
  EXPECT_EQ(quick, 0);
}

TEST(DxfWorker, ProgressFormulas) {
  // Each row holds seconds elapsed, file size in MB, percentage and text. For 50 MB after 3 s that
  // is 2 + 16 * 3 / 11 = 6.4, shown as 6. The size appears in the text from 1 MB on, while at 0.5
  // MB it is left out.
  const std::tuple<double, double, int, const char*> heartbeat[] = {
      {1.5, 0.5, 14, "DXF okunuyor… (2 sn)"},       // estimate 2 s: 2 + 16 * 0.75
      {600.0, 0.5, 18, "DXF okunuyor… (600 sn)"},   // capped at 0.99 of the estimate
      {3.0, 50.0, 6, "DXF okunuyor… 50 MB (3 sn)"},  // estimate 11 s
      {1.5, 1.0, 14, "DXF okunuyor… 1 MB (2 sn)"},
  };
  for (const auto& [elapsed, mb, pct, text] : heartbeat) {
    EXPECT_EQ(heartbeat_percent(elapsed, mb), pct) << elapsed << " " << mb;
    EXPECT_EQ(heartbeat_text(elapsed, mb), text);
  }
  EXPECT_EQ(read_start_text(100.0), "DXF okunuyor… 100 MB");
  // The limit is compared before rounding: 100.4 MB gets the long-read text although it prints as
  // 100, while exactly 100.0 does not.
  EXPECT_EQ(read_start_text(100.4), "Büyük DXF okunuyor… 100 MB (1-3 dakika sürebilir)");
  EXPECT_EQ(read_start_text(30.0), "DXF okunuyor…");
  EXPECT_EQ(geometry_percent(0, 100), 25);
  EXPECT_EQ(geometry_percent(1, 16), 27);   // 40 / 16 = 2.5 rounds to even: 2
  EXPECT_EQ(geometry_percent(3, 16), 33);   // 7.5 -> 8
  // The share is capped, so a count beyond the expected total stays at 65 percent, the top of the
  // geometry range that starts at 25.
  EXPECT_EQ(geometry_percent(200, 100), 65);
}

}  // namespace
}  // namespace velkora
