#!/usr/bin/env python3
"""Scriptable HTTP/HTTPS test server (standard library only).

Answers come from a JSON route file that the test rewrites whenever it likes;
the file is read again for every request. Every accepted connection and every
request is appended to a log file. See README.md for both formats.
"""

import argparse
import base64
import hashlib
import hmac
import http.server
import json
import os
import secrets
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.parse

LOG_BODY_LIMIT = 64 * 1024
LOG_LOCK = threading.Lock()


def log_lines(path, lines):
    with LOG_LOCK:
        with open(path, "a", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))


def one_line(text):
    return text.replace("\r", "\\r").replace("\n", "\\n")


def generated_bytes(offset, count):
    """Bytes offset..offset+count of the generated body: byte i is i % 251."""
    start = offset % 251
    pattern = bytes(range(251))
    reps = (start + count) // 251 + 1
    return (pattern * reps)[start:start + count]


def parse_auth_params(text):
    params = {}
    i = 0
    n = len(text)
    while i < n:
        while i < n and text[i] in " ,":
            i += 1
        eq = text.find("=", i)
        if eq < 0:
            break
        key = text[i:eq].strip().lower()
        i = eq + 1
        if i < n and text[i] == '"':
            i += 1
            value = []
            while i < n and text[i] != '"':
                if text[i] == "\\" and i + 1 < n:
                    i += 1
                value.append(text[i])
                i += 1
            i += 1
            params[key] = "".join(value)
        else:
            end = text.find(",", i)
            end = n if end < 0 else end
            params[key] = text[i:end].strip()
            i = end
    return params


def md4(data):
    """MD4 (RFC 1320): the NT password hash, which OpenSSL 3 no longer offers."""
    def rotl(x, n):
        return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF
    message = bytearray(data) + b"\x80"
    message += b"\x00" * ((56 - len(message) % 64) % 64)
    message += struct.pack("<Q", (len(data) * 8) & 0xFFFFFFFFFFFFFFFF)
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    for offset in range(0, len(message), 64):
        x = struct.unpack("<16I", message[offset:offset + 64])
        a, b, c, d = h
        for i in range(16):
            k, r = i, (3, 7, 11, 19)[i % 4]
            a = rotl((a + ((b & c) | (~b & d)) + x[k]) & 0xFFFFFFFF, r)
            a, b, c, d = d, a, b, c
        for i in range(16):
            k, r = (i % 4) * 4 + i // 4, (3, 5, 9, 13)[i % 4]
            a = rotl((a + ((b & c) | (b & d) | (c & d)) + x[k] + 0x5A827999) & 0xFFFFFFFF, r)
            a, b, c, d = d, a, b, c
        for i in range(16):
            k = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)[i]
            r = (3, 9, 11, 15)[i % 4]
            a = rotl((a + (b ^ c ^ d) + x[k] + 0x6ED9EBA1) & 0xFFFFFFFF, r)
            a, b, c, d = d, a, b, c
        h = [(v + w) & 0xFFFFFFFF for v, w in zip(h, (a, b, c, d))]
    return struct.pack("<4I", *h)


def ntlm_challenge_message(challenge):
    """An NTLM type-2 message offering NTLMv2 (target information present)."""
    flags = 0x00000001 | 0x00000200 | 0x00080000 | 0x00800000  # Unicode, NTLM, NTLM2 key, target info
    target_info = b"\x00\x00\x00\x00"            # MsvAvEOL
    return (b"NTLMSSP\x00" + struct.pack("<I", 2) + struct.pack("<HHI", 0, 0, 48) +
            struct.pack("<I", flags) + challenge + b"\x00" * 8 +
            struct.pack("<HHI", len(target_info), len(target_info), 48) + target_info)


def ntlm_authenticated_user(message, challenge, users):
    """The user of an NTLM type-3 message whose NTLMv2 response proves a
    password of `users`; None otherwise."""
    def field(at):
        length, _, offset = struct.unpack("<HHI", message[at:at + 8])
        return message[offset:offset + length]
    if len(message) < 52 or message[:8] != b"NTLMSSP\x00":
        return None
    if struct.unpack("<I", message[8:12])[0] != 3:
        return None
    response, domain, user = field(20), field(28), field(36)
    name = user.decode("utf-16-le", "replace")
    if name not in users or len(response) <= 16:
        return None
    nt_hash = md4(users[name].encode("utf-16-le"))
    identity = name.upper().encode("utf-16-le") + domain
    v2_hash = hmac.new(nt_hash, identity, "md5").digest()
    proof = hmac.new(v2_hash, challenge + response[16:], "md5").digest()
    return name if hmac.compare_digest(proof, response[:16]) else None


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, args):
        self.args = args
        self.tls = None
        if args.cert:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(args.cert, args.key)
        self.connection_count = 0
        self.count_lock = threading.Lock()
        self.nonces = set()
        self.numbers = {}
        self.answered = {}
        super().__init__(("127.0.0.1", args.port), Handler)

    def get_request(self):
        sock, addr = self.socket.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.count_lock:
            self.connection_count += 1
            number = self.connection_count
            self.numbers[sock.fileno()] = number
        log_lines(self.args.log, ["CONNECTION %d" % number])
        return sock, addr

    def finish_request(self, request, client_address):
        with self.count_lock:
            number = self.numbers.pop(request.fileno(), 0)
        threading.current_thread().qx_number = number
        if self.tls:
            try:
                request.settimeout(30)
                request = self.tls.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except (ssl.SSLError, OSError) as e:
                log_lines(self.args.log, ["TLSFAIL %d %s" % (number, one_line(str(e)))])
                return
        handler = self.RequestHandlerClass(request, client_address, self)
        del handler

    def handle_error(self, request, client_address):
        pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QxTestServer/1.0"

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        super().setup()
        self.number = getattr(threading.current_thread(), "qx_number", 0)

    # --- request body -----------------------------------------------------
    def read_body(self, route):
        delay = route.get("delay_before_read_ms", 0) if route else 0
        if delay:
            time.sleep(delay / 1000.0)
        digest = hashlib.sha256()
        kept = bytearray()
        total = 0

        def take(chunk):
            nonlocal total
            digest.update(chunk)
            total += len(chunk)
            if len(kept) < LOG_BODY_LIMIT:
                kept.extend(chunk[:LOG_BODY_LIMIT - len(kept)])

        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                line = self.rfile.readline()
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                left = size
                while left:
                    chunk = self.rfile.read(min(left, 65536))
                    if not chunk:
                        raise ConnectionError("body cut short")
                    take(chunk)
                    left -= len(chunk)
                self.rfile.readline()
        else:
            left = int(self.headers.get("Content-Length", "0") or 0)
            while left:
                chunk = self.rfile.read(min(left, 65536))
                if not chunk:
                    raise ConnectionError("body cut short")
                take(chunk)
                left -= len(chunk)
        return total, digest.hexdigest(), bytes(kept)

    # --- routes -------------------------------------------------------------
    def load_routes(self):
        try:
            with open(self.server.args.routes, encoding="utf-8") as f:
                return json.load(f).get("routes", [])
        except (OSError, ValueError):
            return []

    def query_fits(self, route):
        """The route's `query` (exact text after "?") and `query_params`
        (each name present once, its percent-decoded value equal)."""
        raw = self.path.split("?", 1)[1] if "?" in self.path else None
        if "query" in route and route["query"] != raw:
            return False
        wanted = route.get("query_params")
        if wanted is None:
            return True
        pairs = []
        for piece in (raw or "").split("&"):
            name, _, value = piece.partition("=")
            try:
                pairs.append((urllib.parse.unquote(name, errors="strict"),
                              urllib.parse.unquote(value, errors="strict")))
            except UnicodeDecodeError:
                return False
        for name, value in wanted.items():
            values = [v for n, v in pairs if n == name]
            if values != [value]:
                return False
        return True

    def route_key(self, route):
        """Identifies a route of the current route file, for `times`."""
        try:
            st = os.stat(self.server.args.routes)
            stamp = (st.st_ino, st.st_mtime_ns)
        except OSError:
            stamp = None
        return (stamp, json.dumps(route, sort_keys=True))

    def used_up(self, route):
        times = route.get("times")
        if times is None:
            return False
        with self.server.count_lock:
            return self.server.answered.get(self.route_key(route), 0) >= times

    def count_answer(self, route):
        if route.get("times") is None:
            return
        key = self.route_key(route)
        with self.server.count_lock:
            self.server.answered[key] = self.server.answered.get(key, 0) + 1

    def headers_fit(self, route):
        """The route's `headers_equal`: each named request header present
        with exactly that value (an empty value: the header absent)."""
        for name, value in route.get("headers_equal", []):
            given = self.headers.get(name)
            if value == "":
                if given is not None:
                    return False
            elif given != value:
                return False
        return True

    def find_route(self, routes, body=None):
        path = self.path.split("?", 1)[0]
        if "://" in path:  # absolute form, as a proxy client sends it
            path = urllib.parse.urlsplit(path).path or "/"
        for route in routes:
            method = route.get("method")
            if method and method != self.command:
                continue
            if not self.headers_fit(route) or self.used_up(route):
                continue
            if not self.query_fits(route):
                continue
            needles = route.get("body_contains")
            if needles and (body is None or
                            not all(n.encode("utf-8") in body for n in needles)):
                continue
            want = route.get("path", "/")
            if route.get("prefix") and path.startswith(want):
                return route
            if path == want:
                return route
        return None

    # --- authentication --------------------------------------------------------
    def authorized(self, auth):
        header = "Proxy-Authorization" if auth.get("proxy") else "Authorization"
        value = self.headers.get(header)
        if auth.get("scheme", "").lower() == "ntlm":
            return self.ntlm_authorized(auth, value)
        if not value:
            return False
        scheme, _, rest = value.partition(" ")
        user = auth.get("user", "")
        password = auth.get("password", "")
        if auth.get("scheme", "Basic").lower() == "basic":
            if scheme.lower() != "basic":
                return False
            try:
                given = base64.b64decode(rest.strip()).decode("utf-8")
            except ValueError:
                return False
            return given == user + ":" + password
        if scheme.lower() != "digest":
            return False
        p = parse_auth_params(rest)
        realm = auth.get("realm", "qx-test")
        if p.get("username") != user or p.get("realm") != realm:
            return False
        if p.get("nonce") not in self.server.nonces:
            return False

        def md5(text):
            return hashlib.md5(text.encode("utf-8")).hexdigest()

        ha1 = md5("%s:%s:%s" % (user, realm, password))
        ha2 = md5("%s:%s" % (self.command, p.get("uri", "")))
        if p.get("qop"):
            expected = md5("%s:%s:%s:%s:%s:%s" % (ha1, p["nonce"], p.get("nc", ""),
                                                  p.get("cnonce", ""), p["qop"], ha2))
        else:
            expected = md5("%s:%s:%s" % (ha1, p["nonce"], ha2))
        return p.get("response") == expected

    def ntlm_authorized(self, auth, value):
        """NTLM binds the login to the connection: once a type-3 message
        proved a password, later requests on the connection without an
        Authorization header are that user's."""
        self.ntlm_reply = None
        if not value:
            return getattr(self, "ntlm_user", None) is not None
        scheme, _, rest = value.partition(" ")
        if scheme.lower() != "ntlm":
            return False
        try:
            message = base64.b64decode(rest.strip())
        except ValueError:
            return False
        kind = struct.unpack("<I", message[8:12])[0] if len(message) >= 12 else 0
        if kind == 1:
            self.ntlm_nonce = secrets.token_bytes(8)
            self.ntlm_user = None
            self.ntlm_reply = base64.b64encode(ntlm_challenge_message(self.ntlm_nonce)).decode()
            return False
        users = {auth.get("user", ""): auth.get("password", "")}
        users.update({u: p for u, p in auth.get("others", [])})
        self.ntlm_user = ntlm_authenticated_user(message, getattr(self, "ntlm_nonce", b""), users)
        return self.ntlm_user is not None

    def challenge(self, auth):
        realm = auth.get("realm", "qx-test")
        if auth.get("scheme", "").lower() == "ntlm":
            reply = getattr(self, "ntlm_reply", None)
            return "NTLM " + reply if reply else "NTLM"
        if auth.get("scheme", "Basic").lower() == "basic":
            return 'Basic realm="%s"' % realm
        nonce = secrets.token_hex(16)
        self.server.nonces.add(nonce)
        return 'Digest realm="%s", qop="auth", nonce="%s", opaque="%s", algorithm=MD5' % (
            realm, nonce, secrets.token_hex(8))

    # --- answering -------------------------------------------------------------
    def handle_one_request(self):
        try:
            self.raw_requestline = self.rfile.readline(65537)
            if not self.raw_requestline:
                self.close_connection = True
                return
            if not self.parse_request():
                return
            self.answer()
            self.wfile.flush()
        except (ConnectionError, socket.timeout, ssl.SSLError, OSError):
            self.close_connection = True

    def handle_expect_100(self):
        return True  # sent in answer() once the route is known

    def log_request_lines(self, total, digest, kept, route):
        lines = ["REQUEST %d %s %s" % (self.number, self.command, one_line(self.path))]
        for name, value in self.headers.items():
            lines.append("HEADER %s: %s" % (name, one_line(value)))
        lines.append("BODY %d %s %s" % (total, digest, kept.hex()))
        lines.append("END")
        log_lines(self.server.args.log, lines)

    def answer(self):
        routes = self.load_routes()
        if any(r.get("body_contains") for r in routes):
            # The request body decides between routes: read it first.
            if self.headers.get("Expect", "").lower() == "100-continue":
                self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
                self.wfile.flush()
            total, digest, kept = self.read_body(None)
            route = self.find_route(routes, kept) or {"status": 404, "body": "no route\n"}
        else:
            route = self.find_route(routes) or {"status": 404, "body": "no route\n"}
            if (self.headers.get("Expect", "").lower() == "100-continue"
                    and not route.get("no_continue")):
                self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
                self.wfile.flush()
            total, digest, kept = self.read_body(route)
        self.log_request_lines(total, digest, kept, route)

        auth = route.get("auth")
        if auth and not self.authorized(auth):
            proxy = auth.get("proxy")
            body = ("proxy authentication required\n" if proxy
                    else "authentication required\n").encode()
            self.send_response(407 if proxy else 401)
            self.send_header("Proxy-Authenticate" if proxy else "WWW-Authenticate",
                             self.challenge(auth))
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return

        self.count_answer(route)
        delay = route.get("delay_before_headers_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        drop = route.get("drop")
        if drop == "before_headers":
            self.drop_connection(route)
            return
        for code in route.get("interim", []):
            self.wfile.write(("HTTP/1.1 %d Interim\r\n\r\n" % code).encode())

        status = route.get("status", 200)
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
            size = len(body)
        elif "body_size" in route:
            body = None
            size = int(route["body_size"])
        else:
            text = route.get("body", "")
            if auth and auth.get("scheme", "").lower() == "ntlm":
                text = text.replace("@USER@", self.ntlm_user or "")
                log_lines(self.server.args.log,
                          ["AUTHUSER %d %s" % (self.number, self.ntlm_user or "")])
            body = text.encode("utf-8")
            size = len(body)
        chunked = route.get("chunked", False)

        self.send_response(status, route.get("reason"))
        names = set()
        for name, value in route.get("headers", []):
            self.send_header(name, value)
            names.add(name.lower())
        if "content-type" not in names and not route.get("no_content_type"):
            self.send_header("Content-Type", "text/plain")
        no_body = status in (204, 304) or self.command == "HEAD"
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif status != 204 and "content-length" not in names:
            self.send_header("Content-Length", str(size))
        if route.get("close"):
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.flush()
        if drop == "after_headers":
            self.drop_connection(route)
            return
        if no_body:
            return

        chunk_size = int(route.get("chunk_size", 65536))
        pause = route.get("delay_between_chunks_ms", 0) / 1000.0
        drop_at = route.get("drop_after_bytes")
        sent = 0
        while sent < size:
            count = min(chunk_size, size - sent)
            if drop_at is not None and sent + count > drop_at:
                count = max(0, drop_at - sent)
            data = body[sent:sent + count] if body is not None else generated_bytes(sent, count)
            if chunked:
                self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
            else:
                self.wfile.write(data)
            sent += count
            if drop_at is not None and sent >= drop_at:
                self.wfile.flush()
                self.drop_connection(route)
                return
            if pause and sent < size:
                self.wfile.flush()
                time.sleep(pause)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    def drop_connection(self, route):
        self.close_connection = True
        try:
            self.wfile.flush()
            if route.get("reset"):
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
            self.connection.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = Server(args)
    port = server.server_address[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, args.port_file)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
