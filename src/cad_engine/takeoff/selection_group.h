#pragma once
// One selection group of the takeoff: a symbol group, a loose-line group, a cable bucket group or
// a single-line cable bundle, as the pick tools make it and as a project package stores it.
//
// The record is a key-to-value map. The keys the tools write have typed fields below, each with
// its presence, because a record read back from a package may lack any of them; every other key
// is kept with its value as read, in its place. `to_record` gives the saved form and
// `from_record` reads it back, so a record survives the round trip key for key. Pure data: no
// Qt, no state outside the record.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkora::takeoff {

// A colour with alpha, 8 bits per channel.
struct Rgba {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  bool operator==(const Rgba&) const = default;

  // "#aarrggbb" in lower-case hexadecimal digits, the form a project state stores.
  std::string to_argb_text() const;
  // "#rrggbb" in lower-case hexadecimal digits (alpha left out).
  std::string to_rgb_text() const;
  // Reads "#rgb", "#rrggbb" and "#aarrggbb" (digits in either case, blanks around allowed);
  // none for anything else.
  static std::optional<Rgba> from_text(std::string_view text);
  // "#rrggbb" read with full alpha; for the palette table below.
  static constexpr Rgba rgb(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v), 255};
  }
};

inline constexpr Rgba kOpaqueWhite{255, 255, 255, 255};

// The 24 colours handed out in turn to new groups.
inline constexpr std::array<Rgba, 24> _MAGIC_HIGHLIGHT_PALETTE = {
    Rgba::rgb(0xef4444), Rgba::rgb(0x3b82f6), Rgba::rgb(0x22c55e), Rgba::rgb(0xeab308),
    Rgba::rgb(0xa855f7), Rgba::rgb(0xf97316), Rgba::rgb(0x06b6d4), Rgba::rgb(0xec4899),
    Rgba::rgb(0x84cc16), Rgba::rgb(0x0ea5e9), Rgba::rgb(0xd946ef), Rgba::rgb(0xf59e0b),
    Rgba::rgb(0x10b981), Rgba::rgb(0x8b5cf6), Rgba::rgb(0xdc2626), Rgba::rgb(0x0891b2),
    Rgba::rgb(0x65a30d), Rgba::rgb(0x7c3aed), Rgba::rgb(0xbe123c), Rgba::rgb(0x0284c7),
    Rgba::rgb(0x16a34a), Rgba::rgb(0xc026d3), Rgba::rgb(0xca8a04), Rgba::rgb(0x9333ea),
};

// A marker point in normalized drawing coordinates.
using GroupPoint = std::array<double, 2>;

// The region a group was made in: an index into the region list, or none (null) when the whole
// drawing was active.
using RegionIndex = std::optional<std::int64_t>;

struct SelectionGroup {
  // Typed keys; an absent optional means the record has no such key (or, for a record read back,
  // that its value had another form, which is then kept as read; see `extra`).
  std::optional<std::string> kind;  // absent for symbol groups; "cable" or "exploded"
  std::optional<std::string> name;
  std::optional<Rgba> color;
  std::optional<std::vector<std::string>> handles;
  std::optional<std::vector<GroupPoint>> points;
  std::optional<std::vector<std::int64_t>> seg_idx;
  std::optional<double> length_raw;  // drawing units
  std::optional<double> length_m;    // metres
  std::optional<bool> visible;
  std::optional<std::string> block_name;
  std::optional<RegionIndex> region_idx;
  std::optional<bool> cable_line_bundle;
  std::optional<std::string> bundle_name;
  std::optional<std::int64_t> component_count;

  bool is_cable() const { return kind && *kind == "cable"; }
  bool is_exploded() const { return kind && *kind == "exploded"; }
  // A single-line cable bundle: a cable group with the bundle flag set.
  bool is_bundle() const { return is_cable() && cable_line_bundle.value_or(false); }
  // Shown and counted in the totals: the flag when it is typed, the value's truth when it was
  // kept as read, true when the record has no such key.
  bool is_visible() const;
  // The name, or `fallback` when the record has none.
  std::string name_or(std::string_view fallback) const;
  // The region index, none for null or when the key is absent.
  RegionIndex region() const { return region_idx.value_or(RegionIndex{}); }

  // The keys without a typed field, and typed keys whose value had another form when read, with
  // their values as read (a JSON object).
  const nlohmann::ordered_json& extra() const { return extra_; }
  // Sets or replaces a key without a typed field. Names of typed keys are refused (false).
  bool set_extra(const std::string& key, nlohmann::ordered_json value);

  // The saved form: a JSON object with every key of the record, in the record's order (keys read
  // first, in their order; keys set later after them, in the order of the fields above). Colours
  // as "#aarrggbb", index and handle lists as lists, points as [x, y] lists, a null region as
  // null, other values unchanged.
  nlohmann::ordered_json to_record() const;

  // Reads a saved record back. A colour text becomes a colour (opaque white when it is not one);
  // `seg_idx` a list of integers; `points` a list of [x, y] number pairs; `handles` a list of
  // texts; each typed key whose value has another form is kept as read. Every other key is kept
  // with its value. Anything but an object gives an empty record.
  static SelectionGroup from_record(const nlohmann::ordered_json& record);

  bool operator==(const SelectionGroup&) const = default;

 private:
  std::vector<std::string> key_order_;  // the keys of the record as read, in order
  nlohmann::ordered_json extra_ = nlohmann::ordered_json::object();
};

}  // namespace velkora::takeoff
