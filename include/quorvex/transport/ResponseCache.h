#ifndef QUORVEX_TRANSPORT_RESPONSECACHE_H
#define QUORVEX_TRANSPORT_RESPONSECACHE_H

/* The transport's response cache, for a host that shows or empties it. The
   cache keeps answers of WebCommunicate::GetDocument that carry an ETag or a
   Last-Modified date, one owner-only file each, in the folder of the host
   setting "ResponseCache" (default: $XDG_CACHE_HOME, else ~/.cache, under
   "quorvex-webserviceutil"; empty turns the cache off). Every kept answer is
   asked about again before it is used. Plain C so that any host can call it. */

#include <quorvex/Export.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QXCachedResponse {
  const char* url;  /* UTF-8 URL of the GET, without user information */
  const char* user; /* UTF-8 user name it was fetched as; "" when anonymous */
  uint64_t bytes;   /* length of the kept body */
  int64_t lastUsed; /* when it was last stored or served, seconds since 1970 */
} QXCachedResponse;

/* Called once per kept answer, most recently used first; the struct and its
   texts are valid only during the call. */
typedef void (*QXCachedResponseFunction)(const QXCachedResponse* entry, void* userData);

/* The cache's folder as UTF-8 into `buffer` (terminated, cut to `size`);
   returns the size the whole text needs with its terminator, or 0 when the
   cache is off or its folder cannot be used (then `buffer` holds ""). A null
   `buffer` or a `size` of 0 asks for the size only. */
QX_EXPORT size_t QXGetResponseCacheFolder(char* buffer, size_t size);

/* Hands every kept answer to `callback` (which may be null to count them);
   returns their number, or -1 when the cache is off or unusable. */
QX_EXPORT int QXListResponseCache(QXCachedResponseFunction callback, void* userData);

/* Removes every kept answer; returns how many, or -1 when the cache is off or
   unusable. */
QX_EXPORT int QXClearResponseCache(void);

#ifdef __cplusplus
}
#endif

#endif
