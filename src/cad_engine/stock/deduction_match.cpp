#include "cad_engine/stock/deduction_match.h"

#include <algorithm>

#include <QString>
#include <QVector>

#include "platform/unicode.h"

namespace velkora::stock {

std::string card_match_label(const Record& card) {
  const std::string code = field_text(card, "code");
  const std::string name = field_text(card, "name");
  return code.empty() ? name : "[" + code + "] " + name;
}

std::string MatchSuggester::_norm_key(std::string_view text) {
  const QVector<uint> cps =
      QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUcs4();
  std::string kept;
  kept.reserve(text.size());
  for (uint c : cps)
    if (QChar::isLetterOrNumber(c)) platform::append_utf8(kept, static_cast<char32_t>(c));
  // Lower-cased after the filter: a capital dotted I keeps the combining dot its lower form has.
  return lower_text(kept);
}

std::string MatchSuggester::_auto_suggest(std::string_view name) {
  if (items_.empty()) return {};
  if (!_norm_key_index) {
    _norm_key_index.emplace();
    for (const Record& it : items_) {
      const std::string id = field_text(it, "id");
      for (const char* field : {"code", "name"}) {
        const std::string k = _norm_key(field_text(it, field));
        if (!k.empty()) _norm_key_index->try_emplace(k, id);
      }
    }
  }
  const std::string key = _norm_key(name);
  if (key.empty()) return {};
  if (const auto hit = _norm_key_index->find(key); hit != _norm_key_index->end()) return hit->second;
  if (items_.size() > kScoringLimit) return _search_top_match(name);

  const std::size_t key_len = platform::count_code_points(key);
  int best = 0;
  std::string best_id;
  for (const Record& it : items_) {
    for (const char* field : {"code", "name"}) {
      const std::string v = _norm_key(field_text(it, field));
      if (v.empty()) continue;
      int score = 0;
      if (platform::count_code_points(v) >= 4 && key.find(v) != std::string::npos)
        score = 2;
      else if (key_len >= 4 && v.find(key) != std::string::npos)
        score = 1;
      if (score > best) {
        best = score;
        best_id = field_text(it, "id");
      }
    }
  }
  return best_id;
}

std::string MatchSuggester::_search_top_match(std::string_view query) {
  if (!_search_blob_cache) {
    _search_blob_cache.emplace();
    _search_blob_cache->reserve(items_.size());
    for (const Record& it : items_)
      _search_blob_cache->push_back(lower_text(field_text(it, "code") + " " + field_text(it, "name") + " " +
                                               field_text(it, "barcode")));
  }
  const std::string q = lower_text(trim_text(query));
  if (q.empty()) return {};
  const std::size_t n = std::min(items_.size(), _search_blob_cache->size());
  for (std::size_t i = 0; i < n; ++i)
    if ((*_search_blob_cache)[i].find(q) != std::string::npos) return field_text(items_[i], "id");
  return {};
}

}  // namespace velkora::stock
