/*
 * Finds the kind of a load failure by searching the lower-cased message for fixed words, then
 * builds the Turkish message box text from the table row of that kind. One constant table leads
 * from words to a kind, the other from a kind to its identifier, opening sentence and advice. The
 * identifier text and the box are both built on the same search, so they agree for the same
 * message. Nothing is kept between calls, so they may come in any order.
 */
#include "cad_engine/drawing/load/load_errors.h"

#include <array>
#include <initializer_list>

#include "platform/unicode.h"

namespace velkora {
namespace {

constexpr std::string_view kTitle = "DXF açılamadı";
constexpr std::size_t kDetailCodePoints = 300;

// The views point at string literals, so a row owns no text; callers that need a std::string make
// their own copy.
struct KindText {
  DxfLoadErrorKind kind;
  std::string_view id;
  std::string_view first_line;
  std::initializer_list<std::string_view> actions;
};

// Order matters twice: classification tests the groups in this order, and the table is indexed
// by the enum's value.
const std::array<KindText, 6> kKinds = {{
    {DxfLoadErrorKind::NotFound, "not_found",
     "Dosya bulunamadı. Yol değiştirilmiş veya silinmiş olabilir.",
     {"Dosyanın hâlâ aynı konumda olduğundan emin olun",
      "Yolu yeniden seçmek için 'DXF aç' düğmesini kullanın"}},
    {DxfLoadErrorKind::Permission, "permission", "Dosyaya erişim izni yok.",
     {"Dosya başka bir programda (AutoCAD vb.) açıksa kapatın",
      "Salt-okunur değilse yetkinizi kontrol edin", "Bilgisayarı yeniden başlatmak gerekebilir"}},
    {DxfLoadErrorKind::Structure, "structure",
     "DXF dosyası bozuk ya da AutoCAD'in beklemediği bir yapıda.",
     {"AutoCAD'de açıp 'AUDIT' komutu çalıştırın, sonra yeniden kaydedin",
      "Mümkünse R2018+ DXF formatında dışa aktarın",
      "Daha eski AutoCAD/Civil sürümünde 'SAVEAS DXF (en yeni sürüm)' deneyin"}},
    {DxfLoadErrorKind::Memory, "memory", "Bellek yetmedi — dosya çok büyük.",
     {"Diğer uygulamaları kapatıp tekrar deneyin",
      "Çizimi parçalara bölmek (kat-kat dışa aktar) en sağlıklı yol"}},
    {DxfLoadErrorKind::Encoding, "encoding",
     "Dosyanın metin kodlaması okunamadı (genelde Türkçe karakterli DXF'lerde olur).",
     {"AutoCAD'de açıp 'SAVEAS DXF' ile yeniden kaydedin",
      "Çıktı seçeneklerinde 'AutoCAD 2018 DXF' veya yenisini seçin"}},
    {DxfLoadErrorKind::Unknown, "unknown", "DXF yüklenemedi.",
     {"Dosyayı AutoCAD'de açıp 'SAVEAS DXF' ile yeniden dışa aktarmayı deneyin",
      "Sorun sürerse dosyayı paylaşın"}},
}};

struct WordGroup {
  DxfLoadErrorKind kind;
  std::initializer_list<std::string_view> words;
};

// An earlier group wins when a message holds words of several: "Invalid header, out of memory" is
// Structure, not Memory. The words must be lower case, because they are compared with a
// lower-cased message. Unknown has no group, as it is the result when nothing matches.
const std::array<WordGroup, 5> kWordGroups = {{
    {DxfLoadErrorKind::NotFound, {"filenotfound", "no such file", "not found", "errno 2"}},
    {DxfLoadErrorKind::Permission, {"permission", "access is denied", "errno 13"}},
    {DxfLoadErrorKind::Structure,
     {"dxfstructureerror", "dxfstructure", "invalid", "malformed", "header", "tag structure"}},
    {DxfLoadErrorKind::Memory, {"memory", "memoryerror", "alloc"}},
    {DxfLoadErrorKind::Encoding, {"unicodedecode", "codec can't decode", "decode error"}},
}};

// The enum value is the row number, so a new or moved enumerator needs the same change in kKinds,
// or kinds would show each other's advice.
const KindText& kind_text(DxfLoadErrorKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// Every word is plain ASCII, so folding only ASCII letters finds exactly the matches that a full
// Unicode lower-casing would: no non-ASCII letter lower-cases into one of these words' letters.
std::string ascii_lower(std::string_view s) {
  // Works on a copy of equal length; bytes outside A-Z, including those of multi-byte UTF-8
  // characters, pass through unchanged.
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void append_actions(std::string& body, const KindText& k) {
  body += "\n\nYapılacaklar:";
  for (std::string_view a : k.actions) {
    body += "\n• ";
    body += a;
  }
}

}  // namespace

std::string_view dxf_error_kind_id(DxfLoadErrorKind kind) { return kind_text(kind).id; }

DxfLoadErrorKind classify_dxf_error(std::string_view message) {
  if (message.empty()) return DxfLoadErrorKind::Unknown;
  const std::string lower = ascii_lower(message);
  for (const WordGroup& g : kWordGroups) {
    for (std::string_view w : g.words) {
      // A word may sit inside a longer one: "std::bad_alloc" contains "alloc" and so becomes
      // Memory.
      if (lower.find(w) != std::string::npos) return g.kind;
    }
  }
  return DxfLoadErrorKind::Unknown;
}

std::string classify_dxf_error_message(std::string_view message) {
  return std::string(dxf_error_kind_id(classify_dxf_error(message)));
}

DxfLoadErrorText humanize_dxf_load_error(std::string_view message,
                                         const std::optional<std::string>& file_path) {
  const DxfLoadErrorKind kind = classify_dxf_error(message);
  const KindText& k = kind_text(kind);
  DxfLoadErrorText out{std::string(kTitle), std::string(k.first_line)};
  // A failure we cannot name is only useful to the user (and to whoever they send it to) with the
  // reader's own words, cut so that the box stays on screen.
  if (kind == DxfLoadErrorKind::Unknown && !message.empty()) {
    // The blank line and heading are added only together with the detail, so an empty message
    // leaves no heading without text. The limit counts code points, not bytes, which keeps a
    // multi-byte Turkish letter from being split at the cut.
    out.body += "\n\nTeknik ayrıntı:\n";
    out.body += platform::cut_code_points(message, kDetailCodePoints);
  }
  // The body grows by appending, so the order of these steps is the order on screen: first line,
  // technical detail, advice, file.
  append_actions(out.body, k);
  // An absent path and an empty one are treated alike.
  if (file_path && !file_path->empty()) {
    out.body += "\n\nDosya: ";
    out.body += *file_path;
  }
  return out;
}

}  // namespace velkora
