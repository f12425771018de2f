#pragma once
// Independent readers for the report files the program writes: poppler's pdftotext, pdfinfo,
// pdffonts and pdftoppm, and /usr/bin/python3 with openpyxl and jsonschema. Each helper reports a
// tool that fails as a test failure; tests skip when a tool is missing (have_tool).
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velkora::test {

inline bool have_tool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }
inline bool have_python() { return std::filesystem::exists("/usr/bin/python3"); }

// Runs a tool and returns its standard output (non-breaking spaces as plain blanks); a non-zero
// exit is a test failure.
inline std::string run_tool(const QString& tool, const QStringList& args, int timeout_ms = 120000) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(timeout_ms);
  const QByteArray err = p.readAllStandardError();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    ADD_FAILURE() << tool.toStdString() << " " << args.join(' ').toStdString() << ": " << err.toStdString();
  QString out = QString::fromUtf8(p.readAllStandardOutput());
  out.replace(QChar(0x00A0), QLatin1Char(' '));
  return out.toStdString();
}

inline QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Runs a Python script under the system interpreter with the arguments given.
inline std::string run_python_script(const std::string& script, QStringList args = {}) {
  args.prepend(QString::fromStdString(script));
  args.prepend(QStringLiteral("-c"));
  return run_tool(QStringLiteral("/usr/bin/python3"), args);
}

// For each JSON file one line "NAME bom|nobom same|DIFF [errors]": whether it starts with a
// byte-order mark, whether it equals json.dumps(json.loads(text), indent=2, ensure_ascii=False),
// and the messages of a Draft 2020-12 validation against `schema_file` ([] when it passes; the
// schema itself is checked first). Without a schema file ("") the list stays empty.
inline std::string python_json_report(const std::filesystem::path& schema_file,
                                      const std::vector<std::filesystem::path>& files) {
  static const char* script = R"(
import sys, json
validator = None
if sys.argv[1]:
    from jsonschema import Draft202012Validator
    schema = json.load(open(sys.argv[1], encoding='utf-8'))
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
for p in sys.argv[2:]:
    raw = open(p, 'rb').read()
    text = raw.decode('utf-8')
    same = json.dumps(json.loads(text), indent=2, ensure_ascii=False) == text
    errs = [e.message for e in validator.iter_errors(json.loads(text))] if validator else []
    print(p.split('/')[-1], 'bom' if raw.startswith(b'\xef\xbb\xbf') else 'nobom', 'same' if same else 'DIFF', errs)
)";
  QStringList args{schema_file.empty() ? QString() : qpath(schema_file)};
  for (const auto& f : files) args << qpath(f);
  return run_python_script(script, args);
}

// Text of one page (from 1), or of all pages for 0; `layout` keeps the columns of table rows.
inline std::string pdf_text(const std::filesystem::path& f, int page = 0, bool layout = false) {
  QStringList args;
  if (layout) args << "-layout";
  if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
  return run_tool("pdftotext", args << qpath(f) << "-");
}

inline int pdf_pages(const std::filesystem::path& f) {
  const std::string info = run_tool("pdfinfo", {qpath(f)});
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The font table of pdffonts without its two header lines.
inline std::vector<std::string> pdf_font_rows(const std::filesystem::path& f) {
  const std::string out = run_tool("pdffonts", {qpath(f)});
  std::vector<std::string> rows;
  std::size_t at = 0;
  int line = 0;
  while (at < out.size()) {
    const auto end = out.find('\n', at);
    const std::string row = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line++ >= 2 && !row.empty()) rows.push_back(row);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return rows;
}

// A page rendered at `dpi` (pdftoppm), for looking at cell fills.
inline QImage pdf_page_image(const std::filesystem::path& f, int page, int dpi = 40) {
  const auto png = f.parent_path() / (f.stem().string() + "_p" + std::to_string(page));
  run_tool("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l",
                        QString::number(page), "-singlefile", qpath(f), qpath(png)});
  return QImage(qpath(png) + ".png").convertToFormat(QImage::Format_RGB32);
}

inline int count_colour(const QImage& img, QRgb colour) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
  return n;
}

// Asserts that the parts appear in `text` in this order.
inline void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const auto& part : parts) {
    const auto found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
    at = found + part.size();
  }
}

inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace velkora::test
