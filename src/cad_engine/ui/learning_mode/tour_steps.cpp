/*
 * Holds the guided tour's script as a fixed table, plus a lookup from step id to position. The
 * controller walks the table by index, shows each entry's texts, and passes its id to the autoplay
 * code when Next is pressed.
 */
#include "cad_engine/ui/learning_mode/tour_steps.h"

namespace velkora::learning {

// Array order is playing order, and later steps build on earlier ones: cable_undo takes back the
// line picked in cable_line. The controller compares the ids "open_project", "deduct" and "done"
// literally, and a target key that _resolve_target does not know yields no widget. With fewer than
// 14 entries this still compiles, leaving blank steps after "done".
const std::array<LearningStep, 14> STEPS{{
    {"hosgeldin", "Başlayalım",
     "Sol: plan tuvali · Sağ: seçim ve metraj paneli · Altta: depo ve rapor. «İleri» ile tur başlar.", "welcome",
     "Başla ▶"},
    {"intro", "İzleme modu",
     "Her adımda ne yapıldığını burada görürsünüz. Siz sadece «İleri» ile devam edin — işlemleri sistem gösterir.",
     "btn_open"},
    {"open_project", "Örnek proje",
     "«DXF aç» ile demo daire projesi yüklenir. Gerçek projede buradan kendi dosyanızı seçersiniz.", "btn_open"},
    {"project_ready", "Proje hazır", "Plan tuvalde açıldı; demo depo ürünleri hazır. Kamera çizime sığdırılıyor.",
     "canvas"},
    {"define_region", "Kat tanımla",
     "«Kat tanımla» ile tuvalde dikdörtgen çizersiniz — kat/bölge sınırını kutu içine alırsınız (ör. Zemin Kat).",
     "btn_define_region"},
    {"magic_pick", "Sihirli seçim",
     "«Sihirli seçim» ile priz sembolüne tıklanır; aynı türdeki tüm semboller grup olarak sayılır.", "magic_btn"},
    {"depo_match", "Depo eşleştir",
     "Seçim satırından stok kodu «DEMO-PRIZ» ile eşleştirilir — metraj hesabında depo kalemi bulunur.",
     "group_match_combo"},
    {"cable_unit", "Kablo birimi",
     "DXF mm ise «mm» seçilir. Yanlış birim metreleri bozar; buradan mm / cm / m düzeltilir.", "cable_unit_combo"},
    {"cable_bucket", "Kablo — grup seçimi",
     "«Kablo metrajı» modunda aynı katman+renk hattına tıklanınca tüm kablo grubu tek seferde seçilir.",
     "cable_btn"},
    {"cable_line", "Kablo — tek tek",
     "«Tek çizgi» modunda çizgiler tek tek tıklanarak aynı gruba eklenir — ince ayar ve parça parça sayım için.",
     "cable_line_btn"},
    {"cable_undo", "Geri al (Ctrl+Z)", "Son kablo tıklaması Ctrl+Z ile geri alınır — yanlış seçimde hızlı düzeltme.",
     "cable_line_btn"},
    {"calculate", "Hesapla", "«Hesapla» ile kat × daire çarpanı uygulanır (örnek: 1 kat × 4 daire).",
     "btn_metraj_hesapla"},
    {"deduct", "Depodan düş", "Hesap sonucu stoktan düşülür; rapor isteğe bağlıdır.", "btn_metraj_depodan_dus"},
    {"done", "Tamamlandı", "Temel akış bitti. Demo veriler temizlenir; kendi projenizle devam edebilirsiniz.",
     "btn_metraj_depodan_dus", "Bitir ✓"},
}};

// Exact, case-sensitive match; "open_project" gives 2, which the tooltip shows as step 3.
std::optional<std::size_t> STEP_INDEX(std::string_view step_id) {
  for (std::size_t i = 0; i < STEPS.size(); ++i)
    if (STEPS[i].step_id == step_id) return i;
  // Index 0 is a real step, "hosgeldin", so an unknown id needs a separate empty result.
  return std::nullopt;
}

}  // namespace velkora::learning
