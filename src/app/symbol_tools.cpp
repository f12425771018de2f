#include "app/symbol_tools.h"

#include <QPushButton>

#include "app/canvas_host.h"
#include "app/highlight_overlay.h"
#include "app/main_window.h"

namespace velkora::app {

namespace {

// A box narrower or lower than this (normalized units) holds nothing that could be matched.
constexpr double kMinBoxSize = 1e-6;

}  // namespace

void SymbolTools::_on_symbol_picked(const QString& /*token*/) {
  if (!w_.widgets().magic_btn->isChecked()) return;
  // Template matching of the picked symbol comes with the symbol commits.
}

void SymbolTools::_on_box_picked(const Rect& rect) {
  // Every way out leaves the box draft cleared; box mode itself stays on.
  w_.widgets()._canvas_host->overlay->set_box_draft(std::nullopt);
  if (rect[2] - rect[0] < kMinBoxSize || rect[3] - rect[1] < kMinBoxSize) {
    w_.show_status(QStringLiteral("Kutu çok küçük — daha geniş çizin."));
    return;
  }
  // Collecting and matching the symbols in the box comes with the symbol commits.
}

}  // namespace velkora::app
