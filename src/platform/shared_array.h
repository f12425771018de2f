#pragma once
// An immutable array shared by everyone who holds a copy of the handle, wherever its memory lives:
// in a std::vector, or in memory that something else owns (a read-only mapping of a file, say),
// kept alive for as long as any copy of the handle exists.
//
// The handle behaves like a shared pointer to a const array: it is null or refers to an array
// (possibly empty), copies share that array, `->` and `*` reach it. Code written against
// std::shared_ptr<const std::vector<T>> keeps working for the read-only operations (size, data,
// indexing, iteration, spans over it).
#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace velkora::platform {

template <typename T>
class SharedArray {
 public:
  using value_type = T;
  using const_iterator = const T*;
  using iterator = const T*;

  SharedArray() = default;
  SharedArray(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): reads like a pointer
  // Shares the vector (null stays null).
  SharedArray(std::shared_ptr<const std::vector<T>> v)  // NOLINT(google-explicit-constructor)
      : data_(v ? v->data() : nullptr), size_(v ? v->size() : 0), owner_(std::move(v)) {}
  SharedArray(std::shared_ptr<std::vector<T>> v)  // NOLINT(google-explicit-constructor)
      : SharedArray(std::shared_ptr<const std::vector<T>>(std::move(v))) {}
  // `n` values at `data`, valid while `owner` lives. A null owner gives a null handle.
  SharedArray(const T* data, std::size_t n, std::shared_ptr<const void> owner)
      : data_(owner ? data : nullptr), size_(owner ? n : 0), owner_(std::move(owner)) {}

  // A new array holding `values`.
  static SharedArray from_vector(std::vector<T> values) {
    return SharedArray(std::make_shared<const std::vector<T>>(std::move(values)));
  }

  explicit operator bool() const { return owner_ != nullptr; }
  const SharedArray* operator->() const { return this; }
  const SharedArray& operator*() const { return *this; }
  void reset() { *this = SharedArray(); }
  // What keeps the memory alive: equal for handles that share one array.
  const void* get() const { return owner_.get(); }

  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }
  std::span<const T> span() const { return {data_, size_}; }

  // Null test, as for a pointer.
  friend bool operator==(const SharedArray& a, std::nullptr_t) { return !a.owner_; }
  // Comparisons of values (as `*p == *q` compares two vectors): equal sizes and elements. Whether
  // two handles share one array is `a.get() == b.get()`.
  friend bool operator==(const SharedArray& a, const SharedArray& b) {
    return a.size_ == b.size_ && (a.data_ == b.data_ || std::equal(a.begin(), a.end(), b.begin()));
  }
  friend bool operator==(const SharedArray& a, const std::vector<T>& v) {
    return a.size_ == v.size() && std::equal(a.begin(), a.end(), v.begin());
  }

 private:
  const T* data_ = nullptr;
  std::size_t size_ = 0;
  std::shared_ptr<const void> owner_;
};

}  // namespace velkora::platform
