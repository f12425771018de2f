#include "cad_engine/drawing/cache/npz_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "cad_engine/drawing/cache/npy_format.h"
#include "cad_engine/drawing/cache/zip_crc.h"
#include "platform/atomic_file.h"
#include "platform/big_pages.h"
#include "platform/parallel.h"
#include "platform/zip_archive.h"

namespace velkora::npy {
namespace {

using platform::ZipError;

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kLocator64Sig = 0x07064b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// Extra field that only pads the local header so that the member's data is aligned; readers skip
// extra fields they do not know.
constexpr std::uint16_t kPaddingExtraId = 0xD935;
// Extra field of a deflated member that lists its independently compressed pieces (uncompressed
// and compressed size of each, in order), so that a reader can inflate them side by side. Other
// readers skip it and inflate the member as the one stream it also is.
constexpr std::uint16_t kPieceIndexExtraId = 0x4B56;
constexpr std::size_t kMaxIndexedPieces = (65535 - 4 - 4) / 8;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kDosDate1980 = (1 << 5) | 1;  // 1980-01-01: the archive carries no dates
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kDataAlign = 64;
// Large members are checksummed and compressed in pieces of this size on several threads.
constexpr std::size_t kPieceBytes = 16u << 20;
// Of a produced member, at most this many pieces are made and being compressed at a time: all that
// is held of it at once. (Its pieces are those of a member added whole, so both give the same
// archive.)
constexpr std::size_t kStreamedBatch = 2;
// Deflate cannot shrink data by more than about 1032:1, so a member that claims more is forged;
// refusing it keeps a tiny file from asking for a huge allocation.
constexpr std::uint64_t kMaxDeflateRatio = 1100;

unsigned worker_count() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

template <typename Job>
void run_parallel(std::size_t n, Job job) {
  platform::run_parallel(n, job, worker_count());
}

// CRC-32 of `n` bytes, in pieces on several threads when there are many.
std::uint32_t crc_of(const unsigned char* p, std::size_t n, std::uint32_t crc = 0) {
  if (n < 2 * kPieceBytes) return zip_crc32(crc, p, n);
  const std::size_t pieces = (n + kPieceBytes - 1) / kPieceBytes;
  std::vector<uLong> part(pieces);
  run_parallel(pieces, [&](std::size_t i) {
    const std::size_t begin = i * kPieceBytes;
    part[i] = zip_crc32(0, p + begin, std::min(kPieceBytes, n - begin));
  });
  uLong out = crc;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t len = std::min(kPieceBytes, n - i * kPieceBytes);
    out = crc32_combine64(out, part[i], static_cast<z_off64_t>(len));
  }
  return static_cast<std::uint32_t>(out);
}

// Raw deflate of one piece of a member, ended with a full flush (Z_FULL_FLUSH) or ending the stream
// (Z_FINISH): pieces compressed apart and joined in order are one valid deflate stream, so they
// can be compressed side by side. The piece's CRC-32 is taken on the same thread.
struct DeflatedPiece {
  std::string data;
  std::uint32_t crc = 0;  // of the uncompressed bytes
};

DeflatedPiece deflate_piece(std::string_view piece, int level, int flush) {
  DeflatedPiece out;
  out.crc = crc_of(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  struct Stream {
    z_stream zs{};
    bool open = false;
    ~Stream() {
      if (open) deflateEnd(&zs);
    }
  } s;
  if (deflateInit2(&s.zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ZipError("NPZ üyesi sıkıştırılamadı");
  s.open = true;
  // The input goes in without a flush while the output grows as it needs (a piece's worst-case
  // room, zeroed and faulted in for every piece, would cost more than the odd regrowth), and the
  // flush or the end is asked for only with room to spare for everything deflate still holds: a
  // flush whose marker did not fit would be made again by the next call, and the stream would
  // differ from the one a single call with room enough makes.
  constexpr std::size_t kFlushRoom = 1u << 20;
  std::string& dst = out.data;
  dst.resize(piece.size() / 4 + kFlushRoom);
  std::size_t done = 0;
  const auto step = [&](int mode) {
    if (dst.size() - done < kFlushRoom) dst.resize(std::max(dst.size() * 2, done + kFlushRoom));
    s.zs.next_out = reinterpret_cast<Bytef*>(dst.data() + done);
    s.zs.avail_out = static_cast<uInt>(std::min<std::size_t>(dst.size() - done, 1u << 30));
    const int rc = deflate(&s.zs, mode);
    done = static_cast<std::size_t>(reinterpret_cast<char*>(s.zs.next_out) - dst.data());
    if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) throw ZipError("NPZ üyesi sıkıştırılamadı");
    return rc;
  };
  s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  s.zs.avail_in = static_cast<uInt>(piece.size());
  while (s.zs.avail_in != 0) step(Z_NO_FLUSH);
  while (true) {
    if (step(flush) == Z_STREAM_END) break;
    // A flush is complete once deflate leaves room in the output.
    if (flush == Z_FULL_FLUSH && s.zs.avail_out != 0) break;
  }
  dst.resize(done);
  return out;
}

// More than the compressed form of `n` bytes can take, however they compress: deflate falls back
// to stored blocks (a few bytes of framing per block) where it cannot shrink the data, and a
// flush adds a few bytes more. Generous on purpose: it only decides whether a member's header can
// be written before its data.
std::uint64_t deflated_size_bound(std::uint64_t n) { return n + (n >> 5) + 256; }

class LittleEndian {
 public:
  void u16(std::uint64_t v) { put(v, 2); }
  void u32(std::uint64_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void text(std::string_view s) { out_ += s; }
  void zeros(std::size_t n) { out_.append(n, '\0'); }
  std::string& str() { return out_; }

 private:
  void put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  std::string out_;
};

std::uint64_t read_le(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::string member_name(const std::string& key) { return key + ".npy"; }

// Inflates a raw deflate stream exactly: read() must be satisfied in full, finish() requires the
// stream to end with no further data; the checksum of everything read is kept.
class Inflater {
 public:
  explicit Inflater(std::span<const unsigned char> in) {
    if (inflateInit2(&zs_, -15) != Z_OK) throw ZipError("NPZ üyesi açılamadı");
    zs_.next_in = const_cast<Bytef*>(in.data());
    left_in_ = in.size();
  }
  ~Inflater() { inflateEnd(&zs_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  void read(void* out, std::size_t n) {
    auto* p = static_cast<unsigned char*>(out);
    std::size_t got = 0;
    while (got < n) {
      if (ended_) throw ZipError("NPZ üyesi kesik");
      feed();
      const std::size_t want = std::min<std::size_t>(n - got, 1u << 30);
      zs_.next_out = p + got;
      zs_.avail_out = static_cast<uInt>(want);
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      const std::size_t made = want - zs_.avail_out;
      crc_ = zip_crc32(crc_, p + got, made);
      got += made;
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && made > 0)) {
        throw ZipError("NPZ üyesi bozuk");
      }
    }
  }
  void finish() {
    if (!ended_) {
      unsigned char extra;
      feed();
      zs_.next_out = &extra;
      zs_.avail_out = 1;
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      if (rc != Z_STREAM_END || zs_.avail_out == 0) throw ZipError("NPZ üyesi bozuk ya da uzun");
    }
  }
  // For a piece that ends on a flush point: all of its input was needed for its output, and the
  // stream did not end inside it.
  void expect_input_used() {
    if (ended_) throw ZipError("NPZ üyesi bozuk");
    if (zs_.avail_in != 0 || left_in_ != 0) {
      unsigned char extra;
      feed();
      zs_.next_out = &extra;
      zs_.avail_out = 1;
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      if (zs_.avail_out == 0 || rc == Z_STREAM_END || zs_.avail_in != 0 || left_in_ != 0)
        throw ZipError("NPZ üyesi bozuk");
    }
  }
  std::uint32_t crc() const { return crc_; }

 private:
  void feed() {
    if (zs_.avail_in == 0 && left_in_ > 0) {
      const std::size_t n = std::min<std::size_t>(left_in_, 1u << 30);
      zs_.avail_in = static_cast<uInt>(n);
      left_in_ -= n;
    }
  }
  z_stream zs_{};
  std::size_t left_in_ = 0;
  std::uint32_t crc_ = 0;
  bool ended_ = false;
};

struct Entry {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t csize = 0;
  std::uint64_t usize = 0;
  std::uint64_t local_offset = 0;
};

}  // namespace

// ---- writing ----

void NpzFileWriter::add_stored(std::string key, std::span<const double> values) {
  members_.push_back({std::move(key), values.data(), values.size_bytes(), true, 0, {}, {}});
}

void NpzFileWriter::add_deflated(std::string key, std::span<const std::uint8_t> bytes, int level) {
  members_.push_back({std::move(key), bytes.data(), bytes.size(), false, std::clamp(level, 1, 9), {}, {}});
}

void NpzFileWriter::add_deflated(std::string key, std::size_t size, PieceWriter write, int level) {
  members_.push_back({std::move(key), nullptr, size, false, std::clamp(level, 1, 9), std::move(write), {}});
}

void NpzFileWriter::add_deflated_later(std::string key, std::function<Produced()> make, int level) {
  members_.push_back({std::move(key), nullptr, 0, false, std::clamp(level, 1, 9), {}, std::move(make)});
}

namespace {

// What the central directory repeats of a member written.
struct WrittenMember {
  std::string name;
  std::uint32_t crc = 0;
  std::uint64_t usize = 0;
  std::uint64_t csize = 0;
  std::uint64_t offset = 0;
  bool stored = true;
};

// The piece index extra field: the uncompressed and compressed size of each piece, in order.
std::string piece_index_field(const std::vector<std::size_t>& usizes, const std::vector<std::size_t>& csizes) {
  LittleEndian ix;
  ix.u16(kPieceIndexExtraId);
  ix.u16(4 + 8 * usizes.size());
  ix.u32(usizes.size());
  for (std::size_t k = 0; k < usizes.size(); ++k) {
    ix.u32(usizes[k]);
    ix.u32(csizes[k]);
  }
  return std::move(ix.str());
}

// The member's local header, written at m.offset. Its length depends only on the name, `zip64`,
// the piece index's length and (for stored data, which it aligns) the offset, so a header written
// before the sizes and checksum are known has the length of the final one.
std::string local_header(const WrittenMember& m, bool zip64, const std::string& piece_index) {
  LittleEndian h;
  h.u32(kLocalSig);
  h.u16(zip64 ? 45 : 20);
  h.u16(0);
  h.u16(m.stored ? kMethodStored : kMethodDeflate);
  h.u16(0);
  h.u16(kDosDate1980);
  h.u32(m.crc);
  h.u32(zip64 ? kMax32 : m.csize);
  h.u32(zip64 ? kMax32 : m.usize);
  h.u16(m.name.size());
  const std::size_t extra = (zip64 ? 20 : 0) + piece_index.size();
  std::size_t pad = 0;
  if (m.stored) {
    const std::size_t unpadded = m.offset + kLocalHeaderBytes + m.name.size() + extra;
    pad = (kDataAlign - unpadded % kDataAlign) % kDataAlign;
    if (pad != 0 && pad < 4) pad += kDataAlign;  // a field needs at least its 4-byte head
  }
  h.u16(extra + pad);
  h.text(m.name);
  if (zip64) {
    h.u16(kZip64ExtraId);
    h.u16(16);
    h.u64(m.usize);
    h.u64(m.csize);
  }
  h.text(piece_index);
  if (pad) {
    h.u16(kPaddingExtraId);
    h.u16(pad - 4);
    h.zeros(pad - 4);
  }
  return std::move(h.str());
}

// Whether a size or offset needs the ZIP64 records.
struct Zip64Rule {
  bool force = false;
  bool operator()(std::uint64_t v) const { return force || v >= kMax32; }
};

// A stored member: its header and NPY header now, its data on a thread of its own (beside the
// members after it being made and compressed) into room reserved for it; its checksum is filled
// in when that is done, its header rewritten once every stored write has ended.
void write_stored_member(platform::AtomicFileWriter& out, WrittenMember& w, const std::string& npy_head,
                         std::string_view data, Zip64Rule big, std::vector<std::future<void>>& stored_writes) {
  w.csize = w.usize;
  out.write(local_header(w, big(w.usize), {}));
  out.write(npy_head);
  const std::uint64_t at = out.reserve(data.size());
  const auto head_crc = crc_of(reinterpret_cast<const unsigned char*>(npy_head.data()), npy_head.size());
  stored_writes.push_back(std::async(std::launch::async, [&out, &w, data, at, head_crc] {
    w.crc = crc_of(reinterpret_cast<const unsigned char*>(data.data()), data.size(), head_crc);
    out.write_at(at, data);
  }));
}

// What a deflated member is made of: its NPY header, then its data, from memory or produced
// piece by piece.
struct DeflatedInput {
  const std::string& npy_head;
  std::size_t bytes = 0;
  const NpzFileWriter::PieceWriter& produce;  // set: the data comes from here
  const void* data = nullptr;                 // else from here
  int level = 1;
};

// The uncompressed sizes of a deflated member's pieces: the NPY header alone, then pieces of
// kPieceBytes of the data.
std::vector<std::size_t> piece_sizes(std::size_t head_bytes, std::size_t data_bytes) {
  const std::size_t data_pieces = (data_bytes + kPieceBytes - 1) / kPieceBytes;
  std::vector<std::size_t> usizes{head_bytes};
  for (std::size_t k = 0; k < data_pieces; ++k) usizes.push_back(std::min(kPieceBytes, data_bytes - k * kPieceBytes));
  return usizes;
}

// A deflated member, compressed in independent pieces side by side.
void write_deflated_member(platform::AtomicFileWriter& out, WrittenMember& w, const DeflatedInput& in,
                           bool compress_first, Zip64Rule big) {
  w.stored = false;
  const std::vector<std::size_t> usizes = piece_sizes(in.npy_head.size(), in.bytes);
  const bool indexed = usizes.size() > 2 && usizes.size() <= kMaxIndexedPieces;
  std::vector<std::size_t> csizes(usizes.size(), 0);
  // The header's form is settled before the data is compressed, from the most its compressed
  // form can take. A member whose bound needs ZIP64 where its real size may not (near 4 GiB)
  // is compressed whole first, so that its header is the one its real size asks for.
  std::uint64_t bound = 0;
  for (const std::size_t u : usizes) bound += deflated_size_bound(u);
  const bool streamed = !compress_first && (big(w.usize) || !big(bound));
  std::string held;  // the compressed member, when not streamed
  if (streamed) out.write(local_header(w, big(w.usize), indexed ? piece_index_field(usizes, csizes) : std::string()));

  // Each piece is compressed on a thread of its own while the next ones are made (or picked from
  // memory), and written (or kept) in order as soon as it and those before it are done. At most
  // `window` pieces are under way: of a produced member, all of it that exists at once.
  const NpzFileWriter::PieceWriter& produce = in.produce;
  const std::size_t window = produce ? std::min<std::size_t>(worker_count(), kStreamedBatch) : worker_count();
  std::vector<std::string> made(produce ? window : 0);  // before the jobs, which read them
  std::deque<std::future<DeflatedPiece>> jobs;
  std::size_t next_written = 0;
  std::uint32_t crc = 0;
  const auto write_oldest = [&] {
    DeflatedPiece d = jobs.front().get();
    jobs.pop_front();
    const std::size_t k = next_written++;
    crc = static_cast<std::uint32_t>(crc32_combine64(crc, d.crc, static_cast<z_off64_t>(usizes[k])));
    csizes[k] = d.data.size();
    w.csize += d.data.size();
    if (streamed) {
      out.write(d.data);
    } else {
      held += d.data;
    }
  };
  const std::string_view in_memory(static_cast<const char*>(in.data), produce ? 0 : in.bytes);
  for (std::size_t k = 0; k < usizes.size(); ++k) {
    if (jobs.size() == window) write_oldest();
    std::string_view piece = in.npy_head;
    if (k > 0 && produce) {
      // The slot of piece k - window, which has been written.
      std::string& slot = made[(k - 1) % window];
      slot.resize(usizes[k]);
      produce(std::span<char>(slot.data(), slot.size()));
      piece = slot;
    } else if (k > 0) {
      piece = in_memory.substr((k - 1) * kPieceBytes, kPieceBytes);
    }
    const int flush = k + 1 == usizes.size() ? Z_FINISH : Z_FULL_FLUSH;
    jobs.push_back(std::async(std::launch::async,
                              [piece, level = in.level, flush] { return deflate_piece(piece, level, flush); }));
  }
  while (!jobs.empty()) write_oldest();
  w.crc = crc;
  const std::string header =
      local_header(w, big(w.usize) || big(w.csize), indexed ? piece_index_field(usizes, csizes) : std::string());
  if (streamed) {
    out.write_at(w.offset, header);
  } else {
    out.write(header);
    out.write(held);
  }
}

// The stored members' headers again, now with their checksums.
void rewrite_stored_headers(platform::AtomicFileWriter& out, const std::vector<WrittenMember>& written, Zip64Rule big) {
  for (const WrittenMember& w : written) {
    if (w.stored) out.write_at(w.offset, local_header(w, big(w.usize), {}));
  }
}

// The central directory with its end records (ZIP64 ones when needed).
void write_central_directory(platform::AtomicFileWriter& out, const std::vector<WrittenMember>& written,
                             Zip64Rule big) {
  const std::uint64_t cd_offset = out.size();
  LittleEndian cd;
  for (const WrittenMember& p : written) {
    LittleEndian ex;
    if (big(p.usize)) ex.u64(p.usize);
    if (big(p.csize)) ex.u64(p.csize);
    if (big(p.offset)) ex.u64(p.offset);
    const std::string zip64_fields = ex.str();
    cd.u32(kCentralSig);
    cd.u16((3 << 8) | 45);  // made on Unix
    cd.u16(zip64_fields.empty() ? 20 : 45);
    cd.u16(0);
    cd.u16(p.stored ? kMethodStored : kMethodDeflate);
    cd.u16(0);
    cd.u16(kDosDate1980);
    cd.u32(p.crc);
    cd.u32(big(p.csize) ? kMax32 : p.csize);
    cd.u32(big(p.usize) ? kMax32 : p.usize);
    cd.u16(p.name.size());
    cd.u16(zip64_fields.empty() ? 0 : 4 + zip64_fields.size());
    cd.u16(0);  // comment
    cd.u16(0);  // disk
    cd.u16(0);  // internal attributes
    cd.u32(static_cast<std::uint64_t>(0100644) << 16);
    cd.u32(big(p.offset) ? kMax32 : p.offset);
    cd.text(p.name);
    if (!zip64_fields.empty()) {
      cd.u16(kZip64ExtraId);
      cd.u16(zip64_fields.size());
      cd.text(zip64_fields);
    }
  }
  const std::uint64_t cd_size = cd.str().size();
  const std::uint64_t end64_offset = cd_offset + cd_size;
  const bool zip64_end = big(cd_offset) || big(cd_size);
  if (zip64_end) {
    cd.u32(kEnd64Sig);
    cd.u64(44);
    cd.u16((3 << 8) | 45);
    cd.u16(45);
    cd.u32(0);
    cd.u32(0);
    cd.u64(written.size());
    cd.u64(written.size());
    cd.u64(cd_size);
    cd.u64(cd_offset);
    cd.u32(kLocator64Sig);
    cd.u32(0);
    cd.u64(end64_offset);
    cd.u32(1);
  }
  cd.u32(kEndSig);
  cd.u16(0);
  cd.u16(0);
  cd.u16(written.size());
  cd.u16(written.size());
  cd.u32(zip64_end ? kMax32 : cd_size);
  cd.u32(zip64_end ? kMax32 : cd_offset);
  cd.u16(0);
  out.write(cd.str());
}

}  // namespace

void NpzFileWriter::write_atomic(const std::filesystem::path& target) const {
  std::set<std::string> seen;
  for (const Member& m : members_) {
    if (!seen.insert(m.key).second) throw ZipError("NPZ üyesi iki kez eklendi: " + m.key);
  }
  const Zip64Rule big{force_zip64_};

  platform::AtomicFileWriter out(target);
  std::vector<WrittenMember> written(members_.size());
  {
    // The stored members' writes, declared after the file and the members they write, so that
    // they end before those go.
    std::vector<std::future<void>> stored_writes;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      const Member& m = members_[i];
      WrittenMember& w = written[i];
      w.name = member_name(m.key);
      w.offset = out.size();
      // A member made only now: what it holds goes with this iteration.
      const Produced later = m.make ? m.make() : Produced{};
      const std::size_t member_bytes = m.make ? later.size : m.bytes;
      const PieceWriter& produce = m.make ? later.write : m.write;
      if (m.make && !produce && member_bytes > 0) throw ZipError("NPZ üyesi yazılamadı: " + m.key);
      const std::size_t count = m.is_f64 ? member_bytes / sizeof(double) : member_bytes;
      const std::string npy_head = npy_header(m.is_f64 ? "<f8" : "|u1", count);
      w.usize = npy_head.size() + member_bytes;
      if (m.level == 0) {
        write_stored_member(out, w, npy_head, std::string_view(static_cast<const char*>(m.data), m.bytes), big,
                            stored_writes);
      } else {
        write_deflated_member(out, w, DeflatedInput{npy_head, member_bytes, produce, m.data, m.level}, compress_first_,
                              big);
      }
    }
    for (auto& job : stored_writes) job.get();
  }
  rewrite_stored_headers(out, written, big);
  write_central_directory(out, written, big);
  out.commit();
}

// ---- reading ----

struct MappedNpz::Impl {
  int fd = -1;
  const unsigned char* base = nullptr;
  std::size_t size = 0;
  std::map<std::string, Entry> entries;

  ~Impl() {
    if (base) ::munmap(const_cast<unsigned char*>(base), size);
    if (fd >= 0) ::close(fd);
  }

  [[noreturn]] static void damaged() { throw ZipError("NPZ dosyası bozuk"); }

  const Entry& entry(const std::string& key) const {
    const auto it = entries.find(member_name(key));
    if (it == entries.end()) throw ZipError("NPZ üyesi yok: " + member_name(key));
    return it->second;
  }

  struct Raw {
    std::span<const unsigned char> data;
    // (uncompressed, compressed) size of each independently deflated piece, when listed.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
  };

  // The member's bytes as they lie in the file (compressed or not), after its local header.
  Raw raw(const Entry& e) const {
    if (e.flags & 1) throw ZipError("NPZ üyesi şifreli");
    if (e.method != kMethodStored && e.method != kMethodDeflate)
      throw ZipError("NPZ üyesinin sıkıştırma yöntemi desteklenmiyor");
    if (e.method == kMethodStored && e.csize != e.usize) damaged();
    if (e.method == kMethodDeflate && e.usize / kMaxDeflateRatio > e.csize)
      throw ZipError("NPZ üyesinin boyutu inandırıcı değil");
    if (e.local_offset > size || size - e.local_offset < kLocalHeaderBytes) damaged();
    const unsigned char* h = base + e.local_offset;
    if (read_le(h, 4) != kLocalSig) damaged();
    const std::uint64_t name_len = read_le(h + 26, 2);
    const std::uint64_t extra_len = read_le(h + 28, 2);
    const std::uint64_t data = e.local_offset + kLocalHeaderBytes + name_len + extra_len;
    if (data > size || size - data < e.csize) damaged();
    Raw out{{base + data, static_cast<std::size_t>(e.csize)}, {}};
    if (e.method != kMethodDeflate) return out;
    // A piece index is used only when it adds up to exactly the member's sizes.
    const unsigned char* ex = h + kLocalHeaderBytes + name_len;
    const unsigned char* ex_end = ex + extra_len;
    while (ex_end - ex >= 4) {
      const std::uint64_t id = read_le(ex, 2);
      const std::uint64_t len = read_le(ex + 2, 2);
      if (static_cast<std::uint64_t>(ex_end - ex - 4) < len) break;
      if (id == kPieceIndexExtraId && len >= 4 && read_le(ex + 4, 4) * 8 == len - 4) {
        std::uint64_t usum = 0, csum = 0;
        for (std::uint64_t k = 0; k < (len - 4) / 8; ++k) {
          const std::uint64_t u = read_le(ex + 8 + 8 * k, 4);
          const std::uint64_t c = read_le(ex + 12 + 8 * k, 4);
          out.pieces.emplace_back(u, c);
          usum += u;
          csum += c;
        }
        if (usum != e.usize || csum != e.csize || out.pieces.empty()) out.pieces.clear();
        break;
      }
      ex += 4 + len;
    }
    return out;
  }

  // A deflated member whose first listed piece is exactly its NPY header, inflated piece by piece
  // on several threads straight into the array; none when the index does not describe the
  // member that way (the caller then inflates the whole stream). Throws on damaged data.
  template <typename Out>
  std::optional<Out> inflate_pieces(const std::string& key, const Entry& e, const Raw& r,
                                    std::string_view descr) const {
    using T = typename Out::value_type;
    const auto [head_u, head_c] = r.pieces[0];
    if (head_u < 10 || head_u > kNpyMaxHeaderBytes) return std::nullopt;
    std::string head(static_cast<std::size_t>(head_u), '\0');
    {
      Inflater z(r.data.first(static_cast<std::size_t>(head_c)));
      z.read(head.data(), head.size());
    }
    const NpyLayout l = npy_layout(head, e.usize, descr, sizeof(T));
    if (l.data_offset != head.size()) return std::nullopt;
    Out out = platform::big_page_output<Out>(l.count);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const std::size_t n = r.pieces.size() - 1;
    std::vector<std::size_t> uoff(n + 1, 0), coff(n + 1, static_cast<std::size_t>(head_c));
    for (std::size_t k = 0; k < n; ++k) {
      uoff[k + 1] = uoff[k] + static_cast<std::size_t>(r.pieces[k + 1].first);
      coff[k + 1] = coff[k] + static_cast<std::size_t>(r.pieces[k + 1].second);
    }
    std::vector<std::uint32_t> crcs(n);
    run_parallel(n, [&](std::size_t k) {
      Inflater z(r.data.subspan(coff[k], coff[k + 1] - coff[k]));
      z.read(dst + uoff[k], uoff[k + 1] - uoff[k]);
      // Every piece but the last ends on a flush point; the last one ends the stream.
      if (k + 1 == n) z.finish();
      else z.expect_input_used();
      crcs[k] = z.crc();
    });
    uLong crc = zip_crc32(0, reinterpret_cast<const unsigned char*>(head.data()), head.size());
    for (std::size_t k = 0; k < n; ++k)
      crc = crc32_combine64(crc, crcs[k], static_cast<z_off64_t>(uoff[k + 1] - uoff[k]));
    if (static_cast<std::uint32_t>(crc) != e.crc)
      throw ZipError("NPZ üyesinin sağlama toplamı tutmuyor: " + member_name(key));
    return out;
  }

  // The member's data section for an array of `descr`: where it lies (stored members) or its
  // bytes inflated into `Out`. `use_in_place(ptr, count)` returns true when it takes the stored
  // data as it is.
  template <typename Out, typename InPlace>
  Out read_array(const std::string& key, std::string_view descr, InPlace use_in_place) const {
    using T = typename Out::value_type;
    const Entry& e = entry(key);
    const Raw r = raw(e);
    const std::span<const unsigned char> in = r.data;
    if (e.method == kMethodStored) {
      const std::string_view whole(reinterpret_cast<const char*>(in.data()), in.size());
      const NpyLayout l = npy_layout(whole.substr(0, kNpyMaxHeaderBytes), in.size(), descr, sizeof(T));
      if (crc_of(in.data(), in.size()) != e.crc)
        throw ZipError("NPZ üyesinin sağlama toplamı tutmuyor: " + member_name(key));
      const unsigned char* first = in.data() + l.data_offset;
      if (use_in_place(first, l.count)) return Out();
      Out out = platform::big_page_output<Out>(l.count);
      if (l.count) std::memcpy(out.data(), first, l.count * sizeof(T));
      return out;
    }
    if (r.pieces.size() > 1) {
      if (auto out = inflate_pieces<Out>(key, e, r, descr)) return std::move(*out);
    }
    Inflater z(in);
    std::string head(10, '\0');
    z.read(head.data(), head.size());
    const std::size_t hlen = read_le(reinterpret_cast<const unsigned char*>(head.data()) + 8, 2);
    head.resize(10 + hlen);
    z.read(head.data() + 10, hlen);
    const NpyLayout l = npy_layout(head, e.usize, descr, sizeof(T));
    Out out = platform::big_page_output<Out>(l.count);
    if (l.count) z.read(out.data(), l.count * sizeof(T));
    z.finish();
    if (z.crc() != e.crc) throw ZipError("NPZ üyesinin sağlama toplamı tutmuyor: " + member_name(key));
    return out;
  }
};

MappedNpz MappedNpz::open(const std::filesystem::path& p) {
  auto impl = std::make_shared<Impl>();
  impl->fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (impl->fd < 0) throw ZipError("NPZ dosyası açılamadı: " + p.string());
  struct stat st {};
  if (::fstat(impl->fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw ZipError("NPZ dosyası açılamadı: " + p.string());
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < kEndBytes) Impl::damaged();
  void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, impl->fd, 0);
  if (m == MAP_FAILED) throw ZipError("NPZ dosyası açılamadı: " + p.string());
  impl->base = static_cast<const unsigned char*>(m);
  impl->size = size;
  const unsigned char* b = impl->base;

  // The end record is the last 22 bytes unless the archive has a comment (up to 65535 bytes).
  std::optional<std::uint64_t> end;
  const std::uint64_t lowest = size - kEndBytes >= 65535 ? size - kEndBytes - 65535 : 0;
  for (std::uint64_t pos = size - kEndBytes + 1; pos-- > lowest;) {
    if (read_le(b + pos, 4) == kEndSig && pos + kEndBytes + read_le(b + pos + 20, 2) == size) {
      end = pos;
      break;
    }
  }
  if (!end) Impl::damaged();
  std::uint64_t count = read_le(b + *end + 10, 2);
  std::uint64_t cd_size = read_le(b + *end + 12, 4);
  std::uint64_t cd_offset = read_le(b + *end + 16, 4);
  std::uint64_t cd_limit = *end;
  if (count == 0xFFFF || cd_size == kMax32 || cd_offset == kMax32) {
    if (*end < 20 || read_le(b + *end - 20, 4) != kLocator64Sig) Impl::damaged();
    const std::uint64_t end64 = read_le(b + *end - 20 + 8, 8);
    if (end64 > *end - 20 || *end - 20 - end64 < 56 || read_le(b + end64, 4) != kEnd64Sig)
      Impl::damaged();
    count = read_le(b + end64 + 32, 8);
    cd_size = read_le(b + end64 + 40, 8);
    cd_offset = read_le(b + end64 + 48, 8);
    cd_limit = end64;
  }
  if (cd_offset > cd_limit || cd_limit - cd_offset < cd_size) Impl::damaged();
  if (count > cd_size / kCentralHeaderBytes) Impl::damaged();

  std::uint64_t pos = cd_offset;
  const std::uint64_t cd_end = cd_offset + cd_size;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (cd_end - pos < kCentralHeaderBytes || read_le(b + pos, 4) != kCentralSig) Impl::damaged();
    const unsigned char* h = b + pos;
    Entry e;
    e.flags = static_cast<std::uint16_t>(read_le(h + 8, 2));
    e.method = static_cast<std::uint16_t>(read_le(h + 10, 2));
    e.crc = static_cast<std::uint32_t>(read_le(h + 16, 4));
    e.csize = read_le(h + 20, 4);
    e.usize = read_le(h + 24, 4);
    const std::uint64_t name_len = read_le(h + 28, 2);
    const std::uint64_t extra_len = read_le(h + 30, 2);
    const std::uint64_t comment_len = read_le(h + 32, 2);
    e.local_offset = read_le(h + 42, 4);
    const std::uint64_t whole = kCentralHeaderBytes + name_len + extra_len + comment_len;
    if (cd_end - pos < whole) Impl::damaged();
    std::string name(reinterpret_cast<const char*>(h + kCentralHeaderBytes), name_len);
    // ZIP64 sizes and offset, for those fields that hold the all-ones marker, in this order.
    const unsigned char* ex = h + kCentralHeaderBytes + name_len;
    const unsigned char* ex_end = ex + extra_len;
    while (ex_end - ex >= 4) {
      const std::uint64_t id = read_le(ex, 2);
      const std::uint64_t len = read_le(ex + 2, 2);
      if (static_cast<std::uint64_t>(ex_end - ex - 4) < len) Impl::damaged();
      if (id == kZip64ExtraId) {
        const unsigned char* f = ex + 4;
        const unsigned char* f_end = f + len;
        for (std::uint64_t* field : {&e.usize, &e.csize, &e.local_offset}) {
          if (*field != kMax32) continue;
          if (f_end - f < 8) Impl::damaged();
          *field = read_le(f, 8);
          f += 8;
        }
      }
      ex += 4 + len;
    }
    if (!impl->entries.emplace(std::move(name), e).second) Impl::damaged();
    pos += whole;
  }
  return MappedNpz(std::move(impl));
}

bool MappedNpz::contains(const std::string& key) const {
  return impl_->entries.count(member_name(key)) != 0;
}

F64Array MappedNpz::f64(const std::string& key) const {
  F64Array view;
  auto values = impl_->read_array<std::vector<double>>(
      key, "<f8", [&](const unsigned char* first, std::size_t n) {
        if (reinterpret_cast<std::uintptr_t>(first) % alignof(double) != 0) return false;
        view = F64Array(reinterpret_cast<const double*>(first), n, impl_);
        return true;
      });
  return view ? view : F64Array::from_vector(std::move(values));
}

U8Array MappedNpz::u8(const std::string& key) const {
  U8Array view;
  auto values = impl_->read_array<std::vector<std::uint8_t>>(
      key, "|u1", [&](const unsigned char* first, std::size_t n) {
        view = U8Array(first, n, impl_);
        return true;
      });
  return view ? view : U8Array::from_vector(std::move(values));
}

std::string MappedNpz::bytes(const std::string& key) const {
  return impl_->read_array<std::string>(key, "|u1",
                                        [](const unsigned char*, std::size_t) { return false; });
}

}  // namespace velkora::npy
