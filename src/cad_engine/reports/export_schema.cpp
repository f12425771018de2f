/*
 * Holds the export contract in two separate forms: a JSON Schema text, parsed once into
 * EXPORT_SCHEMA, and hand-written checks that start at validate_export and do not consult that
 * schema. A change to the contract therefore has to be made in both. validate_export tests the
 * root keys, then hands each group to check_group and each region to check_region, with a prefix
 * such as "groups[2]" that locates the problem. These append their messages to one shared list, so
 * the order of the calls and of the field tables is the order in which the messages appear.
 */
#include "cad_engine/reports/export_schema.h"

#include <utility>

#include "platform/json_text.h"

namespace velkora::reports {

using Json = nlohmann::ordered_json;

namespace {

// The document as text: easier to read and to compare with the contract's tables than a tree of
// initialiser lists. The version in the description comes from EXPORT_SCHEMA_VERSION.
constexpr std::string_view kSchemaHead = R"({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "$id": "https://velkora.app/schemas/dorvantix-export.json",
  "title": "Velkora Export",
  "description": "@DESCRIPTION@",
)";

// Joined directly behind kSchemaHead, which ends after the comma of the description line, so this
// part has to start with the next root key. The raw string ends at the first closing parenthesis
// followed directly by a double quote. A description that ends in a parenthesis therefore needs a
// character between the two, as the full stops here provide.
constexpr std::string_view kSchemaBody = R"(
  "type": "object",
  "required": ["exported_at", "file", "ins_units", "groups"],
  "properties": {
    "exported_at": {"type": "string", "description": "Dışa aktarım zamanı (ISO 8601, saniye hassasiyetinde)."},
    "file": {"type": "string", "description": "Çizim dosyasının tam yolu; çizim yoksa \"?\"."},
    "ins_units": {"type": "string", "description": "Çizimin birim etiketi; okunabilir birim yoksa \"—\"."},
    "dxf_meta": {
      "type": "object",
      "description": "Çizim başlığının özeti (DXF sürümü, AutoCAD sürümü, katman ve blok sayısı, birim).",
      "properties": {
        "dxfversion": {"type": "string"},
        "acad_release": {"type": "string"},
        "layer_count": {"type": "integer", "minimum": 0},
        "block_count": {"type": "integer", "minimum": 0},
        "ins_units": {"type": "string"}
      },
      "additionalProperties": true
    },
    "groups": {"type": "array", "items": {"$ref": "#/$defs/group"}, "description": "Seçim grupları."},
    "metraj_calculated": {
      "type": "boolean",
      "description": "Sürüm 2: bölgeler ve çarpanlarla metraj hesabı yapıldı."
    },
    "regions": {
      "type": "array",
      "items": {"$ref": "#/$defs/regionMetraj"},
      "description": "Sürüm 2: kat ve daire çarpanlarıyla bölge bazlı metraj; her kalem için ham ve nihai değerler."
    },
    "totals": {
      "type": "object",
      "additionalProperties": {
        "type": "object",
        "properties": {"kind": {"type": "string"}, "unit": {"type": "string"}, "total": {"type": "number"}}
      },
      "description": "Sürüm 2: tüm bölgelerin çarpılmış nihai değerlerinin kalem adına göre toplamı."
    },
    "totals_cost": {
      "type": "object",
      "additionalProperties": {"type": "number"},
      "description": "Sürüm 3: kalem adına göre toplam maliyet (TL; nihai adet × birim fiyat, bölgeler üzerinden toplanır)."
    },
    "grand_total_cost": {"type": "number", "minimum": 0, "description": "Sürüm 3: tüm maliyetlerin toplamı (TL)."},
    "stock_summary": {
      "type": "object",
      "properties": {
        "total_items": {"type": "integer", "minimum": 0},
        "matched": {"type": "integer", "minimum": 0},
        "unmatched": {"type": "integer", "minimum": 0},
        "ok": {"type": "integer", "minimum": 0},
        "insufficient": {"type": "integer", "minimum": 0},
        "missing": {"type": "integer", "minimum": 0},
        "grand_total_cost": {"type": "number", "minimum": 0}
      },
      "additionalProperties": true,
      "description": "Sürüm 3: stok eşleşmesinin özeti."
    }
  },
  "$defs": {
    "group": {
      "type": "object",
      "required": ["kind", "name", "color", "visible"],
      "properties": {
        "kind": {
          "type": "string",
          "enum": ["symbol", "cable", "exploded"],
          "description": "Sembol grubu, kablo metrajı veya serbest çizgi sembol grubu."
        },
        "name": {"type": "string"},
        "color": {"type": "string", "pattern": "^#[0-9A-Fa-f]{6}$", "description": "Renk (#RRGGBB)."},
        "visible": {"type": "boolean"},
        "count": {"type": "integer", "minimum": 0, "description": "Sembol sayısı (sembol grupları)."},
        "handles": {
          "type": "array",
          "items": {"type": "string"},
          "description": "Sembol grubundaki blok referanslarının tanıtıcıları."
        },
        "positions": {
          "type": "array",
          "items": {"type": "array", "minItems": 2, "maxItems": 2, "items": {"type": "number"}},
          "description": "Sembol konumları (normalize koordinatlar)."
        },
        "segment_count": {
          "type": "integer",
          "minimum": 0,
          "description": "Segment sayısı (kablo ve serbest çizgi grupları)."
        },
        "length_dxf_units": {"type": "number", "minimum": 0, "description": "Kablo uzunluğu (çizim birimi)."},
        "region_idx": {
          "type": ["integer", "null"],
          "description": "Sürüm 2: grubun ait olduğu bölgenin sırası (0 … N−1); tüm çizim etkinken yapılan grup için null."
        },
        "product_id": {
          "type": ["integer", "null"],
          "description": "Sürüm 3: eşleşen stok ürününün kimliği (yoksa eşleşmemiş)."
        },
        "product_sku": {"type": "string", "description": "Sürüm 3: eşleşen ürünün stok kodu (SKU)."},
        "unit_price": {"type": "number", "minimum": 0, "description": "Sürüm 3: eşleşen ürünün birim fiyatı (TL)."}
      }
    },
    "regionMetraj": {
      "type": "object",
      "required": ["region_idx", "name", "floor_multiplier", "apartment_multiplier", "items"],
      "properties": {
        "region_idx": {
          "type": "integer",
          "description": "Bölge sırası (0 … N−1); hiçbir bölgeye düşmeyen gruplar için \"Genel\" −1."
        },
        "name": {"type": "string"},
        "rect": {
          "oneOf": [
            {"type": "null"},
            {"type": "array", "minItems": 4, "maxItems": 4, "items": {"type": "number"}}
          ],
          "description": "[xmin, ymin, xmax, ymax] normalize koordinatlarda; \"Genel\" için null."
        },
        "floor_multiplier": {"type": "integer", "minimum": 1},
        "apartment_multiplier": {"type": "integer", "minimum": 1},
        "items": {
          "type": "object",
          "additionalProperties": {
            "type": "object",
            "properties": {
              "kind": {"type": "string"},
              "unit": {"type": "string"},
              "raw": {"type": "number"},
              "floor": {"type": "integer", "minimum": 1},
              "apt": {"type": "integer", "minimum": 1},
              "final": {"type": "number"},
              "product_id": {"type": ["integer", "null"]},
              "product_sku": {"type": "string"},
              "unit_price": {"type": "number", "minimum": 0},
              "total_cost": {"type": "number", "minimum": 0},
              "stock_qty": {"type": ["number", "null"]},
              "stock_status": {"type": "string", "enum": ["ok", "insufficient", "missing", "unmatched"]}
            }
          },
          "description": "Kalem adına göre; kablo için ham ve nihai değerler ondalıklı, diğerleri tam sayı."
        }
      }
    }
  }
})";

// Parsing into an ordered_json keeps the root keys in the order they are written in the text. A
// syntax slip in either text shows up while EXPORT_SCHEMA is being initialised, not when a payload
// is checked.
Json make_schema() {
  std::string head(kSchemaHead);
  // Goes unescaped between the quotes of a JSON string, so this text and the version must hold no
  // double quote, backslash or line break.
  const std::string description =
      "Velkora metraj dışa aktarımı: seçim grupları, kablo metrajı, kat ve daire çarpanlarıyla "
      "bölge bazlı metraj ve sürüm 3 stok eşleşmeleri. Sözleşme sürümü " +
      std::string(EXPORT_SCHEMA_VERSION) + "; 1.x ve 2.x sürümleri uyumlu kalır.";
  // 13 is the length of the placeholder, both @ signs included, and has to change along with it.
  // Were the placeholder missing from the head, find would give npos and replace would throw
  // std::out_of_range.
  head.replace(head.find("@DESCRIPTION@"), 13, description);
  return platform::json_parse(head + std::string(kSchemaBody));
}

// Ready-made text for the message about an unknown kind. A new kind has to be added here, in
// allowed_kind, in required_field and in the schema's "enum".
const char* const kAllowedKindsText = "['cable', 'exploded', 'symbol']";

// These predicates share one signature so that the field tables below can hold them as plain
// function pointers.
bool is_text(const Json& v) { return v.is_string(); }
bool is_integer(const Json& v) { return v.is_number_integer(); }  // never a boolean or a real
bool is_number(const Json& v) { return v.is_number(); }             // never a boolean
bool is_boolean(const Json& v) { return v.is_boolean(); }

// Returns a pointer into the payload, not a copy, valid as long as the payload is unchanged. A key
// holding null still gives a pointer; only an absent key gives nullptr, so callers can tell the
// two apart.
const Json* find(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// Compared exactly, so "Cable" or an empty text is not a known kind.
bool allowed_kind(const std::string& k) { return k == "cable" || k == "symbol" || k == "exploded"; }

// The field a kind requires; none for an unknown kind.
const char* required_field(const std::string& kind) {
  if (kind == "symbol") return "count";
  if (kind == "cable" || kind == "exploded") return "segment_count";
  return nullptr;
}

// Adds the problems of one group to `out` and leaves earlier messages in place. A value that is
// not an object gets a single message, since no field could be looked up in it. Otherwise the
// checks carry on after a problem, so one group can add several messages.
void check_group(const Json& g, const std::string& prefix, std::vector<std::string>& out) {
  if (!g.is_object()) {
    out.push_back(prefix + ": nesne (dict) olmalı.");
    return;
  }
  struct Common {
    const char* field;
    bool (*ok)(const Json&);
    const char* type_name;
  };
  // Fields that every group needs, whatever its kind. For each, a missing key and a wrong type are
  // alternatives, so a field gets at most one message from this table.
  static constexpr Common kCommon[] = {{"kind", is_text, "string"},
                                       {"name", is_text, "string"},
                                       {"color", is_text, "string (hex)"},
                                       {"visible", is_boolean, "boolean"}};
  for (const Common& c : kCommon) {
    const Json* v = find(g, c.field);
    if (!v) out.push_back(prefix + ": eksik alan '" + c.field + "'.");
    else if (!c.ok(*v)) out.push_back(prefix + "." + c.field + ": hatalı tip, beklenen " + c.type_name + ".");
  }
  const Json* kind = find(g, "kind");
  const bool kind_text = kind && kind->is_string();
  // The empty text stands in for a missing or non-text kind. It is never judged as a kind, because
  // each use is guarded by kind_text; such a group has already had its message from the table
  // above.
  const std::string kind_value = kind_text ? kind->get<std::string>() : std::string();
  if (kind_text && !allowed_kind(kind_value))
    out.push_back(prefix + ".kind: '" + kind_value + "' geçersiz, izin verilenler: " + kAllowedKindsText);
  const Json* color = find(g, "color");
  // Only a text is tested for its form; a colour of another type was reported above and would
  // otherwise be reported twice.
  if (color && color->is_string() && !_is_valid_hex_color(*color))
    out.push_back(prefix + ".color: '" + color->get<std::string>() + "' geçerli bir hex (#RRGGBB) değil.");
  // An unknown kind requires no further field, so it yields just the message that it is not
  // allowed.
  if (kind_text && allowed_kind(kind_value)) {
    const char* req = required_field(kind_value);
    // Tests presence only. A cable group without "segment_count" is reported here, while one with
    // "segment_count": "4" passes this step and is caught by the type table below.
    if (req && !find(g, req)) out.push_back(prefix + ": kind=" + kind_value + " için '" + req + "' alanı zorunlu.");
  }
  struct Optional {
    const char* field;
    bool (*ok)(const Json&);
    bool null_ok;
    const char* message;
  };
  // Fields checked only when present, for any kind of group. Null is accepted for "region_idx" and
  // "product_id" alone, as in the schema; "unit_price": null gives a message. The integer test
  // goes by the stored JSON type, so a count of 12 passes but 12.0 is reported. List elements and
  // number ranges are not examined here.
  static constexpr Optional kOptional[] = {
      {"count", is_integer, false, "integer olmalı."},
      {"segment_count", is_integer, false, "integer olmalı."},
      {"length_dxf_units", is_number, false, "sayısal olmalı."},
      {"handles", [](const Json& v) { return v.is_array(); }, false, "liste olmalı."},
      {"positions", [](const Json& v) { return v.is_array(); }, false, "liste olmalı."},
      {"region_idx", is_integer, true, "integer veya null olmalı."},
      {"product_id", is_integer, true, "integer veya null olmalı."},
      {"product_sku", is_text, false, "string olmalı."},
      {"unit_price", is_number, false, "sayısal olmalı."},
  };
  for (const Optional& o : kOptional) {
    const Json* v = find(g, o.field);
    // The absence test has to come first, since the two that follow dereference v.
    if (!v || (o.null_ok && v->is_null()) || o.ok(*v)) continue;
    out.push_back(prefix + "." + o.field + ": " + o.message);
  }
}

// Works like check_group, for one entry of "regions": a value that is not an object ends the check
// with one message, otherwise all findings are added.
void check_region(const Json& r, const std::string& prefix, std::vector<std::string>& out) {
  if (!r.is_object()) {
    out.push_back(prefix + ": nesne (dict) olmalı.");
    return;
  }
  struct Field {
    const char* field;
    bool (*ok)(const Json&);
    const char* type_name;
  };
  // Types only: the lower bound of 1 for the multipliers is stated in the schema document and not
  // compared here.
  static constexpr Field kFields[] = {{"region_idx", is_integer, "integer"},
                                      {"name", is_text, "string"},
                                      {"floor_multiplier", is_integer, "integer"},
                                      {"apartment_multiplier", is_integer, "integer"}};
  for (const Field& f : kFields) {
    const Json* v = find(r, f.field);
    if (!v) out.push_back(prefix + ": eksik alan '" + f.field + "'.");
    else if (!f.ok(*v)) out.push_back(prefix + "." + f.field + ": hatalı tip, beklenen " + f.type_name + ".");
  }
  // Looks at the container alone; the entries inside "items" are not visited.
  if (const Json* items = find(r, "items"); items && !items->is_object())
    out.push_back(prefix + ".items: nesne (dict) olmalı.");
  // Null is a valid "rect": the schema gives it to the "Genel" region, which has no rectangle. For
  // a list, neither its length nor its elements are checked.
  if (const Json* rect = find(r, "rect"); rect && !rect->is_null() && !rect->is_array())
    out.push_back(prefix + ".rect: liste veya null olmalı.");
}

}  // namespace

// The function-local static owns the document and the exported name is a reference to it. The
// reference is bound during this source file's own static initialisation, so static initialisers
// elsewhere must not count on it being ready.
const Json& EXPORT_SCHEMA = [] () -> const Json& {
  static const Json schema = make_schema();
  return schema;
}();

bool _is_valid_hex_color(const Json& s) {
  if (!s.is_string()) return false;
  // Borrows the stored text without copying it; get_ref throws on another type, hence the
  // is_string test before it.
  const std::string& t = s.get_ref<const std::string&>();
  // The size counts bytes, not characters. "#12é45" has six characters but seven bytes, so it
  // passes this line and is refused at the first byte of "é" in the loop.
  if (t.size() != 7 || t[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = t[i];
    // Spelled-out ranges keep the result independent of the locale and well defined for bytes
    // above 127, which may be negative as char.
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::vector<std::string> validate_export(const Json& payload) {
  std::vector<std::string> out;
  // Without an object at the root there are no keys to look up, so this is the only message
  // returned.
  if (!payload.is_object()) return {"Hatalı format: kök eleman bir nesne (dict) olmalı."};

  struct Top {
    const char* field;
    const char* missing;
  };
  // For these keys null counts as a wrong type, not as missing. Their content is not examined: any
  // text passes for "exported_at".
  static constexpr Top kTop[] = {{"exported_at", "Eksik alan: 'exported_at' (ISO tarih damgası)."},
                                 {"file", "Eksik alan: 'file'."},
                                 {"ins_units", "Eksik alan: 'ins_units'."}};
  for (const Top& t : kTop) {
    const Json* v = find(payload, t.field);
    if (!v) out.push_back(t.missing);
    else if (!v->is_string()) out.push_back(std::string("Hatalı tip: '") + t.field + "' string olmalı.");
  }
  if (const Json* meta = find(payload, "dxf_meta"); meta && !meta->is_object())
    out.push_back("Hatalı tip: 'dxf_meta' nesne (dict) olmalı.");

  const Json* groups = find(payload, "groups");
  // Here null is treated like an absent key. A missing or mistyped "groups" ends the check, so the
  // calculated part and the stock keys are then not looked at.
  if (!groups || groups->is_null()) {
    out.push_back("Eksik alan: 'groups' (liste).");
    return out;
  }
  if (!groups->is_array()) {
    out.push_back("Hatalı tip: 'groups' liste olmalı.");
    return out;
  }
  for (std::size_t i = 0; i < groups->size(); ++i)
    check_group((*groups)[i], "groups[" + std::to_string(i) + "]", out);

  // From here on each key is optional, so a payload without a calculation or stock data passes.
  // The keys are judged one by one: "metraj_calculated" may be true with no "regions" present.
  if (const Json* calc = find(payload, "metraj_calculated"); calc && !calc->is_boolean())
    out.push_back("Hatalı tip: 'metraj_calculated' boolean olmalı.");
  if (const Json* regions = find(payload, "regions")) {
    if (!regions->is_array()) {
      out.push_back("Hatalı tip: 'regions' liste olmalı.");
    } else {
      for (std::size_t i = 0; i < regions->size(); ++i)
        check_region((*regions)[i], "regions[" + std::to_string(i) + "]", out);
    }
  }
  // For this and the other mappings below only the outer type is tested, not the entries.
  if (const Json* v = find(payload, "totals"); v && !v->is_object())
    out.push_back("Hatalı tip: 'totals' nesne (dict) olmalı.");
  if (const Json* v = find(payload, "totals_cost"); v && !v->is_object())
    out.push_back("Hatalı tip: 'totals_cost' nesne (dict) olmalı.");
  // Integers and reals both pass, so a total of 1500 is as valid as 1500.0.
  if (const Json* v = find(payload, "grand_total_cost"); v && !v->is_number())
    out.push_back("Hatalı tip: 'grand_total_cost' sayısal olmalı.");
  if (const Json* v = find(payload, "stock_summary"); v && !v->is_object())
    out.push_back("Hatalı tip: 'stock_summary' nesne (dict) olmalı.");
  return out;
}

}  // namespace velkora::reports
