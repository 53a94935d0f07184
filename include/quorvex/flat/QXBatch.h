#ifndef QUORVEX_FLAT_QXBATCH_H
#define QUORVEX_FLAT_QXBATCH_H

/* Many requests at once, for hosts written in C: the flat form of WebBatch
   (quorvex/transport/WebBatch.h). A host adds its items (a URL, a verb,
   header text, and a file or memory target each), runs the batch on its own
   thread, and reads one result per item. The items run over one connection
   with many HTTP/2 streams where the server offers it, otherwise over up to
   a bounded number of connections per host; each keeps the rules of a
   single download (redirects, status 200, the credential prompt once per
   host and realm, a file replaced only by a whole body, and with retries
   switched on a pause for a busy host that holds back no other host).
   Reports go into the error list as for the other flat functions only for
   the calls' own failures (a null handle, memory); an item's failure is in
   its result. Added in 0.3.0. */

#include <quorvex/Export.h>

#include <stdint.h>

#ifdef __cplusplus
class CInternetSession;
extern "C" {
#else
#include <stdbool.h>
typedef struct CInternetSession CInternetSession;
#endif

typedef struct QXBatch QXBatch;

typedef struct QXBatchResult {
  int succeeded;       /* 1: the answer was 200 and its body is in the target */
  uint32_t httpStatus; /* the final answer's status; 0 when none came */
  uint32_t systemCode; /* the internet or file error code; 0 when none */
  uint64_t bytes;      /* body bytes written to the target */
} QXBatchResult;

/* A batch over `session` (which must outlive it) or, when null, over a
   session of its own with the system's proxy settings. Null on failure. */
QX_EXPORT QXBatch* QXCreateBatch(CInternetSession* session);
/* Releases the batch and the bodies it kept; null is ignored. */
QX_EXPORT void QXCloseBatch(QXBatch* batch);

/* Adds a request for `url` with `verb` (null or empty: GET) and `headers`
   (CR LF separated lines; null or empty: none). The body goes to the file
   `file` or, when `file` is null or empty, to memory (QXGetBatchBody).
   Returns the item's index from 0, or -1 when the batch is null, the URL is
   missing or the verb is not one token. */
QX_EXPORT int64_t QXAddBatchItem(QXBatch* batch, const char* url, const char* verb,
                                 const char* headers, const char* file);
/* Connections per host for servers that do not multiplex; 0 (the default)
   takes the registry value "BatchMaxPerHost", else 6. */
QX_EXPORT bool QXSetBatchMaxPerHost(QXBatch* batch, uint32_t count);

/* Runs the items not yet run; true when every one of them succeeded. Progress
   goes to the process's progress handler: each item's body
   (QXProgressReceiving) and the batch (QXProgressBatch, counting items). A
   cancel from the handler stops the whole batch; its items fail with 12017
   and leave their files as they were. */
QX_EXPORT bool QXRunBatch(QXBatch* batch);

/* The result of item `index`; false for a null batch or result, or an index
   out of range. */
QX_EXPORT bool QXGetBatchResult(QXBatch* batch, uint32_t index, QXBatchResult* result);
/* The report text of item `index` (UTF-8), cut to `size` bytes and
   terminated; "" for an item that succeeded. Returns the bytes the whole
   text needs with its terminator, 0 for a null batch or an index out of
   range. */
QX_EXPORT uint32_t QXGetBatchReport(QXBatch* batch, uint32_t index, char* buffer, uint32_t size);
/* The body of memory item `index`, valid until the batch is closed, with
   its length in *length (which may be null); null for a file item or an
   index out of range. The body is bytes, not terminated. */
QX_EXPORT const char* QXGetBatchBody(QXBatch* batch, uint32_t index, uint64_t* length);

#ifdef __cplusplus
}
#endif

#endif
