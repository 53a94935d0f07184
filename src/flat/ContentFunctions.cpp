// Response bodies through the flat interface: into memory as text, into a
// file byte for byte; the content type and the request's URL.

#include <quorvex/flat/QXFlat.h>
#include <quorvex/platform/File.h>
#include <quorvex/platform/Internet.h>

#include "flat/FlatGuard.h"
#include "flat/FlatText.h"
#include "platform/TransferFiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

// A body read into memory. Built from zero-free pieces, so the text holds no
// zero byte and its length is that of the terminated string.
struct QXContent {
  std::string text;
};

using qx::flat::Guarded;
using qx::flat::Require;
using qx::flat::Wide;

namespace {

constexpr UINT kBlockSize = 2048;
constexpr UINT kCreateForWriting = CFile::modeCreate | CFile::modeWrite;

} // namespace

extern "C" {

QXContent* QXGetContent(CHttpFile* request) {
  return Guarded<QXContent*>(nullptr, [&] {
    CHttpFile& file = Require(request);
    auto content = std::make_unique<QXContent>();
    std::array<char, kBlockSize> block;
    // Each block counts up to its first zero byte; the next block is taken
    // again. Read fills whole blocks, so where a block ends does not depend
    // on how the body travelled.
    while (const UINT n = file.Read(block.data(), kBlockSize)) {
      const char* end = std::find(block.data(), block.data() + n, '\0');
      content->text.append(block.data(), static_cast<std::size_t>(end - block.data()));
    }
    return content.release();
  });
}

const char* QXGetContentString(QXContent* content) {
  return Guarded<const char*>(nullptr, [&] { return Require(content).text.c_str(); });
}

uint32_t QXGetContentLen(QXContent* content) {
  return Guarded<uint32_t>(0, [&] {
    const std::size_t length = Require(content).text.size();
    return static_cast<uint32_t>(
        std::min<std::size_t>(length, std::numeric_limits<uint32_t>::max()));
  });
}

bool QXGetContentBuffer(QXContent* content, char* buffer, unsigned int size) {
  return Guarded(false, [&] {
    const std::string& text = Require(content).text;
    if (size == 0) return true;
    if (!buffer) qx::flat::ThrowInvalidArgument();
    const std::size_t copied = std::min<std::size_t>(text.size(), size);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): bytes; a full buffer has no terminator
    std::memcpy(buffer, text.data(), copied);
    std::memset(buffer + copied, 0, size - copied);
    return true;
  });
}

bool QXSaveContent(QXContent* content, const char* path) {
  return Guarded(false, [&] {
    const std::string& text = Require(content).text;
    CFile file(Wide(path).c_str(), kCreateForWriting);
    for (std::size_t done = 0; done < text.size();) {
      const UINT piece = static_cast<UINT>(
          std::min<std::size_t>(text.size() - done, std::numeric_limits<UINT>::max()));
      file.Write(text.data() + done, piece);
      done += piece;
    }
    file.Close();
    return true;
  });
}

void QXCloseContent(QXContent* content) {
  delete content;
}

bool QXGetContentToFile(CHttpFile* request, const char* path) {
  return Guarded(false, [&] {
    CHttpFile& source = Require(request);
    qx::platform::WriteBehindFile file(Wide(path).c_str(), kCreateForWriting);
    std::array<char, kBlockSize> block;
    while (const UINT n = source.Read(block.data(), kBlockSize))
      file.Write(block.data(), n);
    file.Close();
    return true;
  });
}

bool QXGetContentType(CHttpFile* request, void* buffer, uint32_t* bufferLength) {
  return QXQueryInfo(request, HTTP_QUERY_CONTENT_TYPE, buffer, bufferLength);
}

bool QXGetFileURL(CHttpFile* request, char* buffer, unsigned int size) {
  return Guarded(false, [&] {
    CHttpFile& file = Require(request);
    if (!buffer || size == 0) qx::flat::ThrowInvalidArgument();
    const std::wstring url = file.GetFileURL();
    Tovek::WStringToExistingString(buffer, size, url.c_str());
    return true;
  });
}

} // extern "C"
