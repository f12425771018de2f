#pragma once
// Error kinds of the DXF reader. The load worker retries I/O and structure failures with the
// recovering read and shows the text to the user through a classifier that looks for words in
// it, so each text carries them: "No such file or directory", "Permission denied",
// "invalid DXF ..." (with the line number), "decode error", "out of memory".
#include <stdexcept>
#include <string>

namespace velkora::dxf {

// Base of every error the reader raises itself.
class DxfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file cannot be opened or read (missing, denied, unreadable).
class IoError : public DxfError {
 public:
  using DxfError::DxfError;
};

// The data is not a DXF file or its structure is broken beyond what the read accepts.
class StructureError : public DxfError {
 public:
  using DxfError::DxfError;
};

// Text that cannot be decoded (not raised for bad bytes, which become U+FFFD).
class DecodeError : public DxfError {
 public:
  using DxfError::DxfError;
};

// Memory ran out while reading.
class OutOfMemoryError : public DxfError {
 public:
  using DxfError::DxfError;
};

// "invalid DXF <what> (line N)"; line 0 leaves the line out.
StructureError invalid_dxf(const std::string& what, std::size_t line);

}  // namespace velkora::dxf
