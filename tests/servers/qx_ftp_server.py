#!/usr/bin/python3
"""A real FTP server for the tests (pyftpdlib, Debian's python3-pyftpdlib).

qx_ftp_server.py --root DIR --log FILE --port-file FILE [--port N]
                 [--user NAME --password TEXT] [--anonymous] [--list-dots]

Serves DIR on 127.0.0.1 (a free port unless --port is given), writes the port
to the port file once it listens, and runs until SIGTERM. The user has full
rights in DIR; the anonymous login (with --anonymous) may read and list.
--list-dots adds "." and ".." to every LIST answer, as servers that list
with "ls -la" do.

Names that are not UTF-8 (a Latin-1 "caf\xe9.txt") are served as their
bytes, in listings, paths and replies alike (unicode_errors
"surrogateescape"), as servers of old file trees do.

The log (appended, one event per line):
  CONNECT <n>                  a control connection accepted (n from 1)
  LOGIN <n> <user>             a login accepted on connection n
  LOGINFAIL <n> <user>         a login refused
  COMMAND <n> <verb> <arg>     each command (PASS arguments are not written)
"""

import argparse
import asynchat
import itertools
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

LOG = None
COUNTER = itertools.count(1)


def log(line):
    LOG.write(line.replace("\r", "\\r").replace("\n", "\\n") + "\n")
    LOG.flush()


class DotsFS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        if listing is not None and self.isdir(basedir) and "." not in listing:
            listing = [".", ".."] + list(listing)
        return super().format_list(basedir, listing, ignore_err)


class LoggingHandler(FTPHandler):
    unicode_errors = "surrogateescape"

    def push(self, s):
        # Replies (a 257 naming a directory) carry such names as bytes too.
        asynchat.async_chat.push(self, s.encode("utf8", self.unicode_errors))

    def on_connect(self):
        self.qx_number = next(COUNTER)
        log("CONNECT %d" % self.qx_number)

    def on_login(self, username):
        log("LOGIN %d %s" % (self.qx_number, username))

    def handle_auth_failed(self, msg, password):
        # Logged before the refusal is sent, so a client that has it can
        # count on the line.
        log("LOGINFAIL %d %s" % (self.qx_number, self.username))
        return super().handle_auth_failed(msg, password)

    def pre_process_command(self, line, cmd, arg):
        shown = "" if cmd == "PASS" else (arg or "")
        log("COMMAND %d %s %s" % (getattr(self, "qx_number", 0), cmd, shown))
        return super().pre_process_command(line, cmd, arg)


def main():
    global LOG
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--list-dots", action="store_true")
    parser.add_argument("--throttle", type=int, default=0,
                        help="bytes per second on data connections, both ways")
    args = parser.parse_args()

    LOG = open(args.log, "a", encoding="utf-8", errors="surrogateescape")
    authorizer = DummyAuthorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elr")

    handler = LoggingHandler
    handler.authorizer = authorizer
    handler.banner = "qx test FTP server ready."
    handler.auth_failed_timeout = 0.05
    if args.throttle > 0:
        from pyftpdlib.handlers import ThrottledDTPHandler
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        handler.dtp_handler = dtp
    if args.list_dots:
        handler.abstracted_fs = DotsFS

    server = FTPServer(("127.0.0.1", args.port), handler)
    server.max_cons = 64

    def stop(*_):
        server.close_all()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    port = server.socket.getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, args.port_file)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
