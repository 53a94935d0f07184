/*
 * Keeps the tool's usage texts as raw string literals and hands them out by name. GeneralHelp
 * returns the text for the tool as a whole. CommandHelp matches a command name and returns that
 * command's text. For get and post it returns their own text followed by the shared transfer
 * options block, joined once into function-local statics. Every pointer returned points into
 * storage that lasts for the whole run, so callers may keep it and must never free it. A name that
 * is not a command gives null.
 */
#include "Help.h"

#include <cstring>

namespace qxws {
namespace {

// The text for 'qxws help' without a command. Its exit codes are a promise the commands must keep.
// 130 is the value kInterruptedExit holds in Interrupt.h, and RunTransfer returns 1 on its own
// failure paths. A change on either side has to be made here too. The literal starts right after
// R"( so the text begins with 'usage:' and ends with a line end.
const char* const kGeneral = R"(usage: qxws COMMAND [ARGUMENTS]

Try a web service, keep a server list, or find out why a server fails,
through the Quorvex web-service utility library.

Commands:
  get URL...         fetch a URL into a file or standard output, or many into a folder
  post URL FILE      post a file (or an XML document) and keep the answer
  servers KIND FILE  list, show, add, remove or choose the default server of a list
  axis [FILE] CODE   whether a coordinate system lists north-south first
  encrypt, decrypt   the server-list password cipher, key and text from a file or input
  xls ACTION URL     the location-services server: version, constraints, auth, geocode
  ftp ACTION URL     FTP listing and transfers: ls, get, put, pwd
  cache list|clear   show or empty the library's response cache
  demo               walk through the library on a sample service
  help [COMMAND]     this text, or a command's
  --version          the versions of qxws and of the libraries it uses

Options that may also stand before the command (qxws -v get URL):
  -v, --verbose, --trace-time, -q, --quiet, --no-cache, --retry N,
  --compressed, --no-compressed, --proxy HOST:PORT, --bypass LIST, --direct,
  --timeouts C,S,R

Exit codes: 0 success, 1 the operation failed, 2 usage, 130 stopped by
Ctrl-C.
Run 'qxws COMMAND --help' for a command's options; 'man qxws' for all of it.
)";

// The options shared by get and post. CommandHelp appends this block to kGet and kPost and never
// shows it alone, so it has no usage line. It opens with a line end, and kGet already ends with
// one, so the join leaves exactly one blank line before 'Options:'. It shares its name with the
// option table in HttpCommands.cpp without a clash, because each sits in its own file's anonymous
// namespace. The ',' or ';' separators of --bypass match ApplyProxy, which turns each ',' into
// ';'.
const char* const kTransferOptions = R"(
Options:
  -o, --output FILE       write the body (or the document) to FILE, replacing it
      --document          the answer must be an XML document: HTML pages, other
                          formats and service exceptions are refused with a report
  -H, --header 'N: v'     an extra request header; may be repeated
      --proxy HOST:PORT   go through this proxy
      --bypass LIST       hosts that skip the proxy, separated by ';' or ',';
                          '<local>' means names without a dot and loopback
      --direct            no proxy, whatever the environment says
      --timeouts C,S,R    connect, send and receive time-outs in seconds (0 keeps one)
  -u, --user NAME         answer the server's login with NAME; the password comes
                          from --password-file or is asked without echo
      --password-file F   the password, first line of F
      --cacert FILE       trust the authorities of FILE (PEM) beside the system's
      --client-cert FILE  the client certificate for a server that asks for one:
                          PKCS#12, or PEM with its key in FILE or --client-key
      --client-key FILE   the PEM key of --client-cert
      --cert-password-file F  its passphrase, first line of F; else asked
                          without echo on a terminal
  -q, --quiet             no progress line
  -v, --verbose           show what is sent and received on standard error
      --trace-time        the same, with the time before each line

URL starts with http:// or https://. A login inside it (user:password@) is
refused: a command line is readable by every user of the machine. Give
--user NAME instead; the password comes from --password-file or is asked.

On a terminal a progress line is drawn on standard error, and logins,
untrusted certificates and a server's question for a client certificate
are asked about. Without a terminal they are
cancelled, and a server that wanted a login is named with the options that
give one. A failure prints the library's reports on standard error and exits
with 1. Ctrl-C stops the transfer, removes its temporary files and exits
with 130.
)";

const char* const kGet = R"(usage: qxws get URL [--query Q] [-o FILE] [--document] [OPTIONS]
       qxws get URL... [-i FILE] --output-dir DIR [--max-per-host N] [OPTIONS]

Fetches URL with the query Q joined to it. Without -o the body goes to
standard output.

Q is joined with '?', or with '&' when URL already has a query
(http://host/mapserv?map=/srv/towns.map); a leading '?' or '&' on Q is
put right for the URL, so 'SERVICE=WMS' and '?SERVICE=WMS' ask the same.

FILE of -o is checked before anything is sent; a file qxws cannot write is
named in its own words, never as the server's failure. With --document the
answer must be an XML document that is not a service exception; FILE (or
standard output) then receives its bytes as they arrived.

qxws switches on what the library leaves off for its hosts: compressed
answers, asking a busy server again, and the response cache in the user's
cache folder. These options turn each off for one run.

Options of get:
      --compressed        offer compressed answers (the default) and write
                          them decoded
      --no-compressed     ask for the answer as it is, uncompressed
      --retry N           ask a busy server (429, 502, 503, 504) again up to N
                          times, waiting as it says (default 2; 0: never)
      --no-cache          with --document: neither use nor fill the response
                          cache
      --server-list KIND:FILE
                          the login of the entry of a server list (wms, wfs or
                          geocode) whose URL begins URL, with the same scheme,
                          host and port; the longest such URL wins. Its user
                          and password, token service or key go with the
                          request; -v tells when a token is fetched or renewed
                          (service, kind, life), never the token. Without a
                          matching entry nothing is sent.

Many URLs at once: the URLs on the command line and those of -i FILE (one a
line; '-' reads standard input; blank lines and lines starting with '#' are
skipped) are fetched together, over one connection with many streams where
the server speaks HTTP/2, otherwise over up to N connections per server
(--max-per-host N, default 6). Each body goes to a file in DIR named after
the last segment of the URL's path (before any query), percent-decoded, with
'/' and control characters made '_'; a path ending in '/' gives 'index.html'.
When two URLs give the same name, the second file gets '-2' before the
extension, the third '-3', and so on, in the order the URLs were given
(.../3/5.png, .../4/5.png -> 5.png, 5-2.png). A file already in DIR under
that name is replaced, only once its body arrived whole. One progress line
shows the batch on a terminal; standard output gets one summary line (items,
failures, bytes, time). Each failure is named on standard error with its URL,
and the exit status is 1 when any item failed. With --server-list, every URL
needs a matching entry (otherwise nothing is sent), and the URLs are fetched
one after another, each with its entry's login. -o, --query, --document,
--proxy, --bypass, --direct, --timeouts and the client certificate options
are for one URL; --cacert holds for all.
      --output-dir DIR    the folder of the files (needed with many URLs)
  -i, --input FILE        read URLs from FILE, one a line ('-': standard input)
      --max-per-host N    connections per server that does not multiplex
)";

// The cache text, returned alone. It ties the cache to --document, as RunTransfer does. The
// progress line says 'from cache, revalidated' only when the exchange succeeded, --document was
// given and AnsweredFromCache reports true.
const char* const kCache = R"(usage: qxws cache list|clear

The response cache keeps documents fetched with 'qxws get --document' that the
server marked with an ETag or a date of change; each is asked about again
before it is used, so it is never stale. qxws keeps it in the user's cache
folder; a library host has no cache unless it names a folder ("ResponseCache").

Actions:
  list    the cache's folder, then one line an answer: last use, size, user
          (or '-'), URL; most recently used first
  clear   removes every answer
)";

// The post text, followed by the transfer options block when CommandHelp joins them. It names no
// --query, and RunPost refuses one. The two files it says are checked before sending are the
// request file (CheckReadable) and the -o file (CheckWritable). Both checks run in RunTransfer
// ahead of WebCommunicate::Create.
const char* const kPost = R"(usage: qxws post URL FILE [-o FILE] [--document] [OPTIONS]

Posts the bytes of FILE to URL; with --document FILE must be an XML document
and the answer must be one too. Without -o the answer goes to standard output.
Both files are checked before anything is sent. --no-compressed, --retry N
and --no-cache work as for qxws get.
)";

// The servers text, returned alone. The wms, wfs and geocode kinds it names, with their default
// roots, are the entries of kListKinds in ListKinds.h. A kind added there needs its name added to
// this usage line. The wfs version is worked in the text: 1.1.0 is kept as 110.
const char* const kServers = R"(usage: qxws servers wms|wfs|geocode FILE ACTION [ARGUMENTS]

Keeps a server list: an XML file of servers of one kind, one of them the
default. Passwords are never shown.

Actions:
  list                     one line a server, the default marked with '*'
  show URL [--user NAME]   every field of the server (only whether a password
                           is stored)
  add URL --description TEXT [--user NAME [--password-file F]]
      [--timeouts C,S,R] [--pixel-limits W,H] [--token-url URL]
      [--token-kind KIND [--scope S] [--client-id ID]]
      [--wfs-version V] [--geocode-service N [--service-name S]]
      [--override-coordinate-order] [--default] [--client-cert FILE]
                           adds a server (an http:// or https:// URL); the
                           password of NAME is asked without echo unless
                           --password-file gives it
  default URL [--user NAME]  makes the server the default
  remove URL [--user NAME]   removes the server

Without --user, show, default and remove act on the one server of URL; when
several share it they are named, and --user picks one (--user '' the one
without a user).

Fields of add:
  --client-cert FILE   the client certificate shown to the server (PKCS#12, or
                       PEM with its key): its path is kept, never a passphrase
  --timeouts C,S,R     connect, send and receive time-outs in seconds; -1
                       leaves one unset
  --pixel-limits W,H   the largest image the server draws (wms, wfs)
  --wfs-version V      wfs lists: the WFS version to speak, kept as a whole
                       number: 1.0.0 as 100, 1.1.0 as 110, 2.0.0 as 200 (give
                       either form); 0, the default, means not given
  --geocode-service N  geocode lists: which kind of geocoding service the
                       host talks to; the list keeps the number as the host
                       defines it, and only service 2 carries a name
  --service-name S     geocode lists, with --geocode-service 2 only: the name
                       of that service
  --override-coordinate-order
                       sets the entry's override of the coordinate order:
                       the host does not take the order from the axis table
                       for this server (one that ignores its systems' axis
                       order)
  --token-kind KIND    how requests for the server log in (see
                       docs/servers.md): oauth2-client (--user is the client
                       id, the password its secret), oauth2-password,
                       form (the default with --token-url), key-header or
                       key-query (--user names the header or query value,
                       the password is the key; no --token-url)
  --scope S            the OAuth2 scope to ask for
  --client-id ID       oauth2-password: the client id the provider wants
  --default            makes the new server the default
An option that the list of that kind would not keep is refused.

Options:
  --root NAME   the list's document element (WMSServers, WFSServers or
                GeocodeServers by default)

A file that is not a list of that kind is refused and left untouched; a
missing file starts an empty list.

Stored passwords: the list keeps each password as TEA cipher text. That
hides it from a casual look, no more: the key ships with the library (unless
the host sets its own pass phrase), so anyone who can read the file can
recover the password. What protects it is the file itself: keep the list
readable by its owner only (chmod 600).
)";

// The axis text. A CODE may be written in three spellings, and the text shows each of them for
// EPSG 4326.
const char* const kAxis = R"(usage: qxws axis [FILE] CODE...

Says for each coordinate system CODE whether the axis table lists its first
axis as north or south, that is, whether a host must give that coordinate
first. CODE is an authority and a number (EPSG:4326) or, for EPSG codes, the
names capabilities use: urn:ogc:def:crs:EPSG::4326 and
http://www.opengis.net/def/crs/EPSG/0/4326.

Without FILE the table installed with the library is used
(share/quorvex/CSYSInfo.xml, every EPSG system whose first axis runs north
or south); FILE, which ends in .xml, names another.
)";

// One text for both encrypt and decrypt, since CommandHelp returns it for either name. It has two
// usage lines so that either command can show it unchanged.
const char* const kEncrypt = R"(usage: qxws encrypt [--key-file FILE] [TEXT-FILE]
       qxws decrypt [--key-file FILE] [TEXT-FILE]

Encrypts a text with the password cipher of server lists (TEA, a key of
exactly 16 characters), or decrypts its cipher text. Neither the key nor the
text is taken from the command line: the key is the first line of
--key-file, or asked without echo on a terminal, or else the first line of
standard input; the text is TEXT-FILE, or asked on a terminal, or else the
rest of standard input, without its last line end.

decrypt writes a result that is not printable text (the usual sign of a
wrong key) only to a file or a pipe, never to the terminal, and says that
the key is likely wrong.

The cipher hides a password from a casual look; it is not protection: the
server lists' key ships with the library. See 'qxws servers --help'.
)";

// The xls text, with one usage line per action. Unlike get and post it gets no transfer options
// block appended, so every option it accepts is listed here in full.
const char* const kXls = R"(usage: qxws xls version URL
       qxws xls constraints URL ID...
       qxws xls auth URL --user NAME [--password-file F]
       qxws xls geocode URL ADDRESS --user NAME [--password-file F]

The location-services server at URL:
  version      its service and version ("?VersionInfo")
  constraints  the values of the payload constraints named ("?PayloadConstraints")
  auth         whether it accepts the user's name and password
  geocode      builds a geocoding request in a SOAP envelope, posts it, and
               prints the addresses of the answer's XLS element; an answer
               without an address that can be read exits with 1

Options:
  -u, --user NAME         the client's name; the password comes from
                          --password-file or is asked without echo
      --password-file F   the password, first line of F
      --timeouts C,S,R    connect, send and receive time-outs in seconds
  -v, --verbose           show what is sent and received on standard error
      --trace-time        the same, with the time before each line
      --no-compressed, --retry N, --no-cache   as for qxws get
A SOAP fault is reported in the library's words; refused credentials as
such.
)";

// The ftp text. Each usage line names the LOGIN block, which is spelt out once below them.
const char* const kFtp = R"(usage: qxws ftp ls URL [LOGIN]
       qxws ftp get URL [-o FILE] [LOGIN]
       qxws ftp put URL FILE [LOGIN]
       qxws ftp pwd URL [LOGIN]

FTP through the library's flat interface. URL is ftp://host[:port]/path:
  ls    lists the directory at path, directories marked with a trailing '/'
  get   downloads the file at path to FILE (by default its own name here)
  put   uploads FILE to path (a path ending in '/' keeps FILE's name)
  pwd   the server's directory after changing to path

LOGIN:
  -u, --user NAME         log in as NAME; the password comes from
                          --password-file or is asked without echo
      --password-file F   the password, first line of F
Without --user the login is anonymous. A login inside URL is refused.

Options:
  -v, --verbose           show the FTP commands and replies on standard error
      --trace-time        the same, with the time before each line
)";

// The demo text. The command takes no arguments, so it has no options block.
const char* const kDemo = R"(usage: qxws demo

Starts a small sample map service on 127.0.0.1 and walks through the library:
a server list, capabilities from its default server, an axis table, a login
answered by the host, the reports of a broken gateway and of a server that is
not there, a request document, and the host's registry switches.
)";

// The help command's own text: just its two usage lines, since help has no options.
const char* const kHelp = R"(usage: qxws help [COMMAND]
       qxws --version
)";

} // namespace

// Returns the same pointer on every call, since the text is a static literal.
const char* GeneralHelp() {
  return kGeneral;
}

// Compares the whole name exactly and case-sensitively. 'GET' or 'ge' gives null, as do an empty
// name and '--version', which the general text lists but which has no text here.
const char* CommandHelp(const std::string& command) {
  // Function-local statics are built once, on the first call, and C++11 makes that happen once
  // even with concurrent callers. They live until the program ends, so the c_str pointers handed
  // out stay valid. A plain local string would be destroyed on return and leave the caller a
  // dangling pointer.
  static const std::string get = std::string(kGet) + kTransferOptions;
  static const std::string post = std::string(kPost) + kTransferOptions;
  if (command == "get") return get.c_str();
  if (command == "post") return post.c_str();
  if (command == "servers") return kServers;
  if (command == "axis") return kAxis;
  // Both spellings share one text.
  if (command == "encrypt" || command == "decrypt") return kEncrypt;
  if (command == "xls") return kXls;
  if (command == "ftp") return kFtp;
  if (command == "cache") return kCache;
  if (command == "demo") return kDemo;
  if (command == "help") return kHelp;
  // Null tells the caller the word is not a command.
  return nullptr;
}

} // namespace qxws
