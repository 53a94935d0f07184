#ifndef QUORVEX_PLATFORM_PROMPTHANDLER_H
#define QUORVEX_PLATFORM_PROMPTHANDLER_H

/* The host's answer to the questions that the internet layer must ask a
   person: credentials for a server or proxy that answered 401 or 407,
   whether to trust a server certificate that failed verification, and which
   client certificate to show a server that asks for one. The host
   installs one handler; without one, every question is answered as a user
   who cancels. Texts are UTF-8. Plain C so that any host can install it. */

#include <quorvex/Export.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum QXPromptKind {
  QXPromptCredentials = 1, /* fill `credentials.userName` and `credentials.password` */
  QXPromptCertificate = 2, /* decide on `certificate` */
  /* Pick a client certificate (the answer to 12044): the question is in
     QXGetClientCertificatePrompt(prompt). A handler that does not know this
     kind should cancel; one that accepts without filling it in cancels. */
  QXPromptClientCertificate = 3
};

enum QXPromptAnswer {
  QXPromptCancel = 0, /* the user dismissed the question */
  QXPromptAccept = 1  /* credentials given / certificate trusted for the session */
};

/* Bits of QXCertificatePrompt.problems. */
enum QXCertificateProblem {
  QXCertUnknownIssuer = 0x1, /* untrusted or self-signed chain (12045) */
  QXCertDateInvalid = 0x2,   /* expired or not yet valid (12037) */
  QXCertNameMismatch = 0x4,  /* the name does not match the server (12038) */
  QXCertOtherProblem = 0x8   /* any other verification failure */
};

typedef struct QXCredentialPrompt {
  const char* server;  /* host name of the server or proxy that asks */
  unsigned short port; /* its port */
  int isProxy;         /* nonzero for a proxy (407) */
  const char* scheme;  /* "Basic", "Digest", "NTLM" or "Negotiate" */
  const char* realm;   /* the challenge's realm, "" when it names none */
  char* userName;      /* out: the handler writes a terminated text here */
  size_t userNameSize; /* bytes available in userName, terminator included */
  char* password;      /* out: the handler writes a terminated text here */
  size_t passwordSize; /* bytes available in password, terminator included */
  /* The fields below came later; a handler that does not know them still
     works. */
  int isEncrypted;      /* nonzero when the link that carries the answer to
                           `server` is TLS (https, or a proxy reached over
                           TLS); zero when the answer would travel in clear
                           text over plain HTTP */
  unsigned int attempt; /* 1 for the first question of this exchange (one
                           request and its resends); 2, 3, ... when the
                           answer to the previous question was refused. The
                           questions go on as long as the handler answers
                           QXPromptAccept: a handler that answers without a
                           person (a stored password) should cancel once
                           `attempt` is above 1 */
} QXCredentialPrompt;

typedef struct QXCertificatePrompt {
  const char* server;    /* host that presented the certificate: the one the
                            request named, or a redirect's target */
  unsigned short port;   /* its port */
  unsigned int error;    /* the internet code: 12045, 12037 or 12038 */
  unsigned int problems; /* every problem found, QXCertificateProblem bits */
  const char* subject;   /* one-line distinguished names */
  const char* issuer;
  const char* validFrom; /* "YYYY-MM-DD HH:MM:SS UTC" */
  const char* validTo;
  const char* sha256Fingerprint; /* 64 upper-case hex digits in pairs joined by ':' */
} QXCertificatePrompt;

typedef struct QXPrompt {
  int kind;                        /* QXPromptKind */
  QXCredentialPrompt credentials;  /* valid when kind is QXPromptCredentials */
  QXCertificatePrompt certificate; /* valid when kind is QXPromptCertificate */
} QXPrompt;

/* The question of a QXPromptClientCertificate prompt. The handler names a
   PKCS#12 file (.p12, .pfx), or a PEM certificate with its key in the same
   file or in keyFile, and the passphrase that opens them ("" when they are
   not encrypted). The choice holds for that server's host and port for the
   rest of the process; the passphrase is used once to open the files, then
   wiped, and never kept or traced. */
typedef struct QXClientCertificatePrompt {
  const char* server;         /* host that asked for a client certificate */
  unsigned short port;        /* its port */
  char* certificateFile;      /* in: the file the host set for this server, or
                                 ""; out: the file chosen, terminated */
  size_t certificateFileSize; /* bytes available, terminator included */
  char* keyFile;              /* out: a PEM key file, or "" when the key is in
                                 certificateFile */
  size_t keyFileSize;
  char* passphrase; /* out: the passphrase, or "" */
  size_t passphraseSize;
} QXClientCertificatePrompt;

/* The client certificate question of a prompt that the handler received
   with kind QXPromptClientCertificate; null for any other prompt or a null
   one. Valid during the handler's call. */
QX_EXPORT QXClientCertificatePrompt* QXGetClientCertificatePrompt(QXPrompt* prompt);

/* Returns QXPromptAccept or QXPromptCancel. Called on the thread that sends
   the request, which waits for the answer. */
typedef int (*QXPromptHandlerFunction)(QXPrompt* prompt, void* userData);

/* Installs the handler (null removes it); `userData` is passed back on every
   call. Affects every session of the process from the next question on. */
QX_EXPORT void QXSetPromptHandler(QXPromptHandlerFunction handler, void* userData);

#ifdef __cplusplus
}
#endif

#endif
