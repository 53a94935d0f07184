#ifndef QUORVEX_PLATFORM_PROGRESSHANDLER_H
#define QUORVEX_PLATFORM_PROGRESSHANDLER_H

/* Progress of the transfers, for a host that shows it and lets its user stop
   them: the body of an HTTP request going out (a POST) and that of the
   response coming in, whether the transport or the flat interface runs the
   request, and the files and listings of FTP. The host installs one handler
   for the process, one that only reports (QXSetProgressHandler) or one that
   may also cancel (QXSetProgressCancelHandler); without one, nothing is
   reported. Plain C so that any host can install it. */

#include <quorvex/Export.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum QXProgressDirection {
  QXProgressSending = 1,   /* the request and its body; an FTP upload */
  QXProgressReceiving = 2, /* the response body; an FTP download or listing */
  QXProgressWaiting = 3,   /* a pause before a busy server is asked again */
  QXProgressBatch = 4      /* a batch (WebBatch, QXRunBatch): bytesDone counts the
                              items finished, bytesTotal the items; url is "".
                              Added in 0.3.0 */
};

/* A body that arrives compressed and is decoded for the caller (sessions
   with INTERNET_OPTION_HTTP_DECODING) counts the bytes as they arrive on the
   wire, against the length the server announced for the compressed body; the
   file written then holds more bytes than bytesDone. While waiting,
   bytesDone and bytesTotal count milliseconds of the pause. */
typedef struct QXProgress {
  int direction;      /* QXProgressDirection */
  uint64_t bytesDone; /* bytes of the body moved so far (milliseconds waited) */
  int64_t bytesTotal; /* the body's length, or -1 when the server gave none
                         (the pause's length) */
  const char* url;    /* UTF-8 URL of the exchange, without user name or password;
                         secret query values masked (platform/SecretNames.h) */
} QXProgress;

/* Both kinds of handler are called from the transfer loop, on the thread
   that runs the exchange: once with bytesDone 0 when a body starts, then
   after every block. The last call of a body that arrived whole has
   bytesDone equal to bytesTotal (when known). While the exchange waits on
   the network (connecting, sending, waiting for the answer or for the next
   byte) the last report is repeated at least every 100 ms, so a request
   without a body is reported as sending 0 of 0 bytes once it has waited that
   long. A handler must return quickly and must not start another exchange.
   The struct is valid only during the call.

   The process has one handler slot: installing a handler of either kind
   replaces the one installed before, of either kind, and null through either
   call empties it. `userData` is passed back on every call and stays the
   host's: keep it valid while the handler is installed. A call already
   under way on another thread finishes with the handler and userData it
   started with, so free what userData points to only once no other thread
   is transferring. */

/* Reports only: the exchange goes on whatever the handler does. */
typedef void (*QXProgressHandlerFunction)(const QXProgress* progress, void* userData);

/* Installs a reporting handler (null removes the installed handler, of
   either kind). Affects every exchange of the process from its next block
   on. */
QX_EXPORT void QXSetProgressHandler(QXProgressHandlerFunction handler, void* userData);

/* Reports and may cancel. Returns 0 to go on. Any other value cancels the
   exchange at once: the call that runs it fails with
   ERROR_INTERNET_OPERATION_CANCELLED (12017), the connection is closed, and
   the transport removes the files it made for it (its status is
   RequestCanceled). A handler that has cancelled is not called again for
   that exchange. */
typedef int (*QXProgressCancelHandlerFunction)(const QXProgress* progress, void* userData);

/* Installs a handler that may cancel (null removes the installed handler, of
   either kind). Affects every exchange of the process from its next block
   on. Added in 0.2.0. */
QX_EXPORT void QXSetProgressCancelHandler(QXProgressCancelHandlerFunction handler, void* userData);

#ifdef __cplusplus
}
#endif

#endif
