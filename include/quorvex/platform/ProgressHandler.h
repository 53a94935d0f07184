#ifndef QUORVEX_PLATFORM_PROGRESSHANDLER_H
#define QUORVEX_PLATFORM_PROGRESSHANDLER_H

/* Progress of the transport's transfers, for a host that shows it: the
   request body going out (a POST) and the response body coming in. The host
   installs one handler for the process; without one, nothing is reported.
   Plain C so that any host can install it. */

#include <quorvex/Export.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum QXProgressDirection {
  QXProgressSending = 1,   /* the request body, read from the caller's file */
  QXProgressReceiving = 2, /* the response body, written to the caller's file */
  QXProgressWaiting = 3    /* a pause before a busy server is asked again */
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
  const char* url;    /* UTF-8 URL of the exchange, without its password */
} QXProgress;

/* Called from the transfer loop, on the thread that runs the exchange: once
   with bytesDone 0 when a body starts, then after every block. The last call
   of a body that arrived whole has bytesDone equal to bytesTotal (when known).
   It must return quickly and must not start another exchange. The struct is
   valid only during the call. */
typedef void (*QXProgressHandlerFunction)(const QXProgress* progress, void* userData);

/* Installs the handler (null removes it); `userData` is passed back on every
   call. Affects every exchange of the process from its next block on. */
QX_EXPORT void QXSetProgressHandler(QXProgressHandlerFunction handler, void* userData);

#ifdef __cplusplus
}
#endif

#endif
