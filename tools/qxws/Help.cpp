#include "Help.h"

#include <cstring>

namespace qxws {
namespace {

const char* const kGeneral = R"(usage: qxws COMMAND [ARGUMENTS]

Try a web service, keep a server list, or find out why a server fails,
through the Quorvex web-service utility library.

Commands:
  get URL            fetch a URL into a file or standard output
  post URL FILE      post a file (or an XML document) and keep the answer
  servers KIND FILE  list, show, add, remove or choose the default server of a list
  axis FILE CODE     whether a coordinate system lists north-south first
  encrypt, decrypt   the server-list password cipher, key and text from a file or input
  xls ACTION URL     the location-services server: version, constraints, auth, geocode
  ftp ACTION URL     FTP listing and transfers: ls, get, put, pwd
  demo               walk through the library on a sample service
  help [COMMAND]     this text, or a command's

Exit codes: 0 success, 1 the operation failed, 2 usage.
Run 'qxws COMMAND --help' for a command's options; 'man qxws' for all of it.
)";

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
  -q, --quiet             no progress line
  -v, --verbose           show what is sent and received on standard error
      --trace-time        the same, with the time before each line

On a terminal a progress line is drawn on standard error, and logins and
untrusted certificates are asked about; without one they are cancelled.
A failure prints the library's reports on standard error and exits with 1.
Ctrl-C stops the transfer, removes its temporary files and exits with 130.
)";

const char* const kGet = R"(usage: qxws get URL [--query Q] [-o FILE] [--document] [OPTIONS]

Fetches URL (with Q, which starts with '?', appended). Without -o the body
goes to standard output.
)";

const char* const kPost = R"(usage: qxws post URL FILE [-o FILE] [--document] [OPTIONS]

Posts the bytes of FILE to URL; with --document FILE must be an XML document
and the answer must be one too. Without -o the answer goes to standard output.
)";

const char* const kServers = R"(usage: qxws servers wms|wfs|geocode FILE ACTION [ARGUMENTS]

Keeps a server list: an XML file of servers of one kind, one of them the
default. Passwords are stored encrypted and never shown.

Actions:
  list                     one line a server, the default marked with '*'
  show URL [--user NAME]   every field of the server (only whether a password
                           is stored)
  add URL --description TEXT [--user NAME [--password-file F]]
      [--timeouts C,S,R] [--pixel-limits W,H] [--token-url URL]
      [--wfs-version N] [--geocode-service N [--service-name S]] [--default]
                           adds a server; the password of NAME is asked
                           without echo unless --password-file gives it
  default URL [--user NAME]  makes the server the default
  remove URL [--user NAME]   removes the server

Options:
  --root NAME   the list's document element (WMSServers, WFSServers or
                GeocodeServers by default)

A file that is not a list of that kind is refused and left untouched; a
missing file starts an empty list.
)";

const char* const kAxis = R"(usage: qxws axis FILE CODE...

Says for each coordinate system CODE (such as EPSG:4326) whether the axis
table FILE lists its first axis as north or south.
)";

const char* const kEncrypt = R"(usage: qxws encrypt [--key-file FILE] [TEXT-FILE]
       qxws decrypt [--key-file FILE] [TEXT-FILE]

Encrypts a text with the password cipher of server lists (TEA, a key of
exactly 16 characters), or decrypts its cipher text. Neither the key nor the
text is taken from the command line: the key is the first line of
--key-file, or asked without echo on a terminal, or else the first line of
standard input; the text is TEXT-FILE, or asked on a terminal, or else the
rest of standard input, without its last line end.
)";

const char* const kXls = R"(usage: qxws xls version URL
       qxws xls constraints URL ID...
       qxws xls auth URL --user NAME [--password-file F]
       qxws xls geocode URL ADDRESS --user NAME [--password-file F]

The location-services server at URL:
  version      its service and version ("?VersionInfo")
  constraints  the values of the payload constraints named ("?PayloadConstraints")
  auth         whether it accepts the user's name and password
  geocode      builds a geocoding request in a SOAP envelope, posts it, and
               prints the addresses of the answer's XLS element

Options:
  -u, --user NAME         the client's name; the password comes from
                          --password-file or is asked without echo
      --password-file F   the password, first line of F
      --timeouts C,S,R    connect, send and receive time-outs in seconds
A SOAP fault is reported in the library's words; refused credentials as
such.
)";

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
Without --user the login is anonymous.
)";

const char* const kDemo = R"(usage: qxws demo

Starts a small sample map service on 127.0.0.1 and walks through the library:
a server list, capabilities from its default server, an axis table, a login
answered by the host, the reports of a broken gateway and of a server that is
not there, a request document, and the host's registry switches.
)";

const char* const kHelp = R"(usage: qxws help [COMMAND]
)";

} // namespace

const char* GeneralHelp() {
  return kGeneral;
}

const char* CommandHelp(const std::string& command) {
  static const std::string get = std::string(kGet) + kTransferOptions;
  static const std::string post = std::string(kPost) + kTransferOptions;
  if (command == "get") return get.c_str();
  if (command == "post") return post.c_str();
  if (command == "servers") return kServers;
  if (command == "axis") return kAxis;
  if (command == "encrypt" || command == "decrypt") return kEncrypt;
  if (command == "xls") return kXls;
  if (command == "ftp") return kFtp;
  if (command == "demo") return kDemo;
  if (command == "help") return kHelp;
  return nullptr;
}

} // namespace qxws
