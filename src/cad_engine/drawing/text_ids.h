#pragma once
// One id per row into a table of distinct texts, each stored in the narrowest width the ids
// need: one byte while every id is below 256, two below 65,536, else four. A plan of twenty
// million segments has some tens of layers and some hundreds of block names, so its layer and
// block columns take a quarter and a half of the memory of 32-bit ids. Every id reads as a 32-bit
// number whatever the width.
//
// A column grows wider on the fly when an id outgrows its width; builders that know how many
// texts the table will hold start at that width (`with_bound`) and never widen.
//
// Loops over millions of rows should go through `visit`, which hands the ids over as a span of
// the stored width, so the width is decided once and the loop body stays a plain array read.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <type_traits>
#include <vector>

namespace velkora {

class TextIds {
 public:
  using value_type = std::uint32_t;
  using size_type = std::size_t;

  // Random access over the values, as 32-bit ids.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::uint32_t;

    const_iterator() = default;
    const_iterator(const TextIds* ids, std::size_t i) : ids_(ids), i_(i) {}
    std::uint32_t operator*() const { return (*ids_)[i_]; }
    std::uint32_t operator[](difference_type k) const { return (*ids_)[i_ + static_cast<std::size_t>(k)]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { auto t = *this; ++i_; return t; }
    const_iterator& operator--() { --i_; return *this; }
    const_iterator operator--(int) { auto t = *this; --i_; return t; }
    const_iterator& operator+=(difference_type k) { i_ += static_cast<std::size_t>(k); return *this; }
    const_iterator& operator-=(difference_type k) { i_ -= static_cast<std::size_t>(k); return *this; }
    friend const_iterator operator+(const_iterator it, difference_type k) { return it += k; }
    friend const_iterator operator+(difference_type k, const_iterator it) { return it += k; }
    friend const_iterator operator-(const_iterator it, difference_type k) { return it -= k; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

   private:
    const TextIds* ids_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;

  TextIds() = default;
  // The ids of `values` in the narrowest width that holds them all.
  TextIds(const std::vector<std::uint32_t>& values) { assign_values(values); }  // NOLINT(google-explicit-constructor)
  TextIds(std::initializer_list<std::uint32_t> values) { assign_values(values); }

  // An empty column whose ids will all be below `distinct` (the size of its table).
  static TextIds with_bound(std::size_t distinct) {
    TextIds t;
    t.width_ = width_for(distinct == 0 ? 0 : distinct - 1);
    return t;
  }
  // Bytes per id that ids up to `max_id` need: 1, 2 or 4.
  static unsigned width_for(std::uint64_t max_id) { return max_id <= 0xFFu ? 1u : max_id <= 0xFFFFu ? 2u : 4u; }

  unsigned width() const { return width_; }
  std::size_t size() const {
    return width_ == 1 ? w8_.size() : width_ == 2 ? w16_.size() : w32_.size();
  }
  bool empty() const { return size() == 0; }
  std::uint32_t operator[](std::size_t i) const {
    return width_ == 1 ? w8_[i] : width_ == 2 ? w16_[i] : w32_[i];
  }
  std::uint32_t back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // `f(std::span<const W>)` with the ids in their stored width W, and f's result.
  template <typename F>
  decltype(auto) visit(F&& f) const {
    if (width_ == 1) return f(std::span<const std::uint8_t>(w8_));
    if (width_ == 2) return f(std::span<const std::uint16_t>(w16_));
    return f(std::span<const std::uint32_t>(w32_));
  }

  // `f(std::vector<W>&)` with the storage of the present width, for builders that fill a column
  // of known width in bulk (side by side, say); what they store there is the ids.
  template <typename F>
  decltype(auto) visit_storage(F&& f) {
    if (width_ == 1) return f(w8_);
    if (width_ == 2) return f(w16_);
    return f(w32_);
  }

  void push_back(std::uint32_t id) {
    if (width_ == 1 && id <= 0xFFu) {
      w8_.push_back(static_cast<std::uint8_t>(id));
    } else if (width_ == 2 && id <= 0xFFFFu) {
      w16_.push_back(static_cast<std::uint16_t>(id));
    } else if (width_ == 4) {
      w32_.push_back(id);
    } else {
      widen(width_for(id));
      push_back(id);
    }
  }
  // `n` rows of `id`, replacing what was there; the width stays if it holds `id`.
  void assign(std::size_t n, std::uint32_t id) {
    clear();
    if (width_for(id) > width_) widen(width_for(id));
    if (width_ == 1) w8_.assign(n, static_cast<std::uint8_t>(id));
    else if (width_ == 2) w16_.assign(n, static_cast<std::uint16_t>(id));
    else w32_.assign(n, id);
  }
  // Replaces the ids with `values`, at the narrowest width that holds them.
  TextIds& operator=(const std::vector<std::uint32_t>& values) {
    assign_values(values);
    return *this;
  }
  TextIds& operator=(std::initializer_list<std::uint32_t> values) {
    assign_values(values);
    return *this;
  }
  // Room for `n` rows at the present width (kept when a later id widens the column).
  void reserve(std::size_t n) {
    reserved_ = n;
    if (width_ == 1) w8_.reserve(n);
    else if (width_ == 2) w16_.reserve(n);
    else w32_.reserve(n);
  }
  void clear() {
    w8_.clear();
    w16_.clear();
    w32_.clear();
  }
  void shrink_to_fit() {
    reserved_ = 0;
    w8_.shrink_to_fit();
    w16_.shrink_to_fit();
    w32_.shrink_to_fit();
  }
  // Bytes the ids take (their stored width times the row count).
  std::size_t byte_size() const { return size() * width_; }

  friend bool operator==(const TextIds& a, const TextIds& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

 private:
  template <typename Range>
  void assign_values(const Range& values) {
    std::uint32_t max_id = 0;
    for (std::uint32_t v : values) max_id = v > max_id ? v : max_id;
    *this = TextIds::with_bound(std::size_t{max_id} + 1);
    visit_storage([&](auto& dst) {
      using W = typename std::decay_t<decltype(dst)>::value_type;
      dst.resize(values.size());
      std::size_t i = 0;
      for (std::uint32_t v : values) dst[i++] = static_cast<W>(v);
    });
  }

  // Moves every id to the wider `width`, freeing the narrower storage.
  void widen(unsigned width) {
    const std::size_t n = size();
    const std::size_t room = reserved_ > n ? reserved_ : n;
    auto copy_into = [&](auto& dst) {
      dst.reserve(room);
      visit([&](auto src) { dst.insert(dst.end(), src.begin(), src.end()); });
    };
    if (width == 2) copy_into(w16_);
    else copy_into(w32_);
    if (width_ == 1) std::vector<std::uint8_t>().swap(w8_);
    else std::vector<std::uint16_t>().swap(w16_);
    width_ = width;
  }

  unsigned width_ = 1;
  std::size_t reserved_ = 0;
  std::vector<std::uint8_t> w8_;
  std::vector<std::uint16_t> w16_;
  std::vector<std::uint32_t> w32_;
};

}  // namespace velkora
