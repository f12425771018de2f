/*
 * Checks the .qelm package from both sides: a zip with manifest.json, state.json, an optional
 * drawing under dxf/ and an optional thumbnail.png. Writer tests save with pack_project into a
 * temporary folder and read the result with unpack_project or Python. Reader tests assemble
 * packages by hand or patch the bytes of a zip, then compare the kind and text of the refusal.
 * Tests of write_dxf_to also watch which files appear on disk. Messages are compared literally, so
 * a reworded one has to be changed here too.
 */
#include "cad_engine/reports/project_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "../platform/python_oracle.h"
#include "cad_engine/reports/json_value_forms.h"
#include "cad_engine/reports/project_state.h"
#include "platform/ascii_text.h"
#include "platform/json_text.h"
#include "platform/zip_archive.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace vr = velkora::reports;
using nlohmann::ordered_json;
using velkora::platform::json_dump;
using velkora::test::entry_names;
using velkora::test::read_file;
using velkora::test::TempDir;
using velkora::test::write_file;

namespace {

// An object on purpose: a default ordered_json is null, and pack_project accepts only an object as
// state.
const ordered_json kEmpty = ordered_json::object();
const std::string kDrawing = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nKABLO\n0\nENDSEC\n0\nEOF\n";
// The eight signature bytes of a PNG and then plain text. The round trip compares it byte for
// byte, so it need not be a real picture.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "fake preview";

std::int64_t now_s() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A state with values that are hard on JSON text: letters outside ASCII, and an infinite zoom, for
// which standard JSON has no form. The Python test reads the zoom back as inf.
ordered_json sample_state() {
  vr::StateInputs in;
  in.dxf_path = fs::path("/proje/Kat planı.dxf");
  in.selection_groups = ordered_json::array({{{"name", "Aydınlatma ğüşıöç"}, {"seg_idx", {1, 2}}}});
  in.view = ordered_json{{"pan_x", 0.25}, {"pan_y", -1.0}, {"zoom", std::numeric_limits<double>::infinity()}};
  in.app_version = "qirana-cad-engine";
  return vr::build_state(in).to_dict();
}

// Writes the members in the given order and with the given names, including names that point
// outside a folder. Level 9 compresses them; a test that needs stored data uses ZipWriter itself
// with level 0.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members) {
  velkora::platform::ZipWriter w;
  for (const auto& [name, data] : members) w.add(name, data, 9);
  return w.finish();
}

// The version may be of any JSON type, because the version tests also pass numbers, null and a
// list. A null dxf leaves the key out altogether, which the reader takes as a package without a
// drawing.
ordered_json manifest_with(ordered_json version, ordered_json dxf) {
  ordered_json m = {{"schema_version", std::move(version)}, {"format", "qelm"}, {"created_at", 1}, {"app_version", ""}};
  if (!dxf.is_null()) m["dxf"] = std::move(dxf);
  m["has_thumbnail"] = false;
  return m;
}

// The size stays 0 whatever drawing is packed beside it. Such packages still open, so the reader
// does not hold this number against the data.
ordered_json embedded_dxf(const std::string& filename, ordered_json sha) {
  return {{"embedded", true}, {"filename", filename}, {"size", 0}, {"sha256", std::move(sha)}, {"source_path", nullptr}};
}

// A package made member by member, for cases our writer never produces.
fs::path package_file(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& members,
                      const std::string& name = "p.qelm") {
  // Without a name of its own each package takes the place of the one before it in the same
  // folder.
  const fs::path p = dir / name;
  write_file(p, zip_of(members));
  return p;
}

// Takes an exception of any standard kind, for tests where the text decides. Success has a text of
// its own, so a missing error shows up in the comparison.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

// Like message_of, but tied to one kind of error. E and the classes derived from it give their
// plain text; another kind gets a prefix, so an equal message from the wrong class still fails.
// The catch for E has to come first, as std::exception would take it too.
template <class E>
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("<other error> ") + e.what();
  }
  return "<no error>";
}

TEST(ProjectPackage, RoundTripKeepsManifestStateDrawingAndPreview) {
  TempDir dir;
  const fs::path dxf = dir / "Kat_planı_ğüşöç.dxf";
  write_file(dxf, kDrawing);
  const ordered_json state = sample_state();
  // Taken before packing, so that the creation time can be held between two readings of the clock.
  // Both are in whole seconds, hence the comparisons that allow equality.
  const std::int64_t before = now_s();
  // Neither the two folders nor the extension exist in the given path; pack_project has to supply
  // both.
  const fs::path out = vr::pack_project(dir / "sub" / "deep" / "site", state,
                                        {.dxf_path = dxf, .thumbnail = kPng, .app_version = "qirana-cad-engine"});
  EXPECT_EQ(out, dir / "sub" / "deep" / "site.qelm");
  // The package is the only entry, so no temporary file is left beside it.
  EXPECT_EQ(entry_names(out.parent_path()), std::vector<std::string>{"site.qelm"});

  const vr::ProjectPackage pkg = vr::unpack_project(out);
  EXPECT_EQ(pkg.schema_version(), "1.0");
  EXPECT_GE(pkg.manifest["created_at"].get<std::int64_t>(), before);
  EXPECT_LE(pkg.manifest["created_at"].get<std::int64_t>(), now_s());
  // The creation time is copied from the package because it cannot be known beforehand. Everything
  // else is written out, including the digest, which is computed again from the source file.
  ordered_json expected_manifest = {
      {"schema_version", "1.0"}, {"format", "qelm"}, {"created_at", pkg.manifest["created_at"]},
      {"app_version", "qirana-cad-engine"},
      {"dxf", {{"embedded", true}, {"filename", "Kat_planı_ğüşöç.dxf"}, {"size", kDrawing.size()},
               {"sha256", vr::compute_file_sha256(dxf)}, {"source_path", dxf.string()}}},
      {"has_thumbnail", true}};
  // Compared as text, so that the order of keys and the form of numbers count: as JSON values 1
  // and 1.0 would be equal.
  EXPECT_EQ(json_dump(pkg.manifest, -1), json_dump(expected_manifest, -1));
  EXPECT_EQ(json_dump(pkg.state, -1), json_dump(state, -1));
  EXPECT_EQ(pkg.dxf_filename, "Kat_planı_ğüşöç.dxf");
  EXPECT_EQ(pkg.dxf_bytes, kDrawing);
  EXPECT_TRUE(pkg.has_embedded_dxf());
  EXPECT_EQ(pkg.thumbnail_bytes, kPng);
  EXPECT_EQ(vr::validate_package(out), pkg.manifest);
  // The state keeps the drawing path it was built with. Packing a file from another place does not
  // rewrite it.
  EXPECT_EQ(vr::state_from_dict(pkg.state).dxf_path(), "/proje/Kat planı.dxf");

  // The drawing comes out under its own name, replacing an earlier copy.
  const fs::path unpack = dir / "site.qelm_unpack";
  write_file(unpack / "Kat_planı_ğüşöç.dxf", "old copy");
  EXPECT_EQ(pkg.write_dxf_to(unpack), unpack / "Kat_planı_ğüşöç.dxf");
  EXPECT_EQ(read_file(unpack / "Kat_planı_ğüşöç.dxf"), kDrawing);
  EXPECT_EQ(entry_names(unpack), std::vector<std::string>{"Kat_planı_ğüşöç.dxf"});
}

TEST(ProjectPackage, PythonZipfileReadsWhatWeWrite) {
  if (!velkora::test::python_available()) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  const fs::path dxf = dir / "Kat_planı.dxf";
  write_file(dxf, kDrawing);
  const fs::path out = vr::pack_project(dir / "site.qelm", sample_state(), {.dxf_path = dxf, .thumbnail = kPng});
  // The script checks the archive with a reader that shares no code with ours. It prints name,
  // compression method, the UTF-8 name flag and whether the time stamp is recent. The time may lie
  // a few seconds off, since zip stores it in steps of two seconds. It also dumps each JSON member
  // again and asks for identical text.
  const std::string script = R"(import sys, zipfile, io, json, hashlib, time
z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))
assert z.testzip() is None
now = time.localtime()
for i in z.infolist():
    data = z.read(i.filename)
    age = time.mktime(now) - time.mktime(i.date_time + (0, 0, -1))
    print(i.filename, i.compress_type, bool(i.flag_bits & 0x800), -5 <= age <= 120)
    if i.filename.endswith('.json'):
        text = data.decode('utf-8')
        # two-space indent, ": " and ",", non-ASCII as itself, no BOM, no final line break
        assert text == json.dumps(json.loads(text), indent=2, ensure_ascii=False), i.filename
m = json.loads(z.read('manifest.json'))
print(list(m), list(m['dxf']))
print(m['dxf']['sha256'] == hashlib.sha256(z.read('dxf/Kat_planı.dxf')).hexdigest())
print(json.loads(z.read('state.json'))['view']['zoom'])
)";
  const auto py = velkora::test::run_python(script, read_file(out));
  ASSERT_TRUE(py.has_value());
  // Method 8 is deflate. The UTF-8 flag is set only for the drawing, whose name is not plain
  // ASCII. The manifest has "app_version" although none was passed.
  EXPECT_EQ(*py,
            "manifest.json 8 False True\n"
            "state.json 8 False True\n"
            "dxf/Kat_planı.dxf 8 True True\n"
            "thumbnail.png 8 False True\n"
            "['schema_version', 'format', 'created_at', 'app_version', 'dxf', 'has_thumbnail'] "
            "['embedded', 'filename', 'size', 'sha256', 'source_path']\n"
            "True\n"
            "inf\n");
}

TEST(ProjectPackage, WeReadWhatPythonZipfileWrites) {
  if (!velkora::test::python_available()) GTEST_SKIP() << "python3 missing";
  // Another writer: stored members, a folder entry, a digest of its own.
  const std::string script = R"(import sys, zipfile, io, json, hashlib
dxf = b'0\nEOF\n'
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w', zipfile.ZIP_STORED) as z:
    z.writestr('manifest.json', json.dumps({'schema_version': '1.4', 'dxf': {'embedded': 1,
               'filename': 'şema.dxf', 'sha256': hashlib.sha256(dxf).hexdigest()}}))
    z.writestr('dxf/', b'')
    z.writestr('dxf/şema.dxf', dxf)
    z.writestr('state.json', json.dumps({'notes': 'ok'}))
sys.stdout.buffer.write(buf.getvalue())
)";
  // The result differs from ours in several harmless ways: minor version 4, "embedded" as the
  // number 1, no "format" or "has_thumbnail", members that are not compressed, a folder entry, and
  // the state after the drawing. None of them may stop the reader.
  const auto zip = velkora::test::run_python(script, "");
  ASSERT_TRUE(zip.has_value());
  TempDir dir;
  write_file(dir / "foreign.qelm", *zip);
  const vr::ProjectPackage pkg = vr::unpack_project(dir / "foreign.qelm");
  EXPECT_EQ(pkg.dxf_filename, "şema.dxf");
  EXPECT_EQ(pkg.dxf_bytes, "0\nEOF\n");
  EXPECT_EQ(pkg.state, (ordered_json{{"notes", "ok"}}));
  EXPECT_FALSE(pkg.thumbnail_bytes.has_value());
}

TEST(ProjectPackage, TargetTakesThePackageExtension) {
  TempDir dir;
  const ordered_json state = ordered_json::object();
  // The last extension is replaced, whatever it is, so "plan.rev3" also becomes plan.qelm. An
  // extension that is already right in any letter case stays as typed. The first three cases write
  // the same file, each one replacing the last.
  for (const auto& [given, written] : std::vector<std::pair<std::string, std::string>>{
           {"plan", "plan.qelm"}, {"plan.zip", "plan.qelm"}, {"plan.rev3", "plan.qelm"},
           {"PLAN.QELM", "PLAN.QELM"}, {"iş.planı.Qelm", "iş.planı.Qelm"}}) {
    EXPECT_EQ(vr::pack_project(dir / given, state), dir / written) << given;
    EXPECT_TRUE(fs::is_regular_file(dir / written)) << given;
  }
}

TEST(ProjectPackage, WithoutDrawingAndLite) {
  TempDir dir;
  const fs::path none = vr::pack_project(dir / "none", {{"a", 1}});
  const vr::ProjectPackage p = vr::unpack_project(none);
  // Without a drawing the manifest still has the complete "dxf" entry, with nulls, so a reader
  // finds the same keys in either case.
  EXPECT_EQ(json_dump(p.manifest["dxf"], -1),
            R"({"embedded": false, "filename": null, "size": 0, "sha256": null, "source_path": null})");
  EXPECT_EQ(p.manifest["has_thumbnail"], false);
  EXPECT_FALSE(p.has_embedded_dxf());
  EXPECT_FALSE(p.dxf_filename.has_value());
  EXPECT_EQ(velkora::platform::ZipReader::open_file(none).names(),
            (std::vector<std::string>{"manifest.json", "state.json"}));
  // The refusal comes before the target folder is made, which the next check confirms.
  EXPECT_EQ(error_of<vr::ProjectFormatError>([&] { p.write_dxf_to(dir / "x"); }), "Pakete gömülü DXF yok.");
  EXPECT_FALSE(fs::exists(dir / "x"));

  const fs::path dxf = dir / "plan.dxf";
  write_file(dxf, kDrawing);
  // A lite package records name, size, digest and source path of the drawing but leaves out its
  // bytes. The digest lets a drawing found later be compared with the one that was meant.
  const vr::ProjectPackage lite = vr::unpack_project(vr::pack_project(dir / "lite", kEmpty, {.dxf_path = dxf, .embed_dxf = false}));
  EXPECT_EQ(json_dump(lite.manifest["dxf"], -1),
            R"({"embedded": false, "filename": "plan.dxf", "size": )" + std::to_string(kDrawing.size()) +
                R"(, "sha256": ")" + vr::compute_file_sha256(dxf) + R"(", "source_path": ")" + dxf.string() + "\"}");
  EXPECT_FALSE(lite.has_embedded_dxf());
}

TEST(ProjectPackage, WriterRefusals) {
  TempDir dir;
  EXPECT_EQ(error_of<vr::ProjectIOError>([&] { vr::pack_project(dir / "a", ordered_json::array()); }),
            "state bir Mapping olmalı (JSON-uyumlu dict).");
  EXPECT_EQ(error_of<vr::ProjectIOError>([&] { vr::pack_project(dir / "a", kEmpty, {.dxf_path = dir / "yok.dxf"}); }),
            "DXF dosyası bulunamadı: " + (dir / "yok.dxf").string());
  // A folder in the place of the drawing is reported like a missing file.
  EXPECT_EQ(error_of<vr::ProjectIOError>([&] { vr::pack_project(dir / "a", kEmpty, {.dxf_path = dir.path()}); }),
            "DXF dosyası bulunamadı: " + dir.path().string());
  // The refusals come before the target is created, so not even an empty package is left.
  EXPECT_FALSE(fs::exists(dir / "a.qelm"));
}

TEST(ProjectPackage, EmbeddingLimit) {
  TempDir dir;
  const fs::path dxf = dir / "big.dxf";
  write_file(dxf, std::string(1000, 'x'));
  // At the limit it is embedded; one byte more is refused.
  EXPECT_TRUE(vr::unpack_project(vr::pack_project(dir / "ok", kEmpty, {.dxf_path = dxf, .max_dxf_bytes = 1000})).has_embedded_dxf());
  // The limit itself is allowed: 1000 bytes pass at 1000 and fail at 999. The message groups the
  // digits by commas.
  EXPECT_EQ(error_of<vr::ProjectSizeError>([&] { vr::pack_project(dir / "no", kEmpty, {.dxf_path = dxf, .max_dxf_bytes = 999}); }),
            "DXF dosyası 1,000 bayt, limit 999 bayt. Lite modu kullanın veya limiti yükseltin.");
  EXPECT_FALSE(fs::exists(dir / "no.qelm"));

  // The limit is for embedding only: a lite package just names the drawing.
  const vr::ProjectPackage lite =
      vr::unpack_project(vr::pack_project(dir / "lite", kEmpty, {.dxf_path = dxf, .max_dxf_bytes = 999, .embed_dxf = false}));
  EXPECT_EQ(lite.manifest["dxf"]["size"], 1000);
  EXPECT_EQ(lite.manifest["dxf"]["sha256"], vr::compute_file_sha256(dxf));
  EXPECT_EQ(lite.manifest["dxf"]["embedded"], false);

  // A file one byte over the default limit is refused before it is read (the file is sparse).
  const fs::path huge = dir / "huge.dxf";
  { std::ofstream(huge).put('\0'); }
  // The file gets its size without its data being written, which keeps the test quick. The default
  // limit is 200 × 1,048,576 = 209,715,200 bytes, and this is one more.
  fs::resize_file(huge, vr::DEFAULT_MAX_DXF_BYTES + 1);
  EXPECT_EQ(error_of<vr::ProjectSizeError>([&] { vr::pack_project(dir / "huge", kEmpty, {.dxf_path = huge}); }),
            "DXF dosyası 209,715,201 bayt, limit 209,715,200 bayt. Lite modu kullanın veya limiti yükseltin.");
}

TEST(ProjectPackage, VersionRules) {
  // The first two parts count, a missing second part is 0, and further parts are ignored. Blanks
  // and signs around the numbers are accepted. If either part cannot be read the result is 0 and
  // 0, never a half-read version.
  EXPECT_EQ(vr::_parse_version("1.0"), std::make_pair(std::int64_t{1}, std::int64_t{0}));
  EXPECT_EQ(vr::_parse_version("1"), std::make_pair(std::int64_t{1}, std::int64_t{0}));
  EXPECT_EQ(vr::_parse_version("2.5.1"), std::make_pair(std::int64_t{2}, std::int64_t{5}));
  EXPECT_EQ(vr::_parse_version(" +3 . -4 "), std::make_pair(std::int64_t{3}, std::int64_t{-4}));
  EXPECT_EQ(vr::_parse_version(""), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  EXPECT_EQ(vr::_parse_version("1.x"), std::make_pair(std::int64_t{0}, std::int64_t{0}));

  TempDir dir;
  struct Case {
    ordered_json version;
    std::string error;  // "" opens
  };
  const std::string newer = ", uygulama 1.0. Lütfen yeni sürüme güncelleyin.";
  // Only the major number decides: each 1.x opens, 2 and above is newer, and 0 is invalid because
  // unreadable text also gives 0. That leaves the "older" message to negative numbers. The version
  // with twenty digits does not fit into 64 bits and must still count as newer. The refused value
  // is shown as Python would print it: None for null, and double quotes around text with an
  // apostrophe.
  const std::vector<Case> cases = {
      {"1", ""}, {"1.0", ""}, {"1.9", ""}, {1, ""}, {1.0, ""},
      {"2.0", "Paket şema sürümü 2.0" + newer},
      {2, "Paket şema sürümü 2" + newer},
      {"99999999999999999999.0", "Paket şema sürümü 99999999999999999999.0" + newer},
      {"-1.0", "Paket şema sürümü -1.0 eski, uygulama 1.0. Bu sürüm geriye uyumlu okuma için migrasyon gerektirir."},
      {"0.9", "Geçersiz schema_version: '0.9'"},
      {"", "Geçersiz schema_version: ''"},
      {"abc", "Geçersiz schema_version: 'abc'"},
      {"it's", "Geçersiz schema_version: \"it's\""},
      {"a\\b\n", "Geçersiz schema_version: 'a\\\\b\\n'"},
      {nullptr, "Geçersiz schema_version: None"},
      {ordered_json::array({1}), "Geçersiz schema_version: [1]"},
  };
  for (const Case& c : cases) {
    const fs::path p = package_file(dir, {{"manifest.json", json_dump(manifest_with(c.version, nullptr))},
                                          {"state.json", "{}"}});
    const std::string got = error_of<vr::ProjectVersionError>([&] { vr::unpack_project(p); });
    EXPECT_EQ(got, c.error.empty() ? "<no error>" : c.error) << c.version;
    // validate_package has to judge the version exactly as unpack_project does, message included.
    EXPECT_EQ(error_of<vr::ProjectVersionError>([&] { vr::validate_package(p); }), got);
  }
  // A manifest without the key reads as the empty version.
  const fs::path p = package_file(dir, {{"manifest.json", "{}"}, {"state.json", "{}"}});
  EXPECT_EQ(error_of<vr::ProjectVersionError>([&] { vr::unpack_project(p); }), "Geçersiz schema_version: ''");
}

TEST(ProjectPackage, DamagedAndForeignPackagesAreRefusedWithTheirReason) {
  TempDir dir;
  const std::string m = json_dump(manifest_with("1.0", nullptr));
  const std::string m2 = json_dump(manifest_with("2.0", nullptr));
  // A sound package to cut pieces from. Ten bytes less reach into the 22-byte end record from
  // which a zip is read; half the file loses that record entirely.
  const std::string good = zip_of({{"manifest.json", m}, {"state.json", "{}"}});
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // the message, or its beginning when it ends in "*"
  };
  // Where both members are bad, the order of the checks shows: the manifest is read first, then
  // the version, then the state. A newer package with an unreadable state is therefore reported as
  // newer, not as damaged. A folder entry does not count as the manifest, and a digest in capitals
  // does not match because the comparison is by exact text.
  const std::vector<Case> cases = {
      {"text", "this is not a zip", "Geçersiz .qelm dosyası: *"},
      {"empty", "", "Geçersiz .qelm dosyası: *"},
      {"truncated", good.substr(0, good.size() - 10), "Geçersiz .qelm dosyası: *"},
      {"half", good.substr(0, good.size() / 2), "Geçersiz .qelm dosyası: *"},
      {"no manifest", zip_of({{"state.json", "{}"}}), "Pakette manifest.json yok."},
      {"folder manifest", zip_of({{"manifest.json/", ""}, {"state.json", "{}"}}), "Pakette manifest.json yok."},
      {"no state", zip_of({{"manifest.json", m}}), "Pakette state.json yok."},
      {"manifest not json", zip_of({{"manifest.json", "{\"a\":"}, {"state.json", "{}"}}), "manifest.json okunamadı: *"},
      {"manifest latin1", zip_of({{"manifest.json", "{\"a\": \"\xFC\"}"}, {"state.json", "{}"}}), "manifest.json okunamadı: *"},
      {"manifest bom", zip_of({{"manifest.json", "\xEF\xBB\xBF" + m}, {"state.json", "{}"}}), "manifest.json okunamadı: *"},
      {"manifest list", zip_of({{"manifest.json", "[]"}, {"state.json", "{}"}}), "manifest.json bir nesne olmalı."},
      {"both broken", zip_of({{"manifest.json", "x"}, {"state.json", "y"}}), "manifest.json okunamadı: *"},
      {"newer, state broken", zip_of({{"manifest.json", m2}, {"state.json", "y"}}), "Paket şema sürümü 2.0*"},
      {"state not json", zip_of({{"manifest.json", m}, {"state.json", "{"}}), "state.json okunamadı: *"},
      {"state string", zip_of({{"manifest.json", m}, {"state.json", "\"s\""}}), "state.json bir nesne olmalı."},
      {"no filename", zip_of({{"manifest.json", json_dump(manifest_with("1.0", embedded_dxf("", nullptr)))}, {"state.json", "{}"}}),
       "manifest.dxf.filename eksik."},
      {"no member", zip_of({{"manifest.json", json_dump(manifest_with("1.0", embedded_dxf("a.dxf", nullptr)))}, {"state.json", "{}"}}),
       "Pakete gömülü DXF bulunamadı: dxf/a.dxf"},
      {"wrong digest", zip_of({{"manifest.json", json_dump(manifest_with("1.0", embedded_dxf("a.dxf", std::string(64, '0'))))},
                               {"state.json", "{}"}, {"dxf/a.dxf", kDrawing}}),
       "Gömülü DXF SHA-256 manifest ile eşleşmiyor: a.dxf"},
      {"upper-case digest",
       zip_of({{"manifest.json", json_dump(manifest_with("1.0", embedded_dxf("a.dxf", velkora::platform::to_upper_ascii(vr::_compute_bytes_sha256(kDrawing)))))},
               {"state.json", "{}"}, {"dxf/a.dxf", kDrawing}}),
       "Gömülü DXF SHA-256 manifest ile eşleşmiyor: a.dxf"},
  };
  for (const Case& c : cases) {
    const fs::path p = dir / "case.qelm";
    write_file(p, c.bytes);
    const std::string got = message_of([&] { vr::unpack_project(p); });
    // The star marks messages that go on with the wording of the zip or JSON reader. rfind from
    // position 0 tests only the beginning.
    if (!c.error.empty() && c.error.back() == '*') {
      EXPECT_EQ(got.rfind(c.error.substr(0, c.error.size() - 1), 0), 0u) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.error) << c.name;
    }
    // Each refusal belongs to the family, so that the window can show it.
    EXPECT_THROW(vr::unpack_project(p), vr::ProjectIOError) << c.name;
  }

  // The kinds the window tells apart.
  write_file(dir / "t.qelm", "not a zip");
  EXPECT_THROW(vr::unpack_project(dir / "t.qelm"), vr::ProjectFormatError);
  // A missing path and a folder give the same message, in which the full path is named.
  EXPECT_EQ(error_of<vr::ProjectIOError>([&] { vr::unpack_project(dir / "missing.qelm"); }),
            "Proje dosyası bulunamadı: " + (dir / "missing.qelm").string());
  EXPECT_EQ(error_of<vr::ProjectIOError>([&] { vr::unpack_project(dir.path()); }),
            "Proje dosyası bulunamadı: " + dir.path().string());
  // Takes the bytes from the table by the name of the case, so that name must stay in the table:
  // the result is used without a test for the end.
  const auto wrong = std::find_if(cases.begin(), cases.end(), [](const Case& c) { return c.name == "wrong digest"; });
  write_file(dir / "d.qelm", wrong->bytes);
  EXPECT_THROW(vr::unpack_project(dir / "d.qelm"), vr::ProjectIntegrityError);
}

// Puts `size` into the uncompressed-size field of the central directory entry of `name`.
std::string with_declared_size(std::string zip, const std::string& name, std::uint32_t size) {
  // Walks the directory entries by their signature. In such an entry the uncompressed size stands
  // at byte 24, the length of the name at 28 and the name at 46. The local header and the data
  // stay as they were, so the two parts of the zip then disagree. memcpy is used because the
  // fields need not be aligned; the host must be little-endian, like the zip.
  for (std::size_t p = zip.find("PK\x01\x02"); p != std::string::npos; p = zip.find("PK\x01\x02", p + 4)) {
    std::uint16_t name_len = 0;
    std::memcpy(&name_len, zip.data() + p + 28, 2);
    if (zip.compare(p + 46, name_len, name) == 0) {
      std::memcpy(zip.data() + p + 24, &size, 4);
      return zip;
    }
  }
  ADD_FAILURE() << "member not found";
  return zip;
}

// Where the data of member `name` begins, from its local header.
std::size_t data_offset(const std::string& zip, const std::string& name) {
  // A local header has 30 fixed bytes, with the length of the name at 26 and that of the extra
  // field at 28; both follow before the data. For "dxf/x.dxf" without an extra field the data
  // begins 30 + 9 = 39 bytes after the signature.
  for (std::size_t p = zip.find("PK\x03\x04"); p != std::string::npos; p = zip.find("PK\x03\x04", p + 4)) {
    std::uint16_t name_len = 0, extra_len = 0;
    std::memcpy(&name_len, zip.data() + p + 26, 2);
    std::memcpy(&extra_len, zip.data() + p + 28, 2);
    if (zip.compare(p + 30, name_len, name) == 0) return p + 30 + name_len + extra_len;
  }
  ADD_FAILURE() << "member not found";
  return 0;
}

// Renames every occurrence of a member name (same length) in local headers and the directory.
std::string renamed(std::string zip, const std::string& from, const std::string& to) {
  // The lengths must agree because the zip stores name lengths and offsets, which would no longer
  // fit if the bytes moved.
  EXPECT_EQ(from.size(), to.size());
  for (std::size_t p = zip.find(from); p != std::string::npos; p = zip.find(from, p + 1)) zip.replace(p, from.size(), to);
  return zip;
}

TEST(ProjectPackage, EmbeddedDrawingEdgeCasesAndLimits) {
  TempDir dir;
  const std::string sha = vr::_compute_bytes_sha256(kDrawing);
  auto manifest_text = [](ordered_json dxf, bool thumb = false) {
    ordered_json m = manifest_with("1.0", std::move(dxf));
    m["has_thumbnail"] = thumb;
    return json_dump(m);
  };

  // Without a digest the drawing is taken as it is.
  for (const ordered_json& no_digest : {ordered_json(""), ordered_json(nullptr)}) {
    const fs::path p = package_file(dir, {{"manifest.json", manifest_text(embedded_dxf("a.dxf", no_digest))},
                                          {"state.json", "{}"}, {"dxf/a.dxf", "changed"}});
    EXPECT_EQ(vr::unpack_project(p).dxf_bytes, "changed");
  }
  // "embedded" false: a drawing member is not taken.
  ordered_json not_embedded = embedded_dxf("a.dxf", sha);
  // A number serves as the flag here: 0 means false, just as 1 means true in the package from
  // Python. The digest is right, so the flag alone keeps the drawing out.
  not_embedded["embedded"] = 0;
  EXPECT_FALSE(vr::unpack_project(package_file(dir, {{"manifest.json", manifest_text(not_embedded)},
                                                     {"state.json", "{}"}, {"dxf/a.dxf", kDrawing}}))
                   .dxf_filename.has_value());
  // A zero-byte drawing reads, but counts as none.
  const vr::ProjectPackage zero = vr::unpack_project(
      package_file(dir, {{"manifest.json", manifest_text(embedded_dxf("z.dxf", vr::_compute_bytes_sha256("")))},
                         {"state.json", "{}"}, {"dxf/z.dxf", ""}}));
  // The name is there but the data is empty, so has_embedded_dxf is false and write_dxf_to
  // refuses. Callers should ask has_embedded_dxf and not look at the name.
  EXPECT_EQ(zero.dxf_filename, "z.dxf");
  EXPECT_FALSE(zero.has_embedded_dxf());
  EXPECT_THROW(zero.write_dxf_to(dir / "zero"), vr::ProjectFormatError);
  // A preview announced but missing is simply absent.
  EXPECT_FALSE(vr::unpack_project(package_file(dir, {{"manifest.json", manifest_text(nullptr, true)}, {"state.json", "{}"}}))
                   .thumbnail_bytes.has_value());

  // A sound package that the limit tests read as it is or with one size field changed.
  const std::string big = zip_of({{"manifest.json", manifest_text(embedded_dxf("a.dxf", sha))},
                                  {"state.json", json_dump(sample_state())}, {"dxf/a.dxf", kDrawing}});
  write_file(dir / "big.qelm", big);
  // Reading limits: the drawing by its own error, the JSON members as unreadable.
  EXPECT_EQ(error_of<vr::ProjectSizeError>([&] { vr::unpack_project(dir / "big.qelm", {.max_dxf_bytes = 10}); }),
            "Pakete gömülü DXF " + std::to_string(kDrawing.size()) + " bayt, limit 10 bayt.");
  // Passing the state limit is reported like any unreadable state member, with the reason
  // following the prefix.
  EXPECT_EQ(message_of([&] { vr::unpack_project(dir / "big.qelm", {.max_state_bytes = 10}); }).rfind("state.json okunamadı: ", 0), 0u);
  // A member that claims 4 GB is refused on its word, before anything is allocated.
  write_file(dir / "bomb.qelm", with_declared_size(big, "dxf/a.dxf", 0xFFFFFFF0u));
  EXPECT_EQ(error_of<vr::ProjectSizeError>([&] { vr::unpack_project(dir / "bomb.qelm"); }),
            "Pakete gömülü DXF 4,294,967,280 bayt, limit 209,715,200 bayt.");
  write_file(dir / "sbomb.qelm", with_declared_size(big, "state.json", 0xFFFFFFF0u));
  // The same false size on the state gives a format error; the size error is kept for drawings.
  EXPECT_THROW(vr::unpack_project(dir / "sbomb.qelm"), vr::ProjectFormatError);
  // A size that lies the other way, and damaged compressed data: refused as damage.
  write_file(dir / "liar.qelm", with_declared_size(big, "dxf/a.dxf", 5));
  EXPECT_THROW(vr::unpack_project(dir / "liar.qelm"), vr::ProjectFormatError);
  // The manifest has no digest, so the archive reader itself has to notice the damage. The long
  // run of one letter gives the member a compressed stream to spoil.
  std::string damaged = zip_of({{"manifest.json", manifest_text(embedded_dxf("a.dxf", nullptr))}, {"state.json", "{}"},
                                {"dxf/a.dxf", std::string(5000, 'q') + kDrawing}});
  damaged[data_offset(damaged, "dxf/a.dxf") + 2] ^= 0x55;
  write_file(dir / "damaged.qelm", damaged);
  EXPECT_THROW(vr::unpack_project(dir / "damaged.qelm"), vr::ProjectFormatError);
  // Two members of one name would let two readers see two different states.
  const std::string twice = renamed(zip_of({{"manifest.json", manifest_text(nullptr)}, {"state.json", "{}"},
                                            {"stat2.json", R"({"x": 1})"}}),
                                    "stat2.json", "state.json");
  write_file(dir / "twice.qelm", twice);
  EXPECT_EQ(message_of([&] { vr::unpack_project(dir / "twice.qelm"); }),
            "Geçersiz .qelm dosyası: aynı adlı birden çok üye: state.json");
}

TEST(ProjectPackage, MemberNamesNeverLeaveTheTargetFolder) {
  TempDir dir;
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  write_file(outside / "evil.dxf", "keep me");

  struct Case {
    std::string filename;  // as the manifest gives it; the member is "dxf/" + it
    std::string written;   // the name inside the target folder, "" when refused
  };
  // unpack_project passes the name on as the manifest gives it; write_dxf_to keeps only what
  // follows the last slash, backslash or drive colon. Joined as given, "../../outside/evil.dxf"
  // would lead from unpack/inner straight to the file that must stay unchanged. Names that leave
  // nothing, "." or ".." are treated as no drawing.
  for (const Case& c : std::vector<Case>{{"a/b.dxf", "b.dxf"},
                                         {"../../outside/evil.dxf", "evil.dxf"},
                                         {"..\\..\\outside\\evil.dxf", "evil.dxf"},
                                         {"C:evil.dxf", "evil.dxf"},
                                         {"/abs/evil.dxf", "evil.dxf"},
                                         {"..", ""},
                                         {"a/..", ""},
                                         {"x/", ""},
                                         {"a\\.", ""}}) {
    const fs::path p = package_file(dir, {{"manifest.json", json_dump(manifest_with("1.0", embedded_dxf(c.filename, nullptr)))},
                                          {"state.json", "{}"}, {"dxf/" + c.filename, kDrawing}});
    const vr::ProjectPackage pkg = vr::unpack_project(p);
    EXPECT_EQ(pkg.dxf_filename, c.filename);
    const fs::path target = dir / "unpack" / "inner";
    // Clears the result of the case before, so that the listings below show only what this one
    // wrote.
    fs::remove_all(dir / "unpack");
    if (c.written.empty()) {
      EXPECT_EQ(error_of<vr::ProjectFormatError>([&] { pkg.write_dxf_to(target); }), "Pakete gömülü DXF yok.") << c.filename;
      // Here a refused name does not even lead to an empty target folder.
      EXPECT_FALSE(fs::exists(target)) << c.filename;
    } else {
      EXPECT_EQ(pkg.write_dxf_to(target), target / c.written) << c.filename;
      EXPECT_EQ(entry_names(target), std::vector<std::string>{c.written}) << c.filename;
      EXPECT_EQ(read_file(target / c.written), kDrawing);
    }
    EXPECT_EQ(read_file(outside / "evil.dxf"), "keep me") << c.filename;
    const std::vector<std::string> expected_entries =
        c.written.empty() ? std::vector<std::string>{"outside", "p.qelm"}
                          : std::vector<std::string>{"outside", "p.qelm", "unpack"};
    // Lists the top folder as well, so that a file written one or two levels too high would be
    // seen.
    EXPECT_EQ(entry_names(dir.path()), expected_entries) << c.filename;
  }

  // A link planted at the drawing's name is replaced, not written through.
  const fs::path target = dir / "unpack2";
  fs::create_directories(target);
  fs::create_symlink(outside / "evil.dxf", target / "evil.dxf");
  const vr::ProjectPackage pkg = vr::unpack_project(package_file(
      dir, {{"manifest.json", json_dump(manifest_with("1.0", embedded_dxf("evil.dxf", nullptr)))},
            {"state.json", "{}"}, {"dxf/evil.dxf", kDrawing}}));
  pkg.write_dxf_to(target);
  // It must now be a regular file. Reading alone would not show this, as reading follows a link.
  EXPECT_FALSE(fs::is_symlink(target / "evil.dxf"));
  EXPECT_EQ(read_file(target / "evil.dxf"), kDrawing);
  EXPECT_EQ(read_file(outside / "evil.dxf"), "keep me");
}

// Every file and link below `root` with its content (files) or target (links), folders as "/".
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    // The link test has to come first, because is_directory follows links and would report a
    // linked folder as a folder. The iterator does not enter linked folders by default.
    if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) out[rel] = "/";
    else out[rel] = read_file(it->path());
  }
  return out;
}

TEST(ProjectPackage, HostilePackagesAreRefusedAndNothingLeavesTheUnpackFolder) {
  const std::string sha = vr::_compute_bytes_sha256(kDrawing);
  // The digest is the right one for the plain drawing, so a case fails for the reason it is named
  // after and not for a wrong digest.
  auto manifest_for = [&](const std::string& filename) {
    return json_dump(manifest_with("1.0", embedded_dxf(filename, sha)));
  };
  // Manifest name and member name are separate, for the case where the two differ.
  auto package = [&](const std::string& filename, const std::string& member) {
    return zip_of({{"manifest.json", manifest_for(filename)}, {"state.json", "{}"}, {"dxf/" + member, kDrawing}});
  };
  // Damaged data behind a correct header: the member is stored, so a flipped byte is a CRC fault.
  std::string crc;
  {
    velkora::platform::ZipWriter w;
    w.add("manifest.json", manifest_for("x.dxf"), 9);
    w.add("state.json", "{}", 9);
    // Level 0 stores the text as it is, so the byte at offset 3 is the E of SECTION; the flipped
    // bit turns it into a small e. The expected message is that of a failed read, not of a wrong
    // digest.
    w.add("dxf/x.dxf", kDrawing, 0);
    crc = w.finish();
    crc[data_offset(crc, "dxf/x.dxf") + 3] ^= 0x20;
  }
  // The two manifests name different drawings. Picking either would be a guess, so the package has
  // to be refused.
  const std::string twice_manifest = renamed(zip_of({{"manifest.json", manifest_for("x.dxf")}, {"state.json", "{}"},
                                                     {"manifest.jsox", manifest_for("y.dxf")}, {"dxf/x.dxf", kDrawing}}),
                                             "manifest.jsox", "manifest.json");
  // A parser that calls itself once for each bracket could run out of stack at this depth. An
  // ordinary error is expected.
  const std::string nested = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  // Well under a megabyte on disk, past the state limit once inflated.
  const std::string inflating = "{}" + std::string((std::size_t{64} << 20) + 1, ' ');

  // What stands at the path of the unpack folder before the package is opened.
  enum class Unpack { none, link_to_outside, file };
  struct Case {
    std::string name;
    std::string bytes;
    Unpack unpack;
    std::string outcome;  // "wrote <name>" inside the unpack folder, or the error (prefix when it ends in "*")
  };
  // Path steps and drive letters are cut down to the plain name and then written. The NUL name is
  // given with its length of 6, or the literal would end at the NUL; the reader must not shorten
  // it to "x" and must not find the member x.dxf. A line break in the name is refused only when
  // the drawing is to be written.
  const std::vector<Case> cases = {
      {"parent steps", package("../../x.dxf", "../../x.dxf"), Unpack::none, "wrote x.dxf"},
      {"drive path", package("C:\\evil\\x.dxf", "C:\\evil\\x.dxf"), Unpack::none, "wrote x.dxf"},
      {"dot-dot", package("..", ".."), Unpack::none, "Pakete gömülü DXF yok."},
      {"NUL", package(std::string("x\0.dxf", 6), "x.dxf"), Unpack::none, "Pakete gömülü DXF bulunamadı: dxf/x*"},
      {"newline", package("x\n.dxf", "x\n.dxf"), Unpack::none, "Pakete gömülü DXF yok."},
      {"unpack folder is a link", package("x.dxf", "x.dxf"), Unpack::link_to_outside, "Çıkarma klasörü kullanılamıyor*"},
      {"unpack folder is a file", package("x.dxf", "x.dxf"), Unpack::file, "Çıkarma klasörü kullanılamıyor*"},
      {"declared 4 GiB", with_declared_size(package("x.dxf", "x.dxf"), "dxf/x.dxf", 0xFFFFFFF0u), Unpack::none,
       "Pakete gömülü DXF 4,294,967,280 bayt, limit 209,715,200 bayt."},
      {"damaged CRC", crc, Unpack::none, "Pakete gömülü DXF okunamadı: *"},
      {"two manifests", twice_manifest, Unpack::none, "Geçersiz .qelm dosyası: aynı adlı birden çok üye: manifest.json"},
      {"deeply nested state", zip_of({{"manifest.json", manifest_for("x.dxf")}, {"state.json", nested}, {"dxf/x.dxf", kDrawing}}),
       Unpack::none, "state.json okunamadı: *"},
      {"state inflates past the limit",
       zip_of({{"manifest.json", manifest_for("x.dxf")}, {"state.json", inflating}, {"dxf/x.dxf", kDrawing}}), Unpack::none,
       "state.json okunamadı: *"},
  };
  // Each case gets a folder of its own, so the trees before and after can be compared as a whole.
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "outside" / "x.dxf", "keep me");
    write_file(dir / "p.qelm", c.bytes);
    // Each package stays below 1,048,576 bytes, including those that claim or inflate to far more.
    EXPECT_LT(c.bytes.size(), std::size_t{1} << 20) << c.name;
    const fs::path unpack = dir / "p.qelm_unpack";
    if (c.unpack == Unpack::link_to_outside) fs::create_directory_symlink(dir / "outside", unpack);
    if (c.unpack == Unpack::file) write_file(unpack, "not a folder");
    // Taken after the link or file has been put in place, so that these belong to the state that
    // has to be kept.
    const auto before = tree_of(dir.path());

    std::string outcome;
    try {
      const vr::ProjectPackage pkg = vr::unpack_project(dir / "p.qelm");
      outcome = "wrote " + pkg.write_dxf_to(unpack).filename().string();
      EXPECT_EQ(read_file(unpack / "x.dxf"), kDrawing) << c.name;
    } catch (const vr::ProjectIOError& e) {
      outcome = e.what();
    }
    if (c.outcome.back() == '*') {
      EXPECT_EQ(outcome.rfind(c.outcome.substr(0, c.outcome.size() - 1), 0), 0u) << c.name << ": " << outcome;
    } else {
      EXPECT_EQ(outcome, c.outcome) << c.name;
    }
    // Outside the unpack folder everything is as it was; inside, at most the one drawing.
    auto after = tree_of(dir.path());
    // The expected changes are taken out of the new tree and the rest must equal the old one.
    // After a success these are the one drawing and its folder. After a refusal the folder may
    // remain, but a file left in it would still show as a difference. Where a link or a file stood
    // there before, nothing is allowed for.
    if (outcome.rfind("wrote ", 0) == 0) {
      EXPECT_EQ(after.erase("p.qelm_unpack/x.dxf"), 1u) << c.name;
      EXPECT_EQ(after.erase("p.qelm_unpack"), 1u) << c.name;
      EXPECT_EQ(before.count("p.qelm_unpack"), 0u);
    } else if (c.unpack == Unpack::none) {
      after.erase("p.qelm_unpack");  // a refused name may find the folder made
    }
    EXPECT_EQ(after, before) << c.name;
  }
}

TEST(ProjectPackage, EmbeddedNamesThatNoSystemWouldWriteAsGiven) {
  struct Case {
    std::string name;
    std::optional<std::string> posix, windows;  // none: refused
  };
  const std::optional<std::string> no;
  // Control characters are refused on both systems. Windows further refuses its device names in
  // any letter case, whatever extension follows and even with a blank before the dot, and also
  // names that end in a dot or a blank. In "a/Aux.tar.gz" the last part is judged up to its first
  // dot. COM0, COM10 and CONSOLE only resemble device names and are kept.
  const std::vector<Case> cases = {
      {"Kat planı ğüşçö.dxf", "Kat planı ğüşçö.dxf", "Kat planı ğüşçö.dxf"},
      {"dir/sub\\plan.dxf", "plan.dxf", "plan.dxf"},
      {"tab\there.dxf", no, no},
      {"del\x7f.dxf", no, no},
      {"next\xC2\x85line.dxf", no, no},  // U+0085, a C1 control
      {"CON", "CON", no},
      {"con.dxf", "con.dxf", no},
      {"nul .dxf", "nul .dxf", no},
      {"a/Aux.tar.gz", "Aux.tar.gz", no},
      {"COM1.dxf", "COM1.dxf", no},
      {"lpt9", "lpt9", no},
      {"COM\xC2\xB9.dxf", "COM\xC2\xB9.dxf", no},  // COM¹
      {"COM0.dxf", "COM0.dxf", "COM0.dxf"},
      {"COM10.dxf", "COM10.dxf", "COM10.dxf"},
      {"CONSOLE.dxf", "CONSOLE.dxf", "CONSOLE.dxf"},
      {"plan.dxf.", "plan.dxf.", no},
      {"plan.dxf ", "plan.dxf ", no},
  };
  for (const Case& c : cases) {
    // The second argument selects the Windows rules, so both sets are tested on whatever system
    // runs the test.
    EXPECT_EQ(vr::usable_embedded_name(c.name, false), c.posix) << c.name;
    EXPECT_EQ(vr::usable_embedded_name(c.name, true), c.windows) << c.name;
  }
}

TEST(ProjectPackage, ReopeningKeepsTheSameDrawingWithItsTime) {
  TempDir dir;
  const fs::path dxf = dir / "plan.dxf";
  write_file(dxf, kDrawing);
  const vr::ProjectPackage pkg = vr::unpack_project(vr::pack_project(dir / "site", kEmpty, {.dxf_path = dxf}));
  const fs::path unpack = dir / "site.qelm_unpack";
  const fs::path copy = pkg.write_dxf_to(unpack);
  // Two days back, so that a rewritten file gets a clearly different time even where the file
  // system keeps coarse times.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(copy, old_time);
  // Same bytes: the file stays, time and all.
  EXPECT_EQ(pkg.write_dxf_to(unpack), copy);
  EXPECT_EQ(fs::last_write_time(copy), old_time);
  // Same size, other bytes: replaced.
  std::string edited = kDrawing;
  // The length stays the same, so a comparison by size alone would keep the edited copy.
  edited[0] = '9';
  write_file(copy, edited);
  // Writing the edit changed the time; it is set back so that the last check can tell whether the
  // file was written anew.
  fs::last_write_time(copy, old_time);
  pkg.write_dxf_to(unpack);
  EXPECT_EQ(read_file(copy), kDrawing);
  EXPECT_NE(fs::last_write_time(copy), old_time);
}

TEST(ProjectPackage, FailedSaveKeepsThePreviousPackage) {
  TempDir dir;
  // The package that each failed save below has to leave as it is.
  const fs::path target = vr::pack_project(dir / "site.qelm", {{"v", 1}});
  const std::string before = read_file(target);

  // A state value without a JSON form fails before anything is written.
  EXPECT_THROW(vr::pack_project(target, {{"v", ordered_json::binary({1, 2})}}), std::invalid_argument);
  // A drawing that goes missing, or is too large, fails before the package is touched.
  EXPECT_THROW(vr::pack_project(target, {{"v", 2}}, {.dxf_path = dir / "yok.dxf"}), vr::ProjectIOError);
  // Compared as bytes and not by reading the state, because a rewritten package could hold the
  // same state and still be another file.
  EXPECT_EQ(read_file(target), before);
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"site.qelm"});

  // The final replace fails (a folder stands at the target): nothing half-written, no temporary
  // file, the folder untouched.
  fs::create_directories(dir / "blocked.qelm");
  // A file inside the folder shows that the failed save neither emptied nor replaced it.
  write_file(dir / "blocked.qelm" / "inside.txt", "x");
  // Only some standard exception is asked for here; which kind the failed replacement gives is
  // left open.
  EXPECT_THROW(vr::pack_project(dir / "blocked", {{"v", 3}}), std::exception);
  EXPECT_EQ(entry_names(dir.path()), (std::vector<std::string>{"blocked.qelm", "site.qelm"}));
  EXPECT_EQ(entry_names(dir / "blocked.qelm"), std::vector<std::string>{"inside.txt"});

  // A successful save replaces the package whole.
  vr::pack_project(target, {{"v", 4}});
  // Only the new value is there: a save does not merge with the state of the earlier package.
  EXPECT_EQ(vr::unpack_project(target).state, (ordered_json{{"v", 4}}));
  EXPECT_EQ(entry_names(dir.path()), (std::vector<std::string>{"blocked.qelm", "site.qelm"}));
}

}  // namespace
