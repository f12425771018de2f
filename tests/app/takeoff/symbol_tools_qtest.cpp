// Symbol picking through the window with scripted dialogs: magic clicks by pick token, the
// duplicate guard and removal, the active region (also one stored from its other corners), box
// picks with the chooser of several kinds, boxes that catch symbols by their centre, the palette's
// remembered colour and name, and what goes on to the loose-line tools.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "app/home_env.h"
#include "app/shell/canvas_host.h"
#include "app/shell/highlight_overlay.h"
#include "app/symbol_scene.h"
#include "app/takeoff/loose_line_hooks.h"
#include "app/takeoff/palette_lookup.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff/symbol_tools.h"
#include "app/takeoff/template_chooser_dialog.h"
#include "app/takeoff_window.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"

using namespace velkora;
using namespace velkora::app;
using test::at;
using test::PlacedSymbol;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

const test::Lines kCross = {{0, 1, 2, 1}, {1, 0, 1, 2}};

// The block shape of the sockets, as the load gives it.
nlohmann::ordered_json socket_fingerprint() {
  BlockShapeFingerprint fp;
  fp.counts[FP_LINES] = 3;
  fp.lengths = {0.5, 0.7, 0.7};
  fp.angles = {0.0, 0.35, 0.65};
  return fingerprint_to_jsonable(fp);
}

// Three lamps (one handle stored with blanks), two sockets and an older socket of the same block
// shape under another name, two anonymous symbols of one figure, and a board whose insertion point
// lies far from its lines. Reference order: L1 L2 L3 P1 P2 A1 A2 T1 P3.
std::vector<PlacedSymbol> plan_symbols() {
  PlacedSymbol board = at("T1", "TAHTA", 100, 100, kCross);
  board.gx = 0;
  board.gy = 60;
  std::vector<PlacedSymbol> out = {
      at("L1", "LAMBA", 0, 0, test::kSquare),   at("L2", "LAMBA", 10, 0, test::kSquare),
      at(" L3 ", "LAMBA", 20, 0, test::kSquare), at("P1", "PRIZ", 0, 20, test::kTriangle),
      at("P2", "PRIZ", 10, 20, test::kTriangle), at("A1", "", 0, 40, test::kFigure),
      at("A2", "", 10, 40, test::kFigure),       board,
      at("P3", "PRIZ_ESKI", 30, 20, test::kTriangle)};
  for (PlacedSymbol& p : out)
    if (p.block.starts_with("PRIZ")) p.fingerprint = socket_fingerprint();
  return out;
}

struct SymbolWindow : TakeoffWindow {
  SymbolWindow() : TakeoffWindow(0) {
    win->scene_install()._set_loaded_scene(test::symbol_scene_input(plan_symbols()));
    ui().magic_btn->setChecked(true);
    clear_messages();
  }
  SymbolTools& tools() { return win->symbol_tools(); }
  void click(const char* token) { tools()._on_symbol_picked(QString::fromUtf8(token)); }
  const SelectionGroup& group(std::size_t i) { return scene()._selection_groups.entries().at(i).group; }
  std::size_t groups() { return scene()._selection_groups.size(); }
  void activate_region(const takeoff::RegionRect& stored) {
    scene()._region_defs = {takeoff::RegionDef{"Zemin", stored}};
    scene()._region_active_idx = 0;
  }
};

TEST(SymbolTools, TokensThatNameNoSymbolOnlyTellWhy) {
  const QString nothing =
      QStringLiteral("Tıklanan yerde sembol yok — bir sembolün üzerine tıklayın veya 'Kutu eşleşme' kullanın.");
  const QString unidentified =
      QStringLiteral("Sembol tanımlanamadı — sembolün geometrik merkezine yakın bir yere tıklamayı deneyin.");
  const struct {
    const char* token;
    const QString& status;
  } cases[] = {
      {"", nothing},           {"   ", nothing},        {"i|9", unidentified}, {"i|-1", unidentified},
      {"i|abc", unidentified}, {"x|L1", unidentified}, {"h|", unidentified},  {"h|NOPE", unidentified},
  };
  SymbolWindow t;
  for (const auto& c : cases) {
    t.clear_messages();
    t.click(c.token);
    EXPECT_EQ(t.status(), c.status) << c.token;
  }
  t.activate_region({-5, -5, 15, 5});
  t.click("");
  EXPECT_EQ(t.status(), QStringLiteral("Tıklanan yerde sembol yok — aktif kat içinde bir sembolü deneyin."));
  EXPECT_EQ(t.groups(), 0u);
  EXPECT_TRUE(t.events.empty());

  // Without the magic button nothing is done at all.
  t.ui().magic_btn->setChecked(false);
  t.clear_messages();
  t.click("h|L1");
  EXPECT_TRUE(t.messages.empty());
  EXPECT_EQ(t.groups(), 0u);
}

TEST(SymbolTools, AClickCommitsEveryReferenceOfTheSymbol) {
  SymbolWindow t;
  // The matcher came with the install's analyses, reading the maps in their place in the scene.
  const takeoff::TemplateMatcher* built = t.scene()._template_matcher.get();
  ASSERT_NE(built, nullptr);
  t.click("h|L2");
  EXPECT_EQ(t.scene()._template_matcher.get(), built);
  ASSERT_EQ(t.groups(), 1u);
  const SelectionGroup& g = t.group(0);
  EXPECT_FALSE(g.kind.has_value());
  EXPECT_EQ(g.name, "LAMBA");
  EXPECT_EQ(g.block_name, "LAMBA");
  // Trimmed handles in match order, one marker per handle at the centre of its lines.
  EXPECT_EQ(*g.handles, (std::vector<std::string>{"L1", "L2", "L3"}));
  EXPECT_EQ(*g.points, (std::vector<takeoff::GroupPoint>{{1, 1}, {11, 1}, {21, 1}}));
  EXPECT_EQ(g.color, takeoff::_MAGIC_HIGHLIGHT_PALETTE[0]);
  EXPECT_EQ(g.region_idx, std::optional<takeoff::RegionIndex>(takeoff::RegionIndex{}));
  EXPECT_EQ(t.status(), QStringLiteral("Seçim eklendi: LAMBA (3 adet)"));
  EXPECT_EQ(t.ui().symbol_block_label->text(), QStringLiteral("Blok (bilgi): LAMBA"));
  EXPECT_EQ(t.ui().symbol_count_label->text(), QStringLiteral("3 adet"));
  EXPECT_EQ(t.events, std::vector<std::string>{"symbol_group"});

  // "i|3" is the fourth reference, a socket; its shape cluster holds the older socket too. The
  // next palette colour.
  t.click("i|3");
  ASSERT_EQ(t.groups(), 2u);
  EXPECT_EQ(*t.group(1).handles, (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(t.group(1).block_name, "PRIZ");
  EXPECT_EQ(t.group(1).color, takeoff::_MAGIC_HIGHLIGHT_PALETTE[1]);

  // A symbol that occurs once is a group of one, not "nothing similar".
  t.click("h|T1");
  ASSERT_EQ(t.groups(), 3u);
  EXPECT_EQ(*t.group(2).points, (std::vector<takeoff::GroupPoint>{{1, 61}}));
  EXPECT_EQ(t.status(), QStringLiteral("Seçim eklendi: TAHTA (1 adet)"));
}

TEST(SymbolTools, TheSameSymbolTwiceIsRefusedUntilItsGroupIsRemoved) {
  SymbolWindow t;
  t.click("h|L1");
  // Another lamp gives the same set of lamps: refused with a warning, nothing added.
  t.click("i|2");
  ASSERT_EQ(t.prompts->count("warning"), 1u);
  EXPECT_EQ(t.prompts->shown.back().title, QStringLiteral("Metraj"));
  EXPECT_EQ(t.prompts->shown.back().text, QStringLiteral("Bu sembol grubu zaten seçili."));
  EXPECT_EQ(t.groups(), 1u);
  EXPECT_EQ(t.events.size(), 1u);

  // Removing the group frees exactly the key its commit entered (its trimmed handles).
  t.win->selection_groups()._remove_group(t.scene()._selection_groups.entries().front().id);
  EXPECT_TRUE(t.scene()._selection_groups._seen_magic_groups().empty());
  t.click("i|2");
  EXPECT_EQ(t.groups(), 1u);
  EXPECT_EQ(t.prompts->count("warning"), 1u);
  EXPECT_EQ(t.status(), QStringLiteral("Seçim eklendi: LAMBA (3 adet)"));
}

TEST(SymbolTools, TheActiveRegionLimitsPicksFromWhicheverCornerItWasStored) {
  // The same region stored lower corner first and upper corner first.
  for (const takeoff::RegionRect stored : {takeoff::RegionRect{-5, -5, 15, 5}, takeoff::RegionRect{15, 5, -5, -5}}) {
    SymbolWindow t;
    t.activate_region(stored);
    t.click("h|L3");
    EXPECT_EQ(t.status(),
              QStringLiteral("Tıklanan sembol aktif kat dışında — kat seçimini değiştirin veya 'Tüm çizim' moduna geçin."));
    EXPECT_EQ(t.groups(), 0u);

    t.click("h|L1");
    ASSERT_EQ(t.groups(), 1u);
    EXPECT_EQ(*t.group(0).handles, (std::vector<std::string>{"L1", "L2"}));
    EXPECT_EQ(t.group(0).region(), takeoff::RegionIndex(0));

    // A template outside the region whose look-alikes are outside too finds nothing; the silent
    // form clears the status bar instead.
    const auto sockets = t.tools()._collect_inserts_in_rect({-1, 19, 13, 23});
    ASSERT_EQ(sockets.size(), 2u);
    EXPECT_FALSE(t.tools()._commit_for_template_group("PRIZ", sockets));
    EXPECT_EQ(t.status(), QStringLiteral("'PRIZ' için benzer sembol bulunamadı."));
    EXPECT_FALSE(t.tools()._commit_for_template_group("PRIZ", sockets, true));
    EXPECT_EQ(t.status(), QString());
    EXPECT_EQ(t.groups(), 1u);

    // The board's insertion point lies far outside, but its lines touch the region's top edge.
    t.activate_region({15, 60, -5, -5});
    t.click("h|T1");
    ASSERT_EQ(t.groups(), 2u);
    EXPECT_EQ(*t.group(1).handles, std::vector<std::string>{"T1"});
  }
}

// A box around one lamp, one socket and one anonymous symbol.
constexpr Rect kThreeKinds{-1, -1, 4, 42};

TEST(SymbolTools, ABoxAroundSeveralKindsAsksWhichToAdd) {
  SymbolWindow t;
  QStringList texts;
  t.prompts->dialogs.push_back([&](QDialog& d) {
    auto& chooser = dynamic_cast<TemplateChooserDialog&>(d);
    for (QCheckBox* b : chooser.boxes()) {
      texts << b->text();
      EXPECT_TRUE(b->isChecked());
    }
    chooser.boxes()[1]->setChecked(false);  // not the sockets
    return int(QDialog::Accepted);
  });
  t.tools()._on_box_picked(kThreeKinds);
  ASSERT_EQ(t.prompts->count("exec_dialog"), 1u);
  EXPECT_EQ(t.prompts->shown.back().title, QStringLiteral("Kutuda birden fazla sembol türü"));
  EXPECT_EQ(texts, (QStringList{QStringLiteral("LAMBA  —  1 adet"), QStringLiteral("PRIZ  —  1 adet"),
                                QStringLiteral("(anonim sembol)  —  1 adet")}));
  // Each ticked kind is a group of its own; the anonymous figure finds its copy by its lines.
  ASSERT_EQ(t.groups(), 2u);
  EXPECT_EQ(*t.group(0).handles, (std::vector<std::string>{"L1", "L2", "L3"}));
  EXPECT_EQ(*t.group(1).handles, (std::vector<std::string>{"A1", "A2"}));
  EXPECT_EQ(t.group(1).block_name, "?");
  EXPECT_EQ(t.status(), QStringLiteral("Kutu eşleşmesi: 2 farklı sembol türü, toplam 5 adet eklendi."));
  EXPECT_EQ(t.events, (std::vector<std::string>{"symbol_group", "symbol_group"}));
  // The panel and the overlay show both groups once the box is done.
  EXPECT_EQ(t.ui()._lbl_total_summary->text(), QStringLiteral("Toplam: 5 sembol · 0.0 cm kablo (0 kablo grubu)"));
  EXPECT_EQ(t.ui()._canvas_host->overlay->content().markers.size(), 5u);

  // Again: both kinds are groups already, so nothing is added and the guard says so twice.
  t.prompts->dialogs.push_back([](QDialog&) { return int(QDialog::Accepted); });
  t.tools()._on_box_picked(kThreeKinds);
  EXPECT_EQ(t.groups(), 3u);  // only the sockets were new
  t.prompts->dialogs.push_back([](QDialog&) { return int(QDialog::Accepted); });
  t.tools()._on_box_picked(kThreeKinds);
  EXPECT_EQ(t.groups(), 3u);
  EXPECT_EQ(t.status(), QStringLiteral("Kutu eşleşmesi: benzer sembol bulunamadı."));
  EXPECT_EQ(t.prompts->count("warning"), 2u + 3u);
}

TEST(SymbolTools, OneShapeUnderTwoNamesIsAskedByNameAndTheSecondKindMeetsTheGuard) {
  SymbolWindow t;
  std::size_t kinds = 0;
  t.prompts->dialogs.push_back([&](QDialog& d) {
    kinds = dynamic_cast<TemplateChooserDialog&>(d).boxes().size();
    return int(QDialog::Accepted);
  });
  // The sockets P1, P2 (PRIZ) and P3 (PRIZ_ESKI) share one shape cluster.
  t.tools()._on_box_picked({-1, 19, 33, 23});
  EXPECT_EQ(kinds, 2u);
  ASSERT_EQ(t.groups(), 1u);
  EXPECT_EQ(*t.group(0).handles, (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(t.prompts->count("warning"), 1u);
  EXPECT_EQ(t.status(), QStringLiteral("Kutu eşleşmesi: 1 farklı sembol türü, toplam 3 adet eklendi."));
}

TEST(SymbolTools, TheChooserCancelledOrEmptiedAddsNothing) {
  const auto click = [](const char* label) {
    return [label](QDialog& d) {
      for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(label)) b->click();
      return d.result();
    };
  };
  const struct {
    const char* what;
    std::vector<std::function<int(QDialog&)>> steps;
  } cases[] = {
      {"cancel", {click("İptal")}},
      {"none ticked", {click("Hiçbirini seçme"), click("Tamam (her biri ayrı grup)")}},
      {"closed", {[](QDialog&) { return int(QDialog::Rejected); }}},
  };
  for (const auto& c : cases) {
    SymbolWindow t;
    t.prompts->dialogs.push_back([&c](QDialog& d) {
      int r = QDialog::Rejected;
      for (const auto& step : c.steps) r = step(d);
      return r;
    });
    t.tools()._on_box_picked(kThreeKinds);
    EXPECT_EQ(t.status(), QStringLiteral("Kutu eşleşme iptal edildi.")) << c.what;
    EXPECT_EQ(t.groups(), 0u) << c.what;
  }

  // "Hepsini seç" ticks every box again.
  std::vector<takeoff::BlockGroup> groups = {{"A", {}}, {"B", {}}};
  TemplateChooserDialog d(groups);
  d.boxes()[0]->setChecked(false);
  click("Hepsini seç")(d);
  EXPECT_EQ(d.chosen().size(), 2u);
  EXPECT_GE(d.minimumWidth(), 480);
  EXPECT_EQ(d.findChild<QScrollArea*>()->maximumHeight(), 140);
}

TEST(SymbolTools, ABoxTakesASymbolByTheCentreOfItsLines) {
  SymbolWindow t;
  t.ui()._canvas_host->overlay->set_box_draft(NormRect{0, 0, 5, 5});
  // The board's lines lie around (1, 61); its insertion point (100, 100) is outside the box.
  t.tools()._on_box_picked({-1, 59, 3, 63});
  ASSERT_EQ(t.groups(), 1u);
  EXPECT_EQ(*t.group(0).handles, std::vector<std::string>{"T1"});
  EXPECT_EQ(t.status(), QStringLiteral("Seçim eklendi: TAHTA (1 adet)"));
  EXPECT_FALSE(t.ui()._canvas_host->overlay->content().box_draft);

  // A box around its insertion point alone holds no symbol.
  t.tools()._on_box_picked({99, 99, 101, 101});
  EXPECT_EQ(t.status(), QStringLiteral("Kutuda sembol yok — sembolün etrafına biraz daha geniş çizin."));
  t.tools()._on_box_picked({5, 5, 5 + 1e-7, 9});
  EXPECT_EQ(t.status(), QStringLiteral("Kutu çok küçük — daha geniş çizin."));
  EXPECT_EQ(t.groups(), 1u);
}

struct RememberingPalette : PaletteLookup {
  std::vector<std::string> asked;
  std::optional<PaletteChoice> lookup(const std::string& block_name, const Fingerprint&) override {
    asked.push_back(block_name);
    if (block_name != "PRIZ") return std::nullopt;
    return PaletteChoice{takeoff::Rgba{1, 2, 3, 255}, "Topraklı priz"};
  }
};

TEST(SymbolTools, ARememberedColourAndNameAreTakenAsTheyAre) {
  SymbolWindow t;
  RememberingPalette palette;
  t.tools().set_palette_lookup(&palette);
  t.click("h|P1");
  t.click("h|L1");
  ASSERT_EQ(t.groups(), 2u);
  EXPECT_EQ(palette.asked, (std::vector<std::string>{"PRIZ", "LAMBA"}));
  EXPECT_EQ(t.group(0).name, "Topraklı priz");
  EXPECT_EQ(t.group(0).block_name, "PRIZ");
  EXPECT_EQ(t.group(0).color, (takeoff::Rgba{1, 2, 3, 255}));
  // The remembered colour left the palette's first colour for the next group.
  EXPECT_EQ(t.group(1).color, takeoff::_MAGIC_HIGHLIGHT_PALETTE[0]);
  EXPECT_EQ(t.status(), QStringLiteral("Seçim eklendi: LAMBA (3 adet)"));
  t.tools().set_palette_lookup(nullptr);
}

struct RecordingLooseTools : LooseLineTools {
  bool found = false;
  std::vector<std::pair<long long, std::optional<Rect>>> clicks;
  std::vector<std::pair<Rect, std::optional<Rect>>> boxes;
  bool on_loose_click(long long seg, const std::optional<Rect>& region) override {
    clicks.emplace_back(seg, region);
    return found;
  }
  bool on_loose_box(const Rect& box, const std::optional<Rect>& region) override {
    boxes.emplace_back(box, region);
    return found;
  }
};

TEST(SymbolTools, LooseSegmentsAndBoxesWithoutSymbolsGoToTheLooseLineTools) {
  SymbolWindow t;
  RecordingLooseTools loose;
  t.tools().set_loose_line_tools(&loose);
  t.activate_region({50, 50, -50, -50});
  t.click("s|31");
  t.click("s| x");
  const Rect region{-50, -50, 50, 50};
  ASSERT_EQ(loose.clicks.size(), 2u);
  EXPECT_EQ(loose.clicks[0], (std::pair<long long, std::optional<Rect>>{31, region}));
  EXPECT_EQ(loose.clicks[1].first, -1);

  // A box without references: the loose-line tools' own finding decides the message.
  t.clear_messages();
  loose.found = true;
  t.tools()._on_box_picked({30, 30, 40, 45});
  EXPECT_TRUE(t.messages.empty());
  loose.found = false;
  t.tools()._on_box_picked({30, 30, 40, 45});
  EXPECT_EQ(t.status(), QStringLiteral("Kutuda sembol yok — sembolün etrafına biraz daha geniş çizin."));
  ASSERT_EQ(loose.boxes.size(), 2u);
  EXPECT_EQ(loose.boxes[0], (std::pair<Rect, std::optional<Rect>>{Rect{30, 30, 40, 45}, region}));
  EXPECT_EQ(t.groups(), 0u);
  t.tools().set_loose_line_tools(nullptr);
}

}  // namespace
