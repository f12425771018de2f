// Symbols drawn as loose lines, through the window: boxes without block references with the
// expansion question and its remembered answer, magic clicks on loose segments, the active
// region, duplicates and the large-box warning.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <functional>

#include "app/home_env.h"
#include "app/takeoff/loose_line_tools.h"
#include "app/takeoff_window.h"
#include "takeoff/scene_builders.h"

using namespace velkora;
using namespace velkora::app;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// Segments 0-11: three 2 x 2 squares on "SEMBOL" at x = 0, 100 and 200; 12-13: a two-line hook;
// 14: a 250-unit run on "KABLO" (a cable run by the drawing's own scale); 15: a text stroke.
void install_symbols(TakeoffWindow& f) {
  std::vector<test::Seg> segs;
  std::vector<std::string> layers;
  for (double x : {0.0, 100.0, 200.0}) {
    for (const test::Seg& s : {test::Seg{x, 0, x + 2, 0}, test::Seg{x + 2, 0, x + 2, 2}, test::Seg{x + 2, 2, x, 2},
                               test::Seg{x, 2, x, 0}}) {
      segs.push_back(s);
      layers.push_back("SEMBOL");
    }
  }
  segs.push_back({300, 0, 301, 0});
  segs.push_back({301, 0, 301, 1});
  segs.push_back({0, 50, 250, 50});
  segs.push_back({50, 20, 51, 20});
  for (const char* l : {"SEMBOL", "SEMBOL", "KABLO", "YAZI"}) layers.push_back(l);
  std::vector<double> v;
  for (const auto& s : segs) v.insert(v.end(), {s.x1, s.y1, s.x2, s.y2, s.r, s.g, s.b});
  SceneInput in;
  in.arr = F64Array::from_vector(std::move(v));
  in.layers = test::column(layers);
  in.name = "patlak.dxf";
  in.source = "disk (worker)";
  f.win->scene_install()._set_loaded_scene(in);
}

Rect around_square(int k) { return {100.0 * k - 1, -1, 100.0 * k + 3, 3}; }

// Answers the expansion question with the button of this text, the check box ticked or not;
// records the dialog's labels.
std::function<int(QDialog&)> answer(const QString& button, bool remember, QStringList* labels = nullptr) {
  return [=](QDialog& d) {
    if (labels) {
      for (QLabel* l : d.findChildren<QLabel*>()) labels->push_back(l->text());
    }
    d.findChild<QCheckBox*>()->setChecked(remember);
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
      if (b->text() == button) b->click();
    }
    return d.result();
  };
}

const SelectionGroup& last_group(TakeoffWindow& f) { return f.scene()._selection_groups.entries().back().group; }

TEST(LooseLineTools, BoxAsksBeforeAddingTheCopies) {
  TakeoffWindow f(0);
  install_symbols(f);
  LooseLineGroupTools& tools = f.win->loose_line_tools();
  QStringList labels;
  f.prompts->dialogs.push_back(answer("Hepsini ekle", false, &labels));
  f.clear_messages();
  EXPECT_TRUE(tools.on_loose_box(around_square(0), std::nullopt));
  ASSERT_EQ(f.prompts->count("exec_dialog"), 1u);
  EXPECT_EQ(f.prompts->shown[0].title, "Patlak benzerlik bulundu");
  EXPECT_EQ(labels, (QStringList{"<b>3 adet benzer patlak sembol bulundu</b>",
                                 "Kutuyla şablon: <b>4 segment</b><br/>Benzer kopyalar: <b>8 ek segment</b><br/>"
                                 "Toplam: <b>12 segment, 3 kopya</b><br/><br/>Tümünü seçim grubuna eklemek ister misiniz?"}));
  EXPECT_EQ(f.messages, (std::vector<QString>{"Patlak şablon eşleşti — 3 kopya, 8 ek segment (toplam 12).",
                                              "SEMBOL seçildi · 3 kopya · 12 segment"}));
  ASSERT_EQ(f.scene()._selection_groups.size(), 1u);
  const SelectionGroup& g = last_group(f);
  EXPECT_TRUE(g.is_exploded());
  EXPECT_EQ(g.name, "SEMBOL · 3 kopya · 12 segment");
  EXPECT_EQ(g.component_count, 3);
  EXPECT_EQ(g.seg_idx, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_FALSE(g.region().has_value());

  // The same set again is refused with a warning box.
  f.prompts->dialogs.push_back(answer("Hepsini ekle", false));
  EXPECT_TRUE(tools.on_loose_box(around_square(1), std::nullopt));
  EXPECT_EQ(f.prompts->shown.back().kind, "warning");
  EXPECT_EQ(f.prompts->shown.back().title, "Patlatılmış sembol");
  EXPECT_EQ(f.prompts->shown.back().text, "Bu segment grubu zaten seçili.");
  EXPECT_EQ(f.scene()._selection_groups.size(), 1u);

  // A box over empty paper or over the cable run alone holds no loose symbol segment.
  f.clear_messages();
  EXPECT_FALSE(tools.on_loose_box({400, 400, 500, 500}, std::nullopt));
  EXPECT_FALSE(tools.on_loose_box({100, 40, 120, 60}, std::nullopt));
  EXPECT_TRUE(f.messages.empty());

  // In a region the copies keep their segments wholly inside it: the third square is left out.
  f.scene()._region_defs = {{"Kat 1", {150, 10, -10, -10}}};
  f.scene()._region_active_idx = 0;
  f.scene()._selection_groups.clear();
  f.prompts->dialogs.push_back(answer("Hepsini ekle", false, &labels));
  labels.clear();
  EXPECT_TRUE(tools.on_loose_box(around_square(0), _active_region_rect(f.scene())));
  EXPECT_EQ(labels.value(0), "<b>2 adet benzer patlak sembol bulundu</b>");
  EXPECT_EQ(last_group(f).name, "SEMBOL · 2 kopya · 8 segment");
  EXPECT_EQ(last_group(f).region(), 0);
}

TEST(LooseLineTools, TheRememberedAnswerOutlivesTheDrawing) {
  TakeoffWindow f(0);
  install_symbols(f);
  LooseLineGroupTools& tools = f.win->loose_line_tools();

  // "İptal" is never remembered, ticked or not.
  f.prompts->dialogs.push_back(answer("İptal", true));
  f.clear_messages();
  EXPECT_TRUE(tools.on_loose_box(around_square(0), std::nullopt));
  EXPECT_EQ(f.messages, std::vector<QString>{"Patlak seçim iptal edildi."});
  EXPECT_TRUE(f.scene()._selection_groups.empty());
  EXPECT_FALSE(tools._exploded_auto_action.has_value());

  // "Sadece kutudaki" ticked: this box takes its own segments, and so does every later one
  // without a question, also once another drawing is installed.
  f.prompts->dialogs.push_back(answer("Sadece kutudaki", true));
  f.clear_messages();
  EXPECT_TRUE(tools.on_loose_box(around_square(0), std::nullopt));
  EXPECT_EQ(f.messages, (std::vector<QString>{"Sadece kutudaki seçildi (4 segment).", "SEMBOL seçildi · 4 segment"}));
  EXPECT_EQ(last_group(f).name, "SEMBOL · 4 segment");
  EXPECT_EQ(last_group(f).component_count, 1);
  EXPECT_EQ(tools._exploded_auto_action, false);
  install_symbols(f);
  EXPECT_TRUE(tools.on_loose_box(around_square(2), std::nullopt));
  EXPECT_EQ(f.prompts->count("exec_dialog"), 2u);
  EXPECT_EQ(last_group(f).seg_idx, (std::vector<std::int64_t>{8, 9, 10, 11}));

  // A remembered "all" adds the copies without asking.
  tools._exploded_auto_action = true;
  f.scene()._selection_groups.clear();
  EXPECT_TRUE(tools.on_loose_box(around_square(1), std::nullopt));
  EXPECT_EQ(last_group(f).seg_idx->size(), 12u);
  EXPECT_EQ(f.prompts->count("exec_dialog"), 2u);
}

TEST(LooseLineTools, ClicksOnLooseSegments) {
  TakeoffWindow f(0);
  install_symbols(f);
  LooseLineGroupTools& tools = f.win->loose_line_tools();
  const std::optional<Rect> none;
  const std::optional<Rect> left{{-10, -10, 150, 10}};
  const struct {
    long long seg;
    const std::optional<Rect>* region;
    bool found;
    const char* status;
  } cases[] = {
      {-1, &none, false, "Tıklanan yerde sembol yok — sembolün geometrik merkezine yakın bir yere tıklamayı deneyin."},
      {14, &none, false,
       "Tıklanan yerde sembol yok — bu segment bir bileşene bağlı değil (belki kablo/duvar hattı). Sembolün üstüne "
       "tıklamayı deneyin."},
      {12, &none, false,
       "Bu nokta küçük bir geometri parçasına ait — sembol olmayabilir. Kutu eşleşme ile sembolün etrafını çevirmeyi "
       "deneyin."},
      {99, &left, false, "Tıklanan yerde sembol yok."},
      {9, &left, false, "Tıklanan sembol aktif kat dışında — kat seçimini değiştirin veya 'Tüm çizim' moduna geçin."},
      {5, &none, true, "SEMBOL seçildi · 3 kopya · 12 segment"},
      {1, &left, true, "SEMBOL seçildi · 2 kopya · 8 segment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seg);
    f.clear_messages();
    EXPECT_EQ(tools.on_loose_click(c.seg, *c.region), c.found);
    EXPECT_EQ(f.messages, std::vector<QString>{c.status});
  }
  // Clicks never ask.
  EXPECT_EQ(f.prompts->count("exec_dialog"), 0u);
  EXPECT_EQ(f.scene()._selection_groups.size(), 2u);
}

TEST(LooseLineTools, ALargeBoxWarnsAndGoesOn) {
  // 501 short separate strokes, all alike: the box takes them all, with the warning first.
  TakeoffWindow f(0);
  std::vector<double> v;
  for (int i = 0; i < 501; ++i) {
    const double x = 10.0 * (i % 30), y = 10.0 * (i / 30);
    v.insert(v.end(), {x, y, x + 0.5, y, 1, 1, 1});
  }
  SceneInput in;
  in.arr = F64Array::from_vector(std::move(v));
  in.layers = test::column(std::vector<std::string>(501, "PRIZ"));
  f.win->scene_install()._set_loaded_scene(in);
  f.clear_messages();
  EXPECT_TRUE(f.win->loose_line_tools().on_loose_box({-1, -1, 400, 400}, std::nullopt));
  EXPECT_EQ(f.messages, (std::vector<QString>{"Patlak grup büyük (501 segment) — daha küçük kutu ile sadece tek bir "
                                              "sembolü seçmek daha sağlıklı sonuç verir.",
                                              "PRIZ seçildi · 501 kopya · 501 segment"}));
  EXPECT_EQ(last_group(f).component_count, 501);
}

}  // namespace
