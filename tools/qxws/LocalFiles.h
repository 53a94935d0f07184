#pragma once

// The tool's own files (outputs, request bodies, lists, password files),
// checked before anything is sent, so that a local failure is told in the
// tool's words and never blamed on a server.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace qxws {

// A local file that cannot be used: main prints "qxws: " and the text and
// exits with 1.
struct LocalFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws "cannot write PATH: reason" unless PATH can be written: an existing
// file is opened for writing and left unchanged, a new one is created and
// removed again.
void CheckWritable(const std::string& path);

// Throws "cannot read PATH: reason" unless PATH is a file that can be read.
void CheckReadable(const std::string& path);

// The bytes of a regular file, when it can be asked.
std::optional<std::uint64_t> FileSize(const std::string& path);

} // namespace qxws
