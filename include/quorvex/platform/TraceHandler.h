#ifndef QUORVEX_PLATFORM_TRACEHANDLER_H
#define QUORVEX_PLATFORM_TRACEHANDLER_H

/* A network trace, for a host that shows its user what was sent, where it
   went and what came back: every exchange of every session, as events in the
   order they happened. The host installs one handler for the process;
   without one nothing is traced and nothing is spent on it. Texts are UTF-8.
   Plain C so that any host can install it.

   Secrets never reach the handler: the values of Authorization,
   Proxy-Authorization, Cookie and Set-Cookie and of key, token, secret,
   login and session headers (with their folded lines), the password of a
   URL or proxy, secret query values, the argument of an FTP PASS command and
   clientPassword attributes read "***" (the full list, and how a host adds
   names: platform/SecretNames.h). Bodies are not traced. */

#include <quorvex/Export.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum QXTraceKind {
  QXTraceRequest = 1,    /* `text`: the request line and header lines sent */
  QXTraceProxy = 2,      /* `text`: the proxy URL chosen, or "" for a direct connection */
  QXTraceConnection = 3, /* `address`, `port`, `reused` */
  QXTraceTls = 4,        /* `tls`: the handshake of a new connection */
  QXTraceResponse = 5,   /* `text`: the status line and header lines received;
                            `status` */
  QXTraceRedirect = 6,   /* `from`, `to`, `status` */
  QXTraceRetry = 7,      /* `attempt` (the one about to start), `waitMilliseconds`,
                            `error` or `status` that caused it */
  QXTraceEnd = 8,        /* `bodyBytes`, `firstByteMicroseconds`, `error` */
  QXTraceFtpCommand = 9, /* `text`: one command line sent */
  QXTraceFtpReply = 10   /* `text`: one reply line received; `status` its code
                            (0 on a continuation line) */
};

typedef struct QXTraceTlsInfo {
  const char* protocol; /* "TLSv1.3" */
  const char* cipher;   /* "TLS_AES_256_GCM_SHA384" */
  const char* subject;  /* one-line distinguished names of the server's certificate */
  const char* issuer;
  const char* validTo; /* "YYYY-MM-DD HH:MM:SS UTC" */
  int acceptedByUser;  /* nonzero when the certificate failed verification
                          and the user accepted it */
} QXTraceTlsInfo;

typedef struct QXTraceEvent {
  int kind;                      /* QXTraceKind */
  uint64_t session;              /* the session's identity, unique in the process */
  uint64_t exchange;             /* the request's (or FTP operation's) identity,
                                    unique in the process; a resend after a prompt
                                    keeps it */
  uint64_t timeMicroseconds;     /* monotonic clock (CLOCK_MONOTONIC), not wall time */
  const char* url;               /* the exchange's URL, without user name or password */
  const char* text;              /* lines end with "\r\n"; "" when the kind has none */
  int status;                    /* HTTP status or FTP reply code, 0 when none */
  const char* from;              /* redirect: the URL left */
  const char* to;                /* redirect: the URL followed */
  const char* address;           /* connection: the peer's IP address (the proxy's
                                    when one is used) */
  unsigned int port;             /* connection: the peer's port */
  int reused;                    /* connection: nonzero for a kept-alive one */
  QXTraceTlsInfo tls;            /* valid for QXTraceTls */
  uint64_t bodyBytes;            /* end: bytes of the response body received */
  int64_t firstByteMicroseconds; /* end: from the start to the first byte of the
                                    answer, -1 when none came */
  unsigned int error;            /* end: 0, or the internet or system code the
                                    exchange failed with (12017 when cancelled) */
  unsigned int attempt;          /* retry */
  unsigned int waitMilliseconds; /* retry */
} QXTraceEvent;

/* Called on the thread that runs the exchange, in the order of events. It
   must return quickly and must not start another exchange. The event and its
   texts are valid only during the call; fields that do not belong to the
   event's kind are 0 or "". */
typedef void (*QXTraceHandlerFunction)(const QXTraceEvent* event, void* userData);

/* Installs the handler (null removes it); `userData` is passed back on every
   call. Affects every exchange that starts after the call. */
QX_EXPORT void QXSetTraceHandler(QXTraceHandlerFunction handler, void* userData);

#ifdef __cplusplus
}
#endif

#endif
