// The flat form of WebBatch.

#include <quorvex/flat/QXBatch.h>
#include <quorvex/transport/WebBatch.h>

#include "flat/FlatGuard.h"
#include "flat/FlatText.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>

// The deleter calls Release, so deleting a QXBatch in QXCloseBatch releases its WebBatch as well.
struct QXBatch {
  struct Release {
    void operator()(WebBatch* batch) const noexcept { batch->Release(); }
  };
  std::unique_ptr<WebBatch, Release> batch;
};

using qx::flat::Guarded;
using qx::flat::OptionalWide;
using qx::flat::OrNull;
using qx::flat::Require;

extern "C" {

QXBatch* QXCreateBatch(CInternetSession* session) {
  return Guarded<QXBatch*>(nullptr, [&] {
    auto owned = std::make_unique<QXBatch>();
    owned->batch.reset(WebBatch::Create(session));
    // A null from WebBatch::Create is filed as out of memory, and the caller gets a null handle.
    if (!owned->batch) throw std::bad_alloc();
    return owned.release();
  });
}

void QXCloseBatch(QXBatch* batch) {
  delete batch;
}

int64_t QXAddBatchItem(QXBatch* batch, const char* url, const char* verb, const char* headers,
                       const char* file) {
  return Guarded<int64_t>(-1, [&] {
    WebBatch& items = *Require(batch).batch;
    const auto wideUrl = OptionalWide(url);
    const auto wideVerb = OptionalWide(verb);
    const auto wideHeaders = OptionalWide(headers);
    const auto wideFile = OptionalWide(file);
    // Only the URL is required. An empty optional text is passed on as null, just like a missing
    // one.
    if (!wideUrl) qx::flat::ThrowInvalidArgument();
    const std::size_t index =
        items.Add(wideUrl->c_str(), OrNull(wideFile), OrNull(wideHeaders), OrNull(wideVerb));
    // Add reports a refusal as SIZE_MAX. It is filed as an invalid argument, and the caller
    // receives -1.
    if (index == SIZE_MAX) qx::flat::ThrowInvalidArgument();
    return static_cast<int64_t>(index);
  });
}

bool QXSetBatchMaxPerHost(QXBatch* batch, uint32_t count) {
  return Guarded(false, [&] {
    Require(batch).batch->SetMaxPerHost(count);
    return true;
  });
}

bool QXRunBatch(QXBatch* batch) {
  return Guarded(false, [&] { return Require(batch).batch->Run(); });
}

bool QXGetBatchResult(QXBatch* batch, uint32_t index, QXBatchResult* result) {
  return Guarded(false, [&] {
    const WebBatchResult* item = Require(batch).batch->GetResult(index);
    // A null `result` is only checked after the lookup, and both cases are filed as an invalid
    // argument.
    if (!item || !result) qx::flat::ThrowInvalidArgument();
    result->succeeded = item->succeeded ? 1 : 0;
    result->httpStatus = item->httpStatus;
    result->systemCode = item->systemCode;
    result->bytes = item->bytes;
    return true;
  });
}

uint32_t QXGetBatchReport(QXBatch* batch, uint32_t index, char* buffer, uint32_t size) {
  return Guarded<uint32_t>(0, [&] {
    const WebBatchResult* item = Require(batch).batch->GetResult(index);
    if (!item) qx::flat::ThrowInvalidArgument();
    const std::string text = qx::platform::ToUtf8(item->report);
    if (buffer && size > 0) {
      // Cut at a character's start, so that the buffer holds whole UTF-8.
      std::size_t cut = std::min<std::size_t>(text.size(), size - 1);
      // Steps back over continuation bytes. Example: the text "abé" is 61 62 C3 A9 and size is 4,
      // so cut starts at 3; text[3] is A9, a continuation byte, so cut becomes 2 and the buffer
      // holds "ab".
      while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
      std::memcpy(buffer, text.data(), cut);
      buffer[cut] = '\0';
    }
    // Always returns the full size needed, terminator included. A value above `size` tells the
    // caller that the text was cut and how large a buffer to retry with.
    return static_cast<uint32_t>(text.size() + 1);
  });
}

const char* QXGetBatchBody(QXBatch* batch, uint32_t index, uint64_t* length) {
  // Set before Guarded, so that a failure, including a null batch, leaves the length at 0.
  if (length) *length = 0;
  return Guarded<const char*>(nullptr, [&]() -> const char* {
    std::size_t size = 0;
    const char* body = Require(batch).batch->GetBody(index, &size);
    if (length) *length = size;
    return body;
  });
}

} // extern "C"
