#pragma once
// What the guided tour brings along: the demo drawing among the program's assets and the five
// demo stock cards it adds to the stock tab while a tour runs.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cad_engine/stock/stock_record.h"

namespace velkora::learning {

// Code prefix of the demo stock cards.
inline constexpr std::string_view DEMO_PREFIX = "DEMO-";
// File name of the demo drawing, the asset tutorial/velkora_demo.dxf.
inline constexpr std::string_view DEMO_DXF_NAME = "velkora_demo.dxf";

struct DemoProduct {
  std::string_view code;
  std::string_view name;
  std::string_view unit;
  double qty;    // starting quantity
  double price;  // unit price in lira
  int min;       // critical-stock threshold
};

inline constexpr std::array<DemoProduct, 5> DEMO_PRODUCTS{{
    {"DEMO-PRIZ", "Demo Priz", "adet", 100.0, 45.0, 5},
    {"DEMO-ANAHTAR", "Demo Anahtar", "adet", 80.0, 35.0, 5},
    {"DEMO-AYD", "Demo Aydınlatma", "adet", 60.0, 120.0, 3},
    {"DEMO-KABLO-2.5", "Demo Kablo 2.5mm", "m", 500.0, 28.0, 10},
    {"DEMO-KABLO-1.5", "Demo Kablo 1.5mm", "m", 400.0, 18.0, 10},
}};

// True for one of the five demo codes, compared exactly.
bool is_demo_code(std::string_view code);

// True for the text form of a version-4 UUID (8-4-4-4-12 hexadecimal digits, version digit 4,
// variant digit 8, 9, a or b; either case), the form of the ids demo cards get.
bool is_uuid4_text(std::string_view text);

// A demo card with a new version-4 UUID as id: id, code, name, barcode (""), unit, qty, price,
// min, in this order.
stock::Record make_demo_card(const DemoProduct& product);

// The folder that holds the program's assets: `assets` in the program folder.
std::filesystem::path program_assets_dir();

// The demo drawing when it exists as a file in the asset folder, else nothing.
std::optional<std::filesystem::path> tutorial_dxf_path();
// The folder of the demo drawing, also when the drawing is missing.
std::filesystem::path tutorial_dxf_dir();

// True when both paths name the same existing file (links and other spellings of the same path
// count as the same); false when either is missing.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace velkora::learning
