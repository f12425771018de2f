/*
 * Builds the stock cards a guided tour adds, recognises them later by code and id form, and
 * locates the demo drawing on disk. Recovery of an interrupted tour needs make_demo_card and
 * is_uuid4_text to agree: a card whose id fails the check stays in the stock.
 */
#include "cad_engine/ui/learning_mode/demo_assets.h"

#include <system_error>

#include <QUuid>

#include "platform/paths.h"

namespace velkora::learning {

namespace {

// Range tests also take a negative char, which std::isxdigit must not be given.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_demo_code(std::string_view code) {
  for (const DemoProduct& p : DEMO_PRODUCTS)
    if (p.code == code) return true;
  return false;
}

bool is_uuid4_text(std::string_view t) {
  // The exact length keeps the fixed indexes 14 and 19 below in bounds.
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? t[i] != '-' : !is_hex(t[i])) return false;
  }
  const char variant = t[19];
  return t[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b' ||
                          variant == 'A' || variant == 'B');
}

stock::Record make_demo_card(const DemoProduct& p) {
  stock::Record r = stock::Record::object();
  // With braces the text would be 38 characters long and fail is_uuid4_text.
  r["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  r["code"] = std::string(p.code);
  r["name"] = std::string(p.name);
  r["barcode"] = "";
  r["unit"] = std::string(p.unit);
  r["qty"] = p.qty;
  r["price"] = p.price;
  r["min"] = p.min;
  return r;
}

std::filesystem::path program_assets_dir() { return platform::program_dir() / "assets"; }

std::filesystem::path tutorial_dxf_dir() { return program_assets_dir() / "tutorial"; }

std::optional<std::filesystem::path> tutorial_dxf_path() {
  // The build puts the assets beside the program, in a packaged build and a source run alike.
  const std::filesystem::path p = tutorial_dxf_dir() / std::string(DEMO_DXF_NAME);
  // With the error code, a failed lookup yields no path instead of throwing.
  std::error_code ec;
  if (std::filesystem::is_regular_file(p, ec)) return p;
  return std::nullopt;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  // A missing file sets the error code, so it counts as different.
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace velkora::learning
