#pragma once
// Turns the text of a failed drawing load into the title and body of the message box the user
// sees. The load thread hands over only a text, so the kind of failure is recognised by the words
// the reader and the operating system put into it.
#include <optional>
#include <string>
#include <string_view>

namespace velkora {

// The six kinds of load failure, each with its own advice to the user.
enum class DxfLoadErrorKind { NotFound, Permission, Structure, Memory, Encoding, Unknown };

// The kind's identifier: "not_found", "permission", "structure", "memory", "encoding", "unknown".
std::string_view dxf_error_kind_id(DxfLoadErrorKind kind);

// The kind of a failure text, by the first group of words (case-blind, as substrings) that occurs
// in it; an empty text and a text with none of the words are Unknown. Never fails.
DxfLoadErrorKind classify_dxf_error(std::string_view message);
// The same as its identifier text.
std::string classify_dxf_error_message(std::string_view message);

struct DxfLoadErrorText {
  std::string title;
  std::string body;
};

// Title and body for a critical message box. An Unknown failure with a text shows the first 300
// characters of it as technical detail; a non-empty `file_path` adds a "Dosya: " line at the end.
// Never fails.
DxfLoadErrorText humanize_dxf_load_error(std::string_view message,
                                         const std::optional<std::string>& file_path = std::nullopt);

}  // namespace velkora
