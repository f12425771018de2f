#pragma once
// The symbol tools of the canvas: a magic click on a symbol and a box drawn around symbols, each
// turned into symbol groups by matching similar block references across the drawing (or the
// active region). The matching itself and what a commit takes from the matches are the takeoff
// engine's; this gathers the scene state for them, asks the user where a box holds several kinds,
// commits the groups and tells the user what happened. Clicks on loose segments and boxes without
// block references go on to the loose-line tools.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/drawing/scene_state.h"
#include "cad_engine/takeoff/symbol_picking.h"
#include "cad_engine/takeoff/template_matching.h"

namespace velkora::app {

class LooseLineTools;
class MainWindow;
class PaletteLookup;

using takeoff::BlockGroup;
using takeoff::InsertPickRef;

// What the symbol matcher reads of an installed scene: its fields, in place.
takeoff::SymbolSceneView symbol_scene_view(const SceneState& s);
// The symbol matcher of an installed scene, reading its fields in place (they must stay put while
// it lives); null when it cannot be built.
std::shared_ptr<takeoff::TemplateMatcher> make_template_matcher(const SceneState& s);

class SymbolTools {
 public:
  explicit SymbolTools(MainWindow& w) : w_(w) {}

  // The view's `symbol_picked` with a pick token; acts only while the magic button is on.
  void _on_symbol_picked(const QString& token);

  // The end of a box drag in box mode: (min x, min y, max x, max y), normalized; any size.
  void _on_box_picked(const Rect& rect);

  // The block references whose symbol centre (their segments' box centre, else the insertion
  // point) lies in the rectangle, corners in either order, edges included; in reference order.
  std::vector<InsertPickRef> _collect_inserts_in_rect(const Rect& rect) const;

  // Matches the references like `template_refs` within the active region and commits them as one
  // symbol group; true when a group was added. Not silent: "'{block_name}' için benzer sembol
  // bulunamadı." when nothing matches; silent: the status bar is cleared instead.
  bool _commit_for_template_group(const std::string& block_name, const std::vector<InsertPickRef>& template_refs,
                                  bool silent = false);

  // The chooser of a box with several kinds of symbols (modal): the kinds ticked when the user
  // confirms, in the given order; empty when cancelled or nothing is ticked.
  std::vector<BlockGroup> _ask_user_pick_templates(const std::vector<BlockGroup>& block_groups);

  // Commits the matches as one symbol group; true when one was added. Without matches the status
  // bar shows `empty_message` (an empty text clears it); a set of symbols already grouped gets a
  // warning box.
  bool _commit_template_match_group(const std::vector<InsertPickRef>& matches, const std::string& fallback_label,
                                    const QString& empty_message);

  // The marker point of a block reference: its segments' box centre, else its insertion point;
  // none for an empty or unknown handle.
  std::optional<Point> _point_for_handle(const std::string& handle);

  // Every reference of the templates' symbol in `region` (none: the whole drawing), in the order
  // the matcher's tiers accepted them. The region's handle set is used when `region` is the
  // active one.
  std::vector<InsertPickRef> _match_inserts_by_templates(const std::vector<std::string>& template_handles,
                                                         const std::optional<Rect>& region);

  // The symbol palette a commit asks for a remembered colour and name; none: nothing is asked.
  void set_palette_lookup(PaletteLookup* lookup) { palette_lookup_ = lookup; }

  // Where clicks on loose segments and boxes without block references go; none: nothing is found
  // there.
  void set_loose_line_tools(LooseLineTools* tools) { loose_line_tools_ = tools; }

 private:
  // The scene's matcher, built here when the install left none.
  takeoff::TemplateMatcher& matcher();
  // The active region as the matcher takes it, with its handle set brought up to date.
  std::optional<takeoff::MatchRegion> match_region(const std::optional<Rect>& region);
  void on_loose_segment_clicked(const std::string& token);

  MainWindow& w_;
  PaletteLookup* palette_lookup_ = nullptr;
  LooseLineTools* loose_line_tools_ = nullptr;
};

}  // namespace velkora::app
