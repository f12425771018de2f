#pragma once
// Which stock card a takeoff item deducts from when no link is stored for its name: the card
// whose code or name, reduced to its letters and digits, equals or overlaps the item's name. The
// indexes are built once, on first need, so that a dialog over tens of thousands of cards stays
// quick.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad_engine/stock/stock_record.h"

namespace velkora::stock {

// How a card is named beside a takeoff item: "[{code}] {name}", or the name alone when the code
// is empty.
std::string card_match_label(const Record& card);

class MatchSuggester {
 public:
  // Above this many cards the item-by-item scoring gives way to one substring scan.
  static constexpr std::size_t kScoringLimit = 5000;

  // Suggests among `items` (in list order), which must outlive the suggester and stay unchanged.
  explicit MatchSuggester(const std::vector<Record>& items) : items_(items) {}

  // The Unicode letters and numbers of `text`, each lower-cased (default mapping); all else
  // dropped. "Priz 2'li" -> "priz2li".
  static std::string _norm_key(std::string_view text);

  // The id of the card to suggest for the item `name`, or "" for none: a card whose normalised
  // code or name (code first, first card first) equals the normalised name; else, above
  // kScoringLimit cards, the first card whose text contains the name (_search_top_match); else
  // the best score over codes and names (2: the value, of at least 4 characters, lies in the
  // name; 1: the name, of at least 4 characters, lies in the value; ties keep the earlier card).
  std::string _auto_suggest(std::string_view name);

  // The id of the first card whose lower-cased "code name barcode" contains the trimmed,
  // lower-cased query; "" for none or an empty query.
  std::string _search_top_match(std::string_view query);

  // _auto_suggest for every name, in order: the indexes are built once, then the names are
  // looked up on several threads (with tens of thousands of cards each miss scans all their texts).
  std::vector<std::string> suggest_all(const std::vector<std::string>& names);

 private:
  void _build_norm_key_index();
  void _build_search_blob();
  // The lookups over built indexes; they change nothing, so several threads may run them at once.
  std::string _suggest_built(std::string_view name) const;
  std::string _search_built(std::string_view query) const;

  const std::vector<Record>& items_;
  // Normalised code or name -> position of the first card that has it.
  std::optional<std::unordered_map<std::string, std::size_t>> _norm_key_index;
  // The search texts of all cards, each followed by a NUL, and where each card's text starts.
  std::optional<std::string> _search_blob_cache;
  std::vector<std::size_t> _search_blob_starts;
};

}  // namespace velkora::stock
