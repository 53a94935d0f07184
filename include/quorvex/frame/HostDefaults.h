#ifndef QUORVEX_FRAME_HOSTDEFAULTS_H
#define QUORVEX_FRAME_HOSTDEFAULTS_H

/* Process-wide defaults for the switches that go beyond the library's
   documented behaviour. Every one of them is off unless the host switches it
   on (the connection pool, which changes no request and no answer, is on
   unless switched off), either with a value under its registry key (SetZelRegKey) or with these
   calls, for a host that keeps no registry file. A value under the host's key
   wins over the default set here; the default set here wins over the built-in
   one (off). Read at the start of every exchange: a change applies to the
   next one. Plain C.

   Numbers (REG_DWORD under the host's key):
     "AcceptCompression"   1: a channel over its own session offers gzip and
                           deflate and hands the decoded body on (built-in 0)
     "RequestRetries"      how often a GET answered 429, 502, 503 or 504 is
                           sent again (built-in 0)
     "RetryMaxWait"        the longest wait, in seconds, before a retry that
                           is taken (built-in 10)
     "ResponseCacheMaxMB"  the response cache's bound in MiB (built-in 512)
     "KeepCookies"         1: every HTTP request of the process sends back
                           the cookies servers set (domain, path, Secure and
                           expiry rules), from a store in memory that is
                           never written to disk (built-in 0)
     "TokenServiceAllowHttp" 1: a server entry's token service may be reached
                           over plain HTTP on any address, not only on
                           loopback (built-in 0)
     "KerberosDelegation"  1: the user's Kerberos credentials may be
                           delegated to a server that the Kerberos policy
                           trusts for it (built-in 0: never)
   The connection pool, on unless switched off (docs/transport.md):
     "ConnectionPool"        0: each session keeps its own connections
                             (built-in 1)
     "ConnectionsPerHost"    connections per scheme, host and port
                             (built-in 6)
     "ConnectionsIdleMax"    idle connections over all servers (built-in 64)
     "ConnectionIdleSeconds" how long an idle connection is kept (built-in 60)
   Texts (REG_SZ under the host's key):
     "ResponseCache"       the folder of the response cache, an absolute path;
                           "default" names the user's cache folder
                           ($XDG_CACHE_HOME, else ~/.cache, then
                           "quorvex-webserviceutil"); empty or absent: no cache
     "CACertificates"      a PEM file, or a folder of PEM files, of
                           certificate authorities trusted beside the
                           system's store for every request
   Subkey "ClientCertificates" (registry only): one REG_SZ value per host,
   named "host" or "host:port", holding the client certificate file shown
   to that server (PKCS#12, or PEM with certificate and key).

   Example, a host that wants all three:
     QXSetHostDefaultNumber(L"AcceptCompression", 1);
     QXSetHostDefaultNumber(L"RequestRetries", 2);
     QXSetHostDefaultText(L"ResponseCache", L"default"); */

#include <quorvex/Export.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the default of a number setting. Returns 0, and changes nothing, for
   a null or unknown name or a text setting's name. Names compare without
   case. Safe to call from any thread. */
QX_EXPORT int QXSetHostDefaultNumber(const wchar_t* name, uint32_t value);

/* Sets the default of a text setting; a null `value` removes the default.
   The text is copied. Returns 0, and changes nothing, for a null or unknown
   name or a number setting's name. */
QX_EXPORT int QXSetHostDefaultText(const wchar_t* name, const wchar_t* value);

/* Removes every default set with the two calls above. */
QX_EXPORT void QXResetHostDefaults(void);

#ifdef __cplusplus
}
#endif

#endif
