#ifndef QUORVEX_SERVERS_SERVERCERTIFICATES_H
#define QUORVEX_SERVERS_SERVERCERTIFICATES_H

/* The client certificate kept for a server entry: the path of a PKCS#12
   file, or of a PEM file holding the certificate and its key, in the child
   ClientCertificate of the entry's Server element. Never a passphrase.
   Readers that do not know the child ignore it, and a list saved by this
   library keeps it. A channel given the entry (QXUseServerLogin) shows the
   certificate to the entry's server, and to no other. */

#include <quorvex/Export.h>

#include <stddef.h>

#ifdef __cplusplus
class WebServerList;
class WebServerInfo;
extern "C" {
#else
typedef struct WebServerList WebServerList;
typedef struct WebServerInfo WebServerInfo;
#endif

/* Sets the file of the entry that `server` (a record of `list`) stands for,
   and of the record; null or "" removes it. Saved with the list (Save). Returns 0 for a null
   argument, a record of no entry of `list`, or a path with a line break. */
QX_EXPORT int QXSetServerClientCertificate(WebServerList* list, const WebServerInfo* server,
                                           const wchar_t* file);

/* The file kept for the entry, terminated, into `buffer` of `size` wide
   characters; returns its length (0: none kept), or the size needed,
   terminator included, when `buffer` is too small (nothing written). */
QX_EXPORT size_t QXGetServerClientCertificate(WebServerList* list, const WebServerInfo* server,
                                              wchar_t* buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif
