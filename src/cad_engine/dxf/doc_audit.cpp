/*
 * Routes each problem by the recover flag: error() either throws at once or stores the message
 * with its line, while fix() stores in both modes; each list stops growing at kMaxMessages.
 */
#include "cad_engine/dxf/doc_audit.h"

#include <charconv>

#include "cad_engine/dxf/dxf_errors.h"

namespace velkora::dxf {

void AuditLog::error(const std::string& what, std::size_t line) {
  if (!recover_) throw invalid_dxf(what, line);
  if (errors_.size() >= kMaxMessages) {
    ++dropped_;
    return;
  }
  std::string text = what;
  if (line > 0) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, line);
    text += " (line " + std::string(buf, r.ptr) + ")";
  }
  errors_.push_back(std::move(text));
}

void AuditLog::fix(const std::string& what) {
  if (fixes_.size() >= kMaxMessages) return;
  fixes_.push_back(what);
}

}  // namespace velkora::dxf
