#ifndef QUORVEX_LOGINS_SERVERLOGINS_H
#define QUORVEX_LOGINS_SERVERLOGINS_H
/* Requests made for a server entry. A host that gives a channel the record of
   the server it talks to has every request of that channel carry the
   entry's login:
     - no token URL, no kind: the user ID and password as the connection's
       credentials, answering the server's first challenge;
     - "oauth2-client": an OAuth2 token by the client credentials grant (the
       user ID is the client id, the password the client secret, sent with
       HTTP Basic), sent as "Authorization: Bearer";
     - "oauth2-password": an OAuth2 token by the password grant (with the
       client id, where the entry names one), sent the same way;
     - "form" (an entry with a token URL and no kind): a token from the GIS
       token-service form, sent as the "token" query value;
     - "key-header", "key-query": the password is a key, sent in the header
       or query value that the user ID names.
   Tokens live in memory only, one per token URL and user in the process,
   renewed at 90% of their life and once when the server says a token is no
   longer good (the request is then sent once more). They go only to the
   entry's own scheme, host and port, never along a redirect to another
   host, and never into traces, progress URLs or reports. The token service
   is reached over HTTPS; plain HTTP only on a loopback address or when the
   host sets "TokenServiceAllowHttp" to 1 (registry or
   QXSetHostDefaultNumber). A channel whose record was never given behaves
   exactly as before. Added in 0.3.0. */
#include <quorvex/Export.h>
#include <stddef.h>
#include <wchar.h>
#ifdef __cplusplus
class WebCommunicate;
class WebServerInfo;
extern "C" {
#else
typedef struct WebCommunicate WebCommunicate;
typedef struct WebServerInfo WebServerInfo;
#endif

/* Gives `channel` the login of `server` (copied: the record may be released
   afterwards); a null `server` takes the login away. Returns 1; 0 for a null
   channel, a kind this library does not know, a token kind without a token
   URL, a key kind whose user ID is not a header or query name, or a text
   holding CR, LF or NUL. A record whose server URL is not the channel's
   scheme, host and port is accepted, and its login is never sent. The
   entry's client certificate (QXSetServerClientCertificate), if any, goes
   with the login: shown to the entry's server only. */
QX_EXPORT int QXUseServerLogin(WebCommunicate* channel, const WebServerInfo* server);

/* The entry's token kind, scope and OAuth2 client id, kept in the list file
   as the elements TokenKind, TokenScope and TokenClientId of the entry
   (readers that do not know them pass them by; the list keeps them when it
   saves). Null or empty texts remove the element. Returns 1, or 0 for a
   null record, an unknown kind or when the list could not be updated (the
   record keeps the values). */
QX_EXPORT int QXSetServerTokenKind(WebServerInfo* server, const wchar_t* kind, const wchar_t* scope,
                                   const wchar_t* clientId);
/* The kind, scope and client id as the record holds them; "" when not set
   or for a null record. The text belongs to the record. */
QX_EXPORT const wchar_t* QXGetServerTokenKind(const WebServerInfo* server);
QX_EXPORT const wchar_t* QXGetServerTokenScope(const WebServerInfo* server);
QX_EXPORT const wchar_t* QXGetServerTokenClientId(const WebServerInfo* server);

/* What happened to a token: fetched, renewed, or refused by its service.
   Never the token itself. Texts are UTF-8 and valid during the call. */
enum QXLoginEventKind { QXTokenFetched = 1, QXTokenRenewed = 2, QXTokenRefused = 3 };
typedef struct QXLoginEvent {
  int kind;                   /* a QXLoginEventKind */
  const char* serviceUrl;     /* the token service, secret query values hidden */
  const char* loginKind;      /* "oauth2-client", "oauth2-password", "form" */
  long long lifeMilliseconds; /* of a fetched or renewed token */
  const char* refusal;        /* of a refusal: the service's error and description */
} QXLoginEvent;
typedef void (*QXLoginEventHandler)(const QXLoginEvent* event, void* userData);
/* Installs the process's login event handler (null removes it). It is
   called on the thread that asked for the token, outside every lock. */
QX_EXPORT void QXSetLoginEventHandler(QXLoginEventHandler handler, void* userData);

#ifdef __cplusplus
}
#endif
#endif
