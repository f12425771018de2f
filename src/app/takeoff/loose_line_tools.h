#pragma once
// The window side of symbols drawn as loose lines: a box without block references and a magic
// click on a loose segment become a loose-line group ("exploded"), expanded to every similar
// loose-line component of the drawing. The box asks before it adds the copies and can remember
// the answer for the rest of the session; the click adds them without asking. The symbol tools
// hand both over through the LooseLineTools interface.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/drawing/scene_state.h"
#include "app/takeoff/loose_line_hooks.h"
#include "cad_engine/takeoff/loose_line_groups.h"

namespace velkora::app {

class MainWindow;

class LooseLineGroupTools final : public LooseLineTools {
 public:
  explicit LooseLineGroupTools(MainWindow& w) : w_(w) {}

  // A magic click on a loose segment; true when it found a symbol to commit (also when that set
  // is a group already and is refused as such).
  bool on_loose_click(long long seg_index, const std::optional<Rect>& region) override;
  // A box without block references; false when it holds no loose segment, so that the caller
  // shows that the box held no symbol. Every other outcome shows its own message.
  bool on_loose_box(const Rect& box, const std::optional<Rect>& region) override;

  enum class Expansion { all, template_only, cancel };
  // The remembered answer, else the question "Patlak benzerlik bulundu"; a ticked "Bundan sonra
  // sormadan ekle" makes "all" or "template_only" the remembered answer.
  Expansion _ask_confirm_exploded_expansion(std::size_t n_template, std::size_t n_extra, std::size_t n_components);

  // A click token "s|<index>": refuses with a status message or commits the expanded segments
  // without asking. True when it came to the commit.
  bool _magic_handle_exploded_token(std::string_view raw, const std::optional<Rect>& region);

  // The group's label: most frequent block name, else meaningful layer, else any layer.
  std::string _best_label_for_exploded_group(std::span<const std::int64_t> seg_idx) const;

  // Adds one loose-line group of these segments; false for none or a set that is a group already
  // (after a warning box).
  bool _commit_exploded_group(std::span<const std::int64_t> seg_idx);

  // The expansion question's remembered answer: none (ask), true (add all), false (only the
  // box). Set only by the question and kept across drawings until the program ends.
  std::optional<bool> _exploded_auto_action;

 private:
  // The scene's columns and components as the loose-line decisions read them.
  takeoff::LooseLineScene loose_scene() const;

  MainWindow& w_;
};

}  // namespace velkora::app
