#!/usr/bin/env python3
"""A raw FTP server that fails transfers on purpose (standard library only).

Logins always succeed. Transfers use active mode (EPRT or PORT) or passive
mode (EPSV or PASV). What a RETR does depends on the file name:

  ok.txt      sent whole, "226"
  drop.txt    part of the file, then the data connection is reset and the
              reply is "426"
  any other   "550 No such file."

With --refuse-port, EPRT and PORT are answered "500" and no data connection
is ever made. With --data-source ADDR, active-mode data connections are made
from ADDR (127.0.0.2 stands for another process of the machine: Linux routes
all of 127/8 to the loopback device); one from another address than
127.0.0.1 carries PLANTED instead of the file. The port is written to --port-file once the server listens; it
runs until SIGTERM. Each command is appended to --log as "VERB argument".
"""

import argparse
import os
import signal
import socket
import struct
import sys
import threading

CONTENT = b"Quorvex FTP test\n" * 4096
# As long as the file, so that nothing but its source tells it apart.
PLANTED = (b"planted by another process\n" * len(CONTENT))[:len(CONTENT)]
LOG_LOCK = threading.Lock()


def log(path, line):
    with LOG_LOCK:
        with open(path, "a", encoding="utf-8") as f:
            f.write(line + "\n")


class Session:
    def __init__(self, conn, args):
        self.conn = conn
        self.args = args
        self.file = conn.makefile("rb")
        self.active = None   # (host, port) to connect to
        self.passive = None  # a listening socket

    def reply(self, text):
        self.conn.sendall((text + "\r\n").encode("latin-1"))

    def data_connection(self):
        if self.passive is not None:
            self.passive.settimeout(10)
            data, _ = self.passive.accept()
            self.passive.close()
            self.passive = None
            return data
        if self.active is not None:
            source = (self.args.data_source, 0) if self.args.data_source else None
            data = socket.create_connection(self.active, timeout=10, source_address=source)
            self.active = None
            return data
        return None

    def open_passive(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.passive = listener
        return listener.getsockname()[1]

    def retr(self, name):
        if name not in ("ok.txt", "drop.txt"):
            self.reply("550 No such file.")
            return
        data = self.data_connection()
        if data is None:
            self.reply("425 Use PORT or PASV first.")
            return
        self.reply("150 Opening BINARY mode data connection.")
        if name == "ok.txt":
            foreign = self.args.data_source not in (None, "127.0.0.1")
            data.sendall(PLANTED if foreign else CONTENT)
            data.close()
            self.reply("226 Transfer complete.")
            return
        data.sendall(CONTENT[:len(CONTENT) // 2])
        data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        data.close()
        self.reply("426 Connection closed; transfer aborted.")

    def run(self):
        self.reply("220 Raw FTP test server.")
        while True:
            line = self.file.readline()
            if not line:
                return
            line = line.decode("latin-1").rstrip("\r\n")
            verb, _, arg = line.partition(" ")
            verb = verb.upper()
            log(self.args.log, (verb + " " + arg).strip())
            if verb == "USER":
                self.reply("331 Password required.")
            elif verb == "PASS":
                self.reply("230 Logged in.")
            elif verb == "SYST":
                self.reply("215 UNIX Type: L8")
            elif verb == "PWD":
                self.reply('257 "/" is the current directory.')
            elif verb == "CWD":
                self.reply("250 Directory changed.")
            elif verb == "TYPE":
                self.reply("200 Type set.")
            elif verb in ("EPRT", "PORT"):
                if self.args.refuse_port:
                    self.reply("500 %s refused." % verb)
                elif verb == "EPRT":
                    parts = arg.split(arg[0]) if arg else []
                    self.active = (parts[2], int(parts[3]))
                    self.reply("200 EPRT command successful.")
                else:
                    numbers = [int(n) for n in arg.split(",")]
                    self.active = (".".join(map(str, numbers[:4])), numbers[4] * 256 + numbers[5])
                    self.reply("200 PORT command successful.")
            elif verb == "EPSV":
                self.reply("229 Entering Extended Passive Mode (|||%d|)." % self.open_passive())
            elif verb == "PASV":
                port = self.open_passive()
                self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port // 256, port % 256))
            elif verb == "SIZE":
                name = arg.rsplit("/", 1)[-1]
                if name in ("ok.txt", "drop.txt"):
                    self.reply("213 %d" % len(CONTENT))
                else:
                    self.reply("550 No such file.")
            elif verb == "MDTM":
                self.reply("550 No time.")
            elif verb == "RETR":
                self.retr(arg.rsplit("/", 1)[-1])
            elif verb == "QUIT":
                self.reply("221 Goodbye.")
                return
            else:
                self.reply("502 Command not implemented.")


def serve(conn, args):
    try:
        Session(conn, args).run()
    except OSError:
        pass
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--refuse-port", action="store_true")
    parser.add_argument("--data-source")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(tmp, args.port_file)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, args), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
