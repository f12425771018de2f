#pragma once
// What a read met on the way: in strict mode a problem ends the read with a StructureError; in
// recovering mode it is written down and the read goes on.
#include <cstddef>
#include <string>
#include <vector>

namespace velkora::dxf {

class AuditLog {
 public:
  explicit AuditLog(bool recover) : recover_(recover) {}

  bool recovering() const { return recover_; }
  // A problem the read could not repair. Strict mode: throws "invalid DXF <what> (line N)".
  void error(const std::string& what, std::size_t line);
  // A problem the read repaired (kept apart from the errors).
  void fix(const std::string& what);

  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& fixes() const { return fixes_; }
  std::vector<std::string> take_errors() { return std::move(errors_); }
  std::vector<std::string> take_fixes() { return std::move(fixes_); }

 private:
  // Damaged files can hold a problem on every line; the list stays bounded.
  static constexpr std::size_t kMaxMessages = 1000;
  bool recover_ = false;
  std::vector<std::string> errors_;
  std::vector<std::string> fixes_;
  std::size_t dropped_ = 0;
};

}  // namespace velkora::dxf
