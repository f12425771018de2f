#include "cad_engine/stock/deduction_match.h"

#include <string.h>

#include <algorithm>

#include <QString>
#include <QVector>

#include "platform/parallel.h"
#include "platform/unicode.h"

namespace velkora::stock {

std::string card_match_label(const Record& card) {
  const std::string code = field_text(card, "code");
  const std::string name = field_text(card, "name");
  return code.empty() ? name : "[" + code + "] " + name;
}

std::string MatchSuggester::_norm_key(std::string_view text) {
  // Codes and most names are ASCII: letters and digits kept and lower-cased byte by byte, without
  // a trip through UTF-16 and ICU (the index takes two keys of every card).
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
      if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
    return out;
  }
  const QVector<uint> cps =
      QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUcs4();
  std::string kept;
  kept.reserve(text.size());
  for (uint c : cps)
    if (QChar::isLetterOrNumber(c)) platform::append_utf8(kept, static_cast<char32_t>(c));
  // Lower-cased after the filter: a capital dotted I keeps the combining dot its lower form has.
  return lower_text(kept);
}

void MatchSuggester::_build_norm_key_index() {
  if (_norm_key_index) return;
  _norm_key_index.emplace();
  _norm_key_index->reserve(2 * items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    for (const char* field : {"code", "name"}) {
      std::string k = _norm_key(field_text(items_[i], field));
      if (!k.empty()) _norm_key_index->try_emplace(std::move(k), i);
    }
  }
}

std::string MatchSuggester::_auto_suggest(std::string_view name) {
  if (items_.empty()) return {};
  _build_norm_key_index();
  if (items_.size() > kScoringLimit) _build_search_blob();
  return _suggest_built(name);
}

std::vector<std::string> MatchSuggester::suggest_all(const std::vector<std::string>& names) {
  std::vector<std::string> out(names.size());
  if (items_.empty() || names.empty()) return out;
  // The two indexes touch different members: built side by side.
  const bool blob = items_.size() > kScoringLimit;
  platform::run_parallel(blob ? 2 : 1, [&](std::size_t i) {
    if (i == 0) _build_norm_key_index();
    else _build_search_blob();
  });
  platform::run_parallel(names.size(), [&](std::size_t i) { out[i] = _suggest_built(names[i]); });
  return out;
}

std::string MatchSuggester::_suggest_built(std::string_view name) const {
  if (items_.empty() || !_norm_key_index) return {};
  const std::string key = _norm_key(name);
  if (key.empty()) return {};
  if (const auto hit = _norm_key_index->find(key); hit != _norm_key_index->end())
    return hit->second < items_.size() ? field_text(items_[hit->second], "id") : std::string();
  if (items_.size() > kScoringLimit) return _search_built(name);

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

void MatchSuggester::_build_search_blob() {
  if (_search_blob_cache) return;
  // One text per card, all in one buffer separated by NUL: a query is then one substring search
  // over the buffer instead of one per card, which a dialog with hundreds of unlinked rows over
  // tens of thousands of cards repeats for every row.
  _search_blob_cache.emplace();
  _search_blob_starts.clear();
  _search_blob_starts.reserve(items_.size());
  for (const Record& it : items_) {
    _search_blob_starts.push_back(_search_blob_cache->size());
    *_search_blob_cache += lower_text(field_text(it, "code") + " " + field_text(it, "name") + " " +
                                      field_text(it, "barcode"));
    _search_blob_cache->push_back('\0');
  }
}

std::string MatchSuggester::_search_top_match(std::string_view query) {
  _build_search_blob();
  return _search_built(query);
}

std::string MatchSuggester::_search_built(std::string_view query) const {
  if (!_search_blob_cache) return {};
  const std::string q = lower_text(trim_text(query));
  if (q.empty()) return {};
  const std::size_t n = std::min(items_.size(), _search_blob_starts.size());
  if (q.find('\0') != std::string::npos) return {};  // no card's text holds a NUL
  // memmem skips ahead where find would stop at every card's first letter.
  const std::string& blob = *_search_blob_cache;
  const void* hit = memmem(blob.data(), blob.size(), q.data(), q.size());
  if (!hit) return {};
  const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - blob.data());
  // The card whose text holds the hit: the last one starting at or before it.
  const auto next = std::upper_bound(_search_blob_starts.begin(), _search_blob_starts.begin() + n, at);
  const auto i = static_cast<std::size_t>(next - _search_blob_starts.begin()) - 1;
  return i < n ? field_text(items_[i], "id") : std::string();
}

}  // namespace velkora::stock
