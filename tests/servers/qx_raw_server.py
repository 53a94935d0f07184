#!/usr/bin/env python3
"""A raw-socket server that answers HTTP requests wrongly, on purpose.

Each connection reads one request head (and a body of the Content-Length it
announces), then misbehaves as the first segment of the request path says:

  /ok                    a proper 200 answer with a small XML body
  /reset_mid_body        half of the announced body, then a reset (RST)
  /short_body            Content-Length longer than the body, then a close
  /truncated_chunked     a chunked body that ends without its last chunk
  /stall_before_head     no answer at all until the client leaves
  /stall_mid_body        part of the body, then nothing until the client leaves
  /endless_headers       header lines without end
  /redirect_loop         302 to the same path, for ever
  /redirect_loop_keepalive  the same, each answer promising a kept connection
                         that it then closes
  /close_before_answer   the connection closed without a byte
  /not_http              a line that is not HTTP

The port is written to --port-file once the server listens; it runs until
SIGTERM. Every accepted connection and request path is appended to --log.
"""

import argparse
import os
import signal
import socket
import struct
import sys
import threading
import time

STALL_LIMIT = 60  # seconds a stalled connection is held at most
BODY = b'<?xml version="1.0"?><answer>42</answer>'
LOG_LOCK = threading.Lock()


def log(path, line):
    with LOG_LOCK:
        with open(path, "a", encoding="utf-8") as f:
            f.write(line + "\n")


def read_request(conn):
    """The request line and head; the body announced is read and dropped."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip() or "0")
    remaining = length - len(rest)
    while remaining > 0:
        chunk = conn.recv(min(remaining, 65536))
        if not chunk:
            break
        remaining -= len(chunk)
    return lines[0]


def wait_for_close(conn):
    """Holds the connection, sending nothing, until the client leaves."""
    conn.settimeout(STALL_LIMIT)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def head(status, fields):
    text = "HTTP/1.1 %s\r\n" % status
    text += "".join("%s: %s\r\n" % f for f in fields)
    return (text + "\r\n").encode("latin-1")


def serve(conn, mode, path):
    xml = ("Content-Type", "text/xml")
    if mode == "ok":
        conn.sendall(head("200 OK", [xml, ("Content-Length", len(BODY)),
                                     ("Connection", "close")]) + BODY)
    elif mode == "reset_mid_body":
        conn.sendall(head("200 OK", [xml, ("Content-Length", 100000)]) + b"x" * 50000)
        time.sleep(0.2)
        reset(conn)
        return
    elif mode == "short_body":
        conn.sendall(head("200 OK", [xml, ("Content-Length", 100000),
                                     ("Connection", "close")]) + BODY)
    elif mode == "truncated_chunked":
        conn.sendall(head("200 OK", [xml, ("Transfer-Encoding", "chunked")]) +
                     b"%x\r\n%s\r\n" % (len(BODY), BODY))
    elif mode == "stall_before_head":
        wait_for_close(conn)
    elif mode == "stall_mid_body":
        conn.sendall(head("200 OK", [xml, ("Content-Length", 100000)]) + BODY)
        wait_for_close(conn)
    elif mode == "endless_headers":
        conn.sendall(b"HTTP/1.1 200 OK\r\n")
        filler = b"X-Filler: " + b"a" * 1000 + b"\r\n"
        deadline = time.monotonic() + STALL_LIMIT
        try:
            while time.monotonic() < deadline:
                conn.sendall(filler)
        except OSError:
            pass
    elif mode == "redirect_loop":
        conn.sendall(head("302 Found", [("Location", path), ("Content-Length", 0),
                                        ("Connection", "close")]))
    elif mode == "redirect_loop_keepalive":
        # Keep-alive promised, yet the connection ends after each answer. The
        # end is an orderly one: a request the client already sent on it is
        # read and dropped, so the kernel never answers it with a reset.
        conn.sendall(head("302 Found", [("Location", path), ("Content-Length", 0)]))
        conn.shutdown(socket.SHUT_WR)
        conn.settimeout(1)
        try:
            while conn.recv(65536):
                pass
        except OSError:
            pass
    elif mode == "close_before_answer":
        pass
    elif mode == "not_http":
        conn.sendall(b"SSH-2.0-NotAWebServer\r\nProtocol mismatch.\r\n")
    else:
        conn.sendall(head("404 Not Found", [("Content-Length", 0), ("Connection", "close")]))
    conn.close()


def handle(conn, number, log_file):
    log(log_file, "CONNECTION %d" % number)
    try:
        line = read_request(conn)
        if line is None:
            conn.close()
            return
        parts = line.split(" ")
        path = parts[1] if len(parts) > 1 else "/"
        log(log_file, "REQUEST %d %s" % (number, line))
        mode = path.split("?")[0].strip("/").split("/")[0]
        serve(conn, mode, path)
    except OSError:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(tmp, args.port_file)

    number = 0
    while True:
        conn, _ = listener.accept()
        number += 1
        threading.Thread(target=handle, args=(conn, number, args.log), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
