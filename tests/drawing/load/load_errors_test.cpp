/*
 * Checks how the text of a failed DXF load becomes a kind and then the Turkish title and body of
 * an error message. The tables run from the plain classifier, through the whole body for each
 * kind, to the two additions a body can carry: the file path and the technical detail. Expected
 * bodies are spelled out in full, so a change of wording, bullet or blank line in the message
 * builder has to be repeated here.
 */
#include "cad_engine/drawing/load/load_errors.h"

#include <gtest/gtest.h>

#include <string>

namespace velkora {
namespace {

// One raw message and the kind it must be sorted into.
struct ClassifyCase {
  const char* message;
  const char* kind;
};

// Rows rely on letter case being ignored ("PERMISSION denied") and on the group order: "layer not
// found; invalid group code" holds words of two groups, and the missing-file group is tried before
// the structure group. Text that matches no group, the empty message included, is "unknown".
TEST(LoadErrorsTest, ClassifiesByFirstMatchingWordGroup) {
  const ClassifyCase cases[] = {
      {"", "unknown"},
      {"[Errno 2] No such file or directory: '/x/plan.dxf'", "not_found"},
      {"FileNotFoundError: plan.dxf", "not_found"},
      {"errno 28: no space left", "not_found"},             // substring: error numbers 20..29
      {"layer not found; invalid group code", "not_found"},  // first group wins
      {"PermissionError: denied", "permission"},
      {"PERMISSION denied", "permission"},
      {"Access is denied", "permission"},
      {"[Errno 13] plan.dxf", "permission"},
      {"DXFStructureError: section missing", "structure"},
      {"Malformed tag at line 12", "structure"},
      {"bad HEADER section", "structure"},
      {"MemoryError", "memory"},
      {"std::bad_alloc", "memory"},
      {"'cp1254' codec can't decode byte 0x9d in position 3", "encoding"},
      {"UnicodeDecodeError at offset 8", "encoding"},
      {"decode error in TEXT", "encoding"},
      {"something odd happened", "unknown"},
      {"İzin yok", "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_dxf_error_message(c.message), c.kind) << c.message;
  }
}

// A message that triggers one kind, and the complete body expected for it without a path.
struct BodyCase {
  const char* message;
  const char* body;
};

// The last two rows share the unknown kind. An empty message leaves the technical detail section
// out, while "boom\nsecond line" is quoted in it with its line break kept.
TEST(LoadErrorsTest, EveryKindHasItsTitleAndBody) {
  const BodyCase cases[] = {
      {"no such file",
       "Dosya bulunamadı. Yol değiştirilmiş veya silinmiş olabilir.\n\nYapılacaklar:\n"
       "• Dosyanın hâlâ aynı konumda olduğundan emin olun\n"
       "• Yolu yeniden seçmek için 'DXF aç' düğmesini kullanın"},
      {"permission",
       "Dosyaya erişim izni yok.\n\nYapılacaklar:\n"
       "• Dosya başka bir programda (AutoCAD vb.) açıksa kapatın\n"
       "• Salt-okunur değilse yetkinizi kontrol edin\n"
       "• Bilgisayarı yeniden başlatmak gerekebilir"},
      {"malformed",
       "DXF dosyası bozuk ya da AutoCAD'in beklemediği bir yapıda.\n\nYapılacaklar:\n"
       "• AutoCAD'de açıp 'AUDIT' komutu çalıştırın, sonra yeniden kaydedin\n"
       "• Mümkünse R2018+ DXF formatında dışa aktarın\n"
       "• Daha eski AutoCAD/Civil sürümünde 'SAVEAS DXF (en yeni sürüm)' deneyin"},
      {"alloc",
       "Bellek yetmedi \u2014 dosya çok büyük.\n\nYapılacaklar:\n"
       "• Diğer uygulamaları kapatıp tekrar deneyin\n"
       "• Çizimi parçalara bölmek (kat-kat dışa aktar) en sağlıklı yol"},
      {"unicodedecode",
       "Dosyanın metin kodlaması okunamadı (genelde Türkçe karakterli DXF'lerde olur).\n\n"
       "Yapılacaklar:\n"
       "• AutoCAD'de açıp 'SAVEAS DXF' ile yeniden kaydedin\n"
       "• Çıktı seçeneklerinde 'AutoCAD 2018 DXF' veya yenisini seçin"},
      {"",
       "DXF yüklenemedi.\n\nYapılacaklar:\n"
       "• Dosyayı AutoCAD'de açıp 'SAVEAS DXF' ile yeniden dışa aktarmayı deneyin\n"
       "• Sorun sürerse dosyayı paylaşın"},
      {"boom\nsecond line",
       "DXF yüklenemedi.\n\nTeknik ayrıntı:\nboom\nsecond line\n\nYapılacaklar:\n"
       "• Dosyayı AutoCAD'de açıp 'SAVEAS DXF' ile yeniden dışa aktarmayı deneyin\n"
       "• Sorun sürerse dosyayı paylaşın"},
  };
  for (const auto& c : cases) {
    const DxfLoadErrorText t = humanize_dxf_load_error(c.message);
    // The title does not depend on the kind; only the body does.
    EXPECT_EQ(t.title, "DXF açılamadı") << c.message;
    EXPECT_EQ(t.body, c.body) << c.message;
    // An empty path adds nothing either.
    EXPECT_EQ(humanize_dxf_load_error(c.message, std::string()).body, c.body) << c.message;
  }
}

TEST(LoadErrorsTest, PathLineFollowsTheActions) {
  const DxfLoadErrorText t =
      humanize_dxf_load_error("[Errno 2] No such file", std::string("/proje/kat 1/şema.dxf"));
  // The tail starts with the last action of the missing-file body, so a match also proves that the
  // path comes directly after the actions, one blank line below, and that nothing follows it.
  const std::string tail =
      "• Yolu yeniden seçmek için 'DXF aç' düğmesini kullanın\n\nDosya: /proje/kat 1/şema.dxf";
  // Has to stop the test on a short body: the unsigned subtraction below would wrap and substr
  // would throw.
  ASSERT_GE(t.body.size(), tail.size());
  EXPECT_EQ(t.body.substr(t.body.size() - tail.size()), tail);
}

TEST(LoadErrorsTest, TechnicalDetailIsCutAt300CodePoints) {
  // Two-byte letters: a cut counted in bytes would show 150 letters or split one in half.
  std::string message;
  // The letters match no word group, so the message is of the unknown kind, the one that quotes
  // its text.
  for (int i = 0; i < 1000; ++i) message += "ş";
  const std::string body = humanize_dxf_load_error(message).body;
  std::string expected_detail;
  for (int i = 0; i < 300; ++i) expected_detail += "ş";
  // Searching up to the next heading pins both ends of the cut: a 301st letter or an added
  // ellipsis would break the match.
  EXPECT_NE(body.find("Teknik ayrıntı:\n" + expected_detail + "\n\nYapılacaklar:"),
            std::string::npos);
}

}  // namespace
}  // namespace velkora
