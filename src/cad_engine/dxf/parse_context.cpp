#include "cad_engine/dxf/parse_context.h"

#include <charconv>

namespace velkora::dxf {

namespace {

std::string value_shown(const Tag& t) {
  std::string out;
  for (char c : t.value.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  return out;
}

std::string code_text(int code) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, code);
  return std::string(buf, r.ptr);
}

}  // namespace

ParseContext::ParseContext(std::string_view data, bool recover)
    : log(recover), tags(data, log), decoder(TextDecoder::for_file("AC1009", "ANSI_1252")) {
  // Growing the entity list of a large file by doubling would briefly hold two copies of it.
  // An entity takes at least about a hundred bytes of text, so this capacity is rarely
  // exceeded; the part never filled is never touched and costs no memory.
  if (data.size() > (std::size_t{4} << 20)) section_entities.reserve(data.size() / 96);
}

double ParseContext::bad_number(const Tag& t) {
  log.error("number \"" + value_shown(t) + "\" for group code " + code_text(t.code), t.line);
  return 0.0;
}

std::int64_t ParseContext::int64(const Tag& t) {
  if (auto v = t.to_int()) return *v;
  log.error("integer \"" + value_shown(t) + "\" for group code " + code_text(t.code), t.line);
  return 0;
}

int ParseContext::int32(const Tag& t) {
  const std::int64_t v = int64(t);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

std::uint64_t parse_handle(std::string_view h) {
  h = trim_view(h);
  if (h.empty() || h.size() > 16) return 0;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(h.data(), h.data() + h.size(), v, 16);
  if (ec != std::errc() || p != h.data() + h.size()) return 0;
  return v;
}

std::string handle_text(std::uint64_t v) {
  char buf[20];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string out(buf, r.ptr);
  for (char& c : out) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool ParseContext::note_handle(std::string_view h) {
  const std::uint64_t v = parse_handle(h);
  if (v == 0) return true;
  if (v > max_handle) max_handle = v;
  if (!log.recovering()) return true;
  return seen_.insert(v).second;
}

std::string ParseContext::entity_handle(std::string_view stored, std::string_view type, std::size_t line) {
  std::string_view h = trim_view(stored);
  if (!h.empty() && parse_handle(h) != 0) {
    if (note_handle(h)) return std::string(h);
    log.fix("duplicate handle " + std::string(h) + " of " + std::string(type) + " re-assigned (line " +
            code_text(static_cast<int>(line)) + ")");
  }
  std::string mark(1, kPendingHandleMark);
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, pending_count++);
  mark.append(buf, r.ptr);
  return mark;
}

TagSpan ParseContext::collect_record() {
  // Tags are read straight into the reused buffer: no copy per tag.
  std::size_t n = 0;
  for (;;) {
    if (n == buf_.size()) buf_.resize(n == 0 ? 64 : n * 2);
    Tag& t = buf_[n];
    if (!tags.next(t)) break;
    if (t.code == 0) {
      tags.push_back(t);
      break;
    }
    ++n;
  }
  return TagSpan(buf_.data(), n);
}

}  // namespace velkora::dxf
