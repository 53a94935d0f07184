// The exported functions over the response cache of the host's settings.

#include "transport/ResponseCache.h"

#include <quorvex/transport/ResponseCache.h>

#include <algorithm>
#include <cstring>

using qx::transport::ResponseCache;

extern "C" size_t QXGetResponseCacheFolder(char* buffer, size_t size) {
  try {
    // The buffer holds an empty string before anything can fail, so a caller that gets 0 back
    // never reads old text.
    if (buffer && size > 0) buffer[0] = '\0';
    const auto cache = ResponseCache::FromSettings();
    if (!cache) return 0;
    const std::string& folder = cache->Folder();
    if (buffer && size > 0) {
      // The copy is cut to leave room for the terminator: a 10-character folder and a size of 4
      // give 3 characters and a '\0'.
      const std::size_t count = std::min(folder.size(), size - 1);
      std::memcpy(buffer, folder.data(), count);
      buffer[count] = '\0';
    }
    // The full size with its terminator is returned even when the copy was cut or no buffer was
    // given, so a caller can ask first with a null buffer; 0 means the cache is off or unusable.
    return folder.size() + 1;
  } catch (...) {
    return 0;
  }
}

extern "C" int QXListResponseCache(QXCachedResponseFunction callback, void* userData) {
  try {
    const auto cache = ResponseCache::FromSettings();
    if (!cache) return -1;
    const auto entries = cache->List();
    for (const auto& entry : entries) {
      // Without a callback nothing is shown, but the count of entries is still returned.
      if (!callback) break;
      const QXCachedResponse shown{entry.url.c_str(), entry.user.c_str(), entry.bodyLength,
                                   static_cast<int64_t>(entry.lastUsed)};
      try {
        callback(&shown, userData);
      } catch (...) {
        // The host's display problem ends nothing here.
      }
    }
    return static_cast<int>(std::min<std::size_t>(entries.size(), INT32_MAX));
  } catch (...) {
    return -1;
  }
}

extern "C" int QXClearResponseCache(void) {
  try {
    const auto cache = ResponseCache::FromSettings();
    // -1 when the cache is off or its folder cannot serve; otherwise the count of entries removed.
    return cache ? cache->Clear() : -1;
  } catch (...) {
    return -1;
  }
}
