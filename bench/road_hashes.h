/*
 * Reduces a loaded drawing to ordered pairs of a name and a short digest, taken from the scene
 * state, the live view and the cache file. Each pair normally has its own Digest, fed through
 * chained calls and closed with hex. The order of feeding is part of the result, so keyed tables
 * are mostly walked in sorted key order, and arrays are followed by their length. The view part
 * sends real mouse events to the widget and listens to its pick signals, so it needs a running
 * QApplication and changes the pick modes while it works, putting them back at the end.
 */
#pragma once
// Digests of everything a drawing's road leaves behind that projects, caches, picks or the
// picture rely on: every array and column of the installed scene, the analyses, the picture of
// the canvas, a grid of clicks in both pick modes and every member of the disk-cache file. Two
// builds that print the same lines gave the same output.
//
// The texts are digested as what they say (row by row), not as how they happen to be stored, so
// that a change of representation that keeps every value compares equal.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QMouseEvent>

#include "app/drawing/scene_state.h"
#include "app/main_window.h"
#include "cad_engine/drawing/cache/disk_cache.h"
#include "cad_engine/drawing/cache/npz_file.h"
#include "cad_engine/view/gl_view.h"
#include "platform/json_text.h"

namespace velkora::bench {

// A running SHA-1 over everything fed to it. The feeding methods return the object itself, so
// calls chain from left to right, and swapping two of them changes the digest.
class Digest {
 public:
  Digest& bytes(const void* p, std::size_t n) {
    // QCryptographicHash takes an int length: very large spans go in pieces.
    for (std::size_t done = 0; done < n;) {
      // A piece is at most 1 GiB, which fits an int: 2.5 GiB goes in as 1, 1 and 0.5. The cuts
      // leave no trace in the digest, because the hash sees one continuous stream.
      const std::size_t step = std::min<std::size_t>(n - done, 1u << 30);
      h_.addData(static_cast<const char*>(p) + done, static_cast<int>(step));
      done += step;
    }
    return *this;
  }
  Digest& text(std::string_view s) {
    bytes(s.data(), s.size());
    // The closing zero byte keeps neighbouring texts apart: "ab", "c" and "a", "bc" would
    // otherwise feed the same bytes. This holds as long as the texts contain no zero byte
    // themselves.
    const char zero = 0;
    return bytes(&zero, 1);
  }
  // Feeds the object's raw bytes, so its width counts: the same number held as 32 and as 64 bits
  // gives different digests. Pass a struct's fields one at a time, since any padding would be
  // hashed too.
  template <typename T>
  Digest& value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return bytes(&v, sizeof v);
  }
  // Text ids as the 32-bit numbers they read as, whatever width they are stored in.
  Digest& values(const TextIds& ids) {
    std::vector<std::uint32_t> wide;
    constexpr std::size_t kStep = std::size_t{1} << 16;
    // Widening in blocks of 65,536 ids keeps the temporary copy small: 150,000 ids go as 65,536,
    // 65,536 and 18,928. The block size does not affect the digest.
    for (std::size_t b = 0; b < ids.size(); b += kStep) {
      const std::size_t e = std::min(ids.size(), b + kStep);
      wide.assign(ids.begin() + static_cast<std::ptrdiff_t>(b), ids.begin() + static_cast<std::ptrdiff_t>(e));
      bytes(wide.data(), wide.size() * sizeof(std::uint32_t));
    }
    return value(static_cast<std::uint64_t>(ids.size()));
  }
  // Reads the whole range as one block from its first element, so the elements must lie
  // contiguously in memory and be plain values. An empty range feeds only its length, and begin is
  // not dereferenced.
  template <typename Range>
  Digest& values(const Range& r) {
    if (r.size() > 0) bytes(&*r.begin(), r.size() * sizeof(*r.begin()));
    return value(static_cast<std::uint64_t>(r.size()));
  }
  // The values widened to 64 bits first: index lists digest the same however wide they are held.
  template <typename Range>
  Digest& values_as_i64(const Range& r) {
    std::int64_t wide[4096];
    std::size_t n = 0;
    for (const auto v : r) {
      wide[n++] = static_cast<std::int64_t>(v);
      if (n == std::size(wide)) {
        bytes(wide, sizeof wide);
        n = 0;
      }
    }
    // Feeds what is left in the buffer: 5,000 values go as 4,096 and then 904. When the count is
    // an exact multiple of 4,096, n is 0 and nothing is added.
    bytes(wide, n * sizeof wide[0]);
    return value(static_cast<std::uint64_t>(r.size()));
  }
  // Keeps the first 16 hex digits, 64 of the hash's 160 bits, which keeps the printed lines short.
  std::string hex() { return h_.result().toHex().left(16).toStdString(); }

 private:
  QCryptographicHash h_{QCryptographicHash::Sha1};
};

using Line = std::pair<std::string, std::string>;  // what, digest

// A null column and an empty one stay distinct: the first feeds the text "null", the second only a
// row count of 0. A single row reading "null" differs from both, as its count of 1 follows.
inline void add_column(std::vector<Line>& out, const std::string& name, const StringColumnPtr& col) {
  Digest d;
  if (col) {
    for (std::size_t i = 0; i < col->size(); ++i) d.text(col->at(i));
    d.value(static_cast<std::uint64_t>(col->size()));
  } else {
    d.text("null");
  }
  out.emplace_back(name, d.hex());
}

// Overload resolution picks the way of feeding: an array of TextIds takes the widening version of
// values, other arrays go in as their raw elements.
template <typename Arr>
void add_array(std::vector<Line>& out, const std::string& name, const Arr& a) {
  Digest d;
  if (a) d.values(*a);
  else d.text("null");
  out.emplace_back(name, d.hex());
}

// A fingerprint however the scene holds it: the JSON form itself or a pointer to it.
template <typename F>
std::string fingerprint_text(const F& fp) {
  // The pointer branch is taken when fp->is_array() compiles. A null pointer gives "null", the
  // same text as a JSON null held directly, so the two forms agree.
  if constexpr (requires { fp->is_array(); }) {
    return fp ? platform::json_dump(*fp, -1) : std::string("null");
  } else {
    return platform::json_dump(fp, -1);
  }
}

// Sorting removes the map's own iteration order from the digest. The callers look entries up again
// by the returned text, so key_text must give back the key unchanged there.
template <typename Map, typename Fn>
std::vector<std::string> sorted_keys(const Map& m, Fn key_text) {
  std::vector<std::string> keys;
  keys.reserve(m.size());
  for (const auto& kv : m) keys.push_back(key_text(kv.first));
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Call this on a fully installed scene: the insert references, clusters and exploded components
// are dereferenced without a test. The arrays, columns, cable index and load report may be null
// and then feed "null".
inline std::vector<Line> scene_digests(const app::SceneState& s) {
  std::vector<Line> out;
  add_array(out, "buf", s._norm_buf_full);
  add_array(out, "fill_buf", s._fill_buf_full);
  add_array(out, "linetype_per_seg", s._linetype_per_seg_full);
  add_array(out, "alpha_per_seg", s._alpha_per_seg_full);
  add_column(out, "layers", s._layer_per_segment);
  add_column(out, "seg_handles", s._seg_handles_full);
  add_column(out, "seg_blocks", s._seg_blocks_full);
  add_array(out, "layer_id_per_seg", s._layer_id_per_seg);
  {
    Digest d;
    for (const auto& [name, id] : s._layer_id_map) d.text(name).value(id);
    out.emplace_back("layer_id_map", d.hex());
  }
  {
    Digest d;
    for (const auto& r : *s._insert_refs) d.text(r.handle).text(r.block).value(r.x).value(r.y);
    out.emplace_back("insert_refs", d.hex());
  }
  {
    Digest d;
    auto keys = sorted_keys(s._fp_by_handle, [](const std::string& k) { return k; });
    for (const auto& k : keys) d.text(k).text(fingerprint_text(*s._fp_by_handle.at(k)));
    out.emplace_back("fp_by_handle", d.hex() + " n=" + std::to_string(keys.size()));
  }
  {
    Digest d;
    auto keys = sorted_keys(s._handle_to_seg_indices, [](const std::string& k) { return k; });
    for (const auto& k : keys) {
      d.text(k).values_as_i64(s._handle_to_seg_indices.at(k));
      // Each handle that has segments must also have a centre, or at throws.
      const auto& c = s._handle_to_bbox_center.at(k);
      d.value(c.first).value(c.second);
    }
    // The loop visits only handles with segments, so the size of the centre table is added to
    // reveal surplus entries: 10 handles with 11 centres differ from 10 with 10.
    d.value(static_cast<std::uint64_t>(s._handle_to_bbox_center.size()));
    out.emplace_back("handle_indexes", d.hex());
  }
  {
    Digest d;
    if (s._cable_index) {
      // Sorts pointers to the keys by the keys they point to, which spares copying them. They stay
      // valid because the index is not changed meanwhile.
      std::vector<const takeoff::CableKey*> keys;
      for (const auto& kv : *s._cable_index) keys.push_back(&kv.first);
      std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
      for (const auto* k : keys) d.text(k->layer).value(k->rgb).values_as_i64(s._cable_index->at(*k));
    } else {
      d.text("null");
    }
    out.emplace_back("cable_index", d.hex());
  }
  {
    Digest d;
    auto keys = sorted_keys(s._clusters->handle_to_cluster, [](const std::string& k) { return k; });
    for (const auto& k : keys) d.text(k).value(s._clusters->handle_to_cluster.at(k));
    for (const auto& members : s._clusters->clusters) {
      for (const auto& h : members) d.text(h);
      // Marks the end of a cluster, so that {a, b}, {c} and {a}, {b, c} give different digests.
      d.text("|");
    }
    for (const auto& l : s._clusters->labels) d.text(l);
    out.emplace_back("clusters", d.hex() + " n=" + std::to_string(s._clusters->clusters.size()));
  }
  add_array(out, "exploded_cid_per_seg", s._exploded_cid_per_seg);
  {
    Digest d;
    d.values(s._exploded_components->ids)
        .values_as_i64(s._exploded_components->offsets)
        .values_as_i64(s._exploded_components->segments);
    out.emplace_back("exploded_components", d.hex() + " n=" + std::to_string(s._exploded_components->size()));
  }
  {
    Digest d;
    d.values(s._exploded_signatures.ids);
    // The fields go in singly, so padding inside a signature cannot reach the digest.
    for (const auto& g : s._exploded_signatures.signatures)
      d.value(g.count).value(g.aspect).value(g.profile_size).value(g.profile_hundredths);
    out.emplace_back("exploded_signatures", d.hex());
  }
  {
    Digest d;
    d.text(s._last_stats ? platform::json_dump(*s._last_stats, -1) : "null");
    out.emplace_back("load_report", d.hex());
  }
  return out;
}

// The canvas as drawn, and the tokens of a grid of clicks in magic mode and then in cable mode.
inline std::vector<Line> view_digests(BootstrapGLView& gl) {
  std::vector<Line> out;
  {
    // Grabbed before any click, so a change a pick makes to the view cannot show up here. The
    // fixed format makes a row exactly 4 bytes per pixel.
    const QImage img = gl.grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    Digest d;
    for (int y = 0; y < img.height(); ++y) d.bytes(img.constScanLine(y), static_cast<std::size_t>(img.width()) * 4);
    out.emplace_back("picture", d.hex() + " " + std::to_string(img.width()) + "x" + std::to_string(img.height()));
  }
  const bool magic = gl.magic_pick_enabled(), cable = gl.cable_pick_enabled();
  auto clicks = [&gl](auto after_each) {
    for (int iy = 1; iy <= 7; ++iy) {
      for (int ix = 1; ix <= 9; ++ix) {
        // Gives 63 points, all inside the border: on a 1600 x 1000 view they run from (160, 125)
        // to (1440, 875). Press and release share the point, so there is no drag.
        const QPointF p(gl.width() * ix / 10.0, gl.height() * iy / 8.0);
        QMouseEvent e(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&gl, &e);
        QMouseEvent r(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&gl, &r);
        after_each();
      }
    }
  };
  {
    gl.set_cable_pick_enabled(false);
    gl.set_magic_pick_enabled(true);
    std::vector<std::string> tokens;
    auto c = QObject::connect(&gl, &BootstrapGLView::symbol_picked,
                              [&tokens](const QString& t) { tokens.push_back(t.toStdString()); });
    clicks([] {});
    // The slot holds a reference to the local list, so it must be disconnected before the list
    // goes out of scope.
    QObject::disconnect(c);
    Digest d;
    std::string first;
    for (const auto& t : tokens) {
      // A readable sample beside the digest. The length is tested before adding, so whole tokens
      // are kept and the text can pass 60 characters.
      if (first.size() < 60) first += t + " ";
      d.text(t);
    }
    out.emplace_back("magic_picks", d.hex() + " n=" + std::to_string(tokens.size()) + " " + first);
  }
  {
    // Magic mode goes off before cable mode comes on, so these clicks are made with only the cable
    // mode requested.
    gl.set_magic_pick_enabled(false);
    gl.set_cable_pick_enabled(true);
    std::vector<int> picked;
    auto c = QObject::connect(&gl, &BootstrapGLView::segment_picked, [&picked](int i) { picked.push_back(i); });
    clicks([] {});
    QObject::disconnect(c);
    Digest d;
    std::string first;
    for (int i : picked) {
      if (first.size() < 60) first += std::to_string(i) + " ";
      d.value(i);
    }
    out.emplace_back("cable_picks", d.hex() + " n=" + std::to_string(picked.size()) + " " + first);
  }
  gl.set_magic_pick_enabled(magic);
  gl.set_cable_pick_enabled(cable);
  return out;
}

// Every member of the cache file; "meta" without the engine build's fingerprint, which names the
// sources and so differs between any two builds.
inline std::vector<Line> cache_file_digests(const std::filesystem::path& file) {
  std::vector<Line> out;
  std::error_code ec;
  // With an error code, file_size does not throw; on failure it returns the largest uintmax_t
  // value, which is what gets printed.
  out.emplace_back("cache_file_bytes", std::to_string(std::filesystem::file_size(file, ec)));
  const npy::MappedNpz npz = npy::MappedNpz::open(file);
  for (const char* key : {"buf", "fill_buf"}) {
    Digest d;
    // A missing member feeds "absent", while an empty one feeds a length of 0, so the two can be
    // told apart.
    if (npz.contains(key)) d.values(npz.f64(key));
    else d.text("absent");
    out.emplace_back(std::string("cache.") + key, d.hex());
  }
  for (const char* key : {"linetype_per_seg", "alpha_per_seg"}) {
    Digest d;
    if (npz.contains(key)) d.values(npz.u8(key));
    else d.text("absent");
    out.emplace_back(std::string("cache.") + key, d.hex());
  }
  for (const char* key : {"stats_json", "layers_json", "inserts_json", "segment_tags_json", "fingerprints_json",
                          "clusters_json", "exploded_json"}) {
    Digest d;
    std::string size = "absent";
    if (npz.contains(key)) {
      // The JSON is digested as stored text, so a change in member order or spacing shows even
      // when the values are equal.
      const std::string t = npz.bytes(key);
      d.text(t);
      size = std::to_string(t.size());
    } else {
      d.text("absent");
    }
    out.emplace_back(std::string("cache.") + key, d.hex() + " bytes=" + size);
  }
  {
    // Unlike the members above, meta is read without a presence test. Parsing and dumping it again
    // drops differences in spacing, but ordered_json keeps the member order, which still counts.
    nlohmann::ordered_json meta = platform::json_parse(npz.bytes("meta"));
    meta.erase("app_fp");
    Digest d;
    d.text(platform::json_dump(meta, -1));
    out.emplace_back("cache.meta", d.hex());
  }
  return out;
}

}  // namespace velkora::bench
