#pragma once
// Independent readers for the report files the program writes: poppler's pdftotext, pdfinfo,
// pdffonts and pdftoppm, and /usr/bin/python3 with openpyxl and jsonschema. Each helper reports a
// tool that fails as a test failure; tests skip when a tool is missing (have_tool).
#include <QFile>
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

// A workbook as openpyxl reads it, as JSON: {"sheets": [names], "title", "creator", and per sheet
// {"cells": {"A1": {"v" (as written; formulas as text), "cached" (the stored result), "b", "i",
// "sz", "font", "color", "fill" (solid fills only), "border", "bcolor", "fmt", "h", "vert"}},
// "freeze", "filter", "merged", "widths"}}. Colours as openpyxl gives them ("FF1E3A8A").
inline std::string openpyxl_dump(const std::filesystem::path& xlsx) {
  static const char* script = R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
cached = openpyxl.load_workbook(sys.argv[1], data_only=True)
def rgb(c):
    return c.rgb if c is not None and c.type == 'rgb' else None
out = {'sheets': wb.sheetnames, 'title': wb.properties.title, 'creator': wb.properties.creator}
for ws in wb.worksheets:
    wc = cached[ws.title]
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            f, b, a = c.font, c.border, c.alignment
            cells[c.coordinate] = {
                'v': c.value, 'cached': wc[c.coordinate].value, 'b': bool(f.b), 'i': bool(f.i),
                'sz': f.sz, 'font': f.name, 'color': rgb(f.color),
                'fill': rgb(c.fill.fgColor) if c.fill.fill_type == 'solid' else None,
                'border': [b.left.style, b.right.style, b.top.style, b.bottom.style],
                'bcolor': rgb(b.left.color), 'fmt': c.number_format, 'h': a.horizontal, 'vert': a.vertical}
    out[ws.title] = {'cells': cells, 'freeze': ws.freeze_panes, 'filter': ws.auto_filter.ref,
                     'merged': sorted(str(r) for r in ws.merged_cells.ranges),
                     'widths': {k: round(v.width, 2) for k, v in ws.column_dimensions.items()}}
print(json.dumps(out, ensure_ascii=False))
)";
  return run_python_script(script, {qpath(xlsx)});
}

// The sheets of a workbook as LibreOffice Calc shows them (headless conversion to CSV, one file
// per sheet, values as formatted), keyed by sheet name. Each run has a profile of its own, since
// parallel runs collide on the default one. Empty when soffice is missing.
inline std::vector<std::pair<std::string, std::string>> libreoffice_csv_sheets(const std::filesystem::path& xlsx,
                                                                               const std::filesystem::path& work) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!have_tool("soffice")) return out;
  const auto profile = work / "lo-profile";
  const auto dir = work / "lo-out";
  std::filesystem::create_directories(dir);
  run_tool("soffice", {"-env:UserInstallation=file://" + qpath(profile), "--headless", "--convert-to",
                       "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                       "--outdir", qpath(dir), qpath(xlsx)},
           300000);
  const std::string stem = xlsx.stem().string() + "-";
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(stem, 0) != 0 || e.path().extension() != ".csv") continue;
    QFile f(qpath(e.path()));
    if (!f.open(QIODevice::ReadOnly)) continue;
    out.emplace_back(name.substr(stem.size(), name.size() - stem.size() - 4), f.readAll().toStdString());
  }
  return out;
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
