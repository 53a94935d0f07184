#ifndef QUORVEX_PLATFORM_SECRETNAMES_H
#define QUORVEX_PLATFORM_SECRETNAMES_H

/* Secrets the library never shows. Wherever it shows a URL, a request line
   or a header (the trace, the progress handler's URL, error reports) these
   read "***":
   - the password of a URL's user information, and of a proxy written
     without a scheme ("user:***@host:3128");
   - the values of the query (and fragment) parameters password, passwd, pwd,
     token, access_token, apikey, api_key, key, secret and signature, compared
     without regard to case, and of the names added here;
   - in the trace, the values of Authorization, Proxy-Authorization, Cookie
     and Set-Cookie, of every header whose name contains key, token, secret,
     auth, session, cookie, password or passwd (WWW-Authenticate and
     Proxy-Authenticate excepted), of the header names added here, and the
     folded continuation lines of those headers.
   A host whose services carry secrets under other names adds them once, best
   before its threads start; names stay for the life of the process and
   apply to every text built after the call. Texts are UTF-8. Plain C so
   that any host can call them. */

#include <quorvex/Export.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Adds a query parameter name whose value is hidden; compared without regard
   to ASCII case, after "%XX" in the name is decoded. The name is copied.
   Returns 1, or 0 when `name` is null, empty, longer than 256 bytes, or holds
   a blank, a control character or one of = ? & # ; " ' < >. */
QX_EXPORT int QXAddSecretQueryName(const char* name);

/* Adds a header name whose value (and its folded lines) the trace hides;
   compared whole, without regard to ASCII case. The name is copied. Returns
   1, or 0 when `name` is null, empty, longer than 256 bytes or not a header
   name (letters, digits and !#$%&'*+-.^_`|~ only). */
QX_EXPORT int QXAddSecretHeaderName(const char* name);

/* `url` as the library shows it: the password of its user information and
   the secret query values read "***". Writes it with its terminator into
   `buffer` when `size` bytes suffice (otherwise `buffer` holds "") and
   returns the size the whole text needs with its terminator; 0 when `url`
   is null. A null `buffer` or a `size` of 0 asks for the size only. The
   caller owns `buffer`. */
QX_EXPORT size_t QXMaskUrlSecrets(const char* url, char* buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif
