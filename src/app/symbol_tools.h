#pragma once
// The symbol tools of the canvas: a magic click on a symbol and a box drawn around symbols, each
// turned into symbol groups by matching similar block references across the drawing. The
// matching and the commits come with the symbol tools; this holds the two entry points the view
// and the box drag call.
#include <QString>

#include "app/scene_state.h"

namespace velkora::app {

class LooseLineTools;
class MainWindow;
class PaletteLookup;

class SymbolTools {
 public:
  explicit SymbolTools(MainWindow& w) : w_(w) {}

  // The view's `symbol_picked` with a pick token; acts only while the magic button is on.
  void _on_symbol_picked(const QString& token);

  // The end of a box drag in box mode: (min x, min y, max x, max y), normalized; any size.
  void _on_box_picked(const Rect& rect);

  // The symbol palette a commit asks for a remembered colour and name; none: nothing is asked.
  void set_palette_lookup(PaletteLookup* lookup) { palette_lookup_ = lookup; }
  // The loose-line tools that take "s|" click tokens and boxes without block references.
  void set_loose_line_tools(LooseLineTools* tools) { loose_line_tools_ = tools; }

 private:
  MainWindow& w_;
  PaletteLookup* palette_lookup_ = nullptr;
  LooseLineTools* loose_line_tools_ = nullptr;
};

}  // namespace velkora::app
