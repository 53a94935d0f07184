#!/usr/bin/env python3
"""Token service and protected map server for the login tests (standard
library only).

One port serves both:
  POST /oauth2/token          RFC 6749: client_credentials (client
                              authenticated with HTTP Basic), password and
                              refresh_token grants; errors as RFC 6749 5.2
  POST /tokens/generateToken  the GIS token form (username, password,
                              expiration, client, f=json)
  GET  /map/oauth             needs "Authorization: Bearer <live token>";
                              otherwise 401 with error="invalid_token"
  GET  /map/form              needs ?token=<live token>; otherwise 200 with
                              the JSON error code 498
  GET  /map/form498           the same, refusing with status 498
  GET  /map/key-header        needs the header X-Api-Key
  GET  /map/key-query         needs the query value key
  GET  /map/basic             needs HTTP Basic
  GET  /map/always401         401 with error="invalid_token", always
  GET  /map/away?to=URL       302 to URL
  GET  /cookie/login          needs HTTP Basic; 302 to /cookie/page with a
                              session cookie
  GET  /cookie/page           needs the session cookie; 403 without it
  GET  /control/revoke        every token issued so far stops being good
Tokens live --life seconds. Every request is appended to the log file as one
JSON object per line: {"method", "path", "query", "headers", "body"}.
"""

import argparse
import base64
import http.server
import json
import os
import secrets
import socketserver
import sys
import threading
import time
import urllib.parse

LOCK = threading.Lock()
TOKENS = {}    # token -> expiry (time.time())
REFRESH = {}   # refresh token -> user
ARGS = None
SESSION = "s-" + secrets.token_hex(8)


def new_token():
    token = "tk-" + secrets.token_hex(12)
    with LOCK:
        TOKENS[token] = time.time() + ARGS.life
    return token


def live(token):
    with LOCK:
        expiry = TOKENS.get(token)
    return expiry is not None and expiry > time.time()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log_request_line(self, body):
        path, _, query = self.path.partition("?")
        entry = {"method": self.command, "path": path, "query": query,
                 "headers": {k: v for k, v in self.headers.items()},
                 "body": body.decode("utf-8", "replace")}
        with LOCK:
            with open(ARGS.log, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    def answer(self, status, body, content_type="application/json", headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def basic(self):
        value = self.headers.get("Authorization", "")
        if not value.startswith("Basic "):
            return None
        try:
            user, _, password = base64.b64decode(value[6:]).decode().partition(":")
        except ValueError:
            return None
        return urllib.parse.unquote_plus(user), urllib.parse.unquote_plus(password)

    def map_ok(self, what):
        self.answer(200, '<?xml version="1.0"?><ok login="%s"/>' % what, "text/xml")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.log_request_line(body)
        form = urllib.parse.parse_qs(body.decode("utf-8"))
        field = lambda name: form.get(name, [""])[0]
        path = self.path.partition("?")[0]
        if path == "/oauth2/token":
            return self.oauth2(field)
        if path == "/tokens/generateToken":
            if field("username") != ARGS.user or field("password") != ARGS.password:
                return self.answer(200, json.dumps({"error": {
                    "code": 400, "message": "Unable to generate token.",
                    "details": ["Invalid username or password."]}}))
            token = new_token()
            return self.answer(200, json.dumps({
                "token": token, "expires": int((time.time() + ARGS.life) * 1000), "ssl": False}))
        self.answer(404, "{}")

    def oauth2(self, field):
        grant = field("grant_type")
        headers = [("Cache-Control", "no-store")]
        if grant == "client_credentials":
            if self.basic() != (ARGS.client_id, ARGS.client_secret):
                return self.answer(401, json.dumps({
                    "error": "invalid_client",
                    "error_description": "Client authentication failed"}),
                    headers=headers + [("WWW-Authenticate", 'Basic realm="token"')])
            return self.answer(200, json.dumps({
                "access_token": new_token(), "token_type": "Bearer",
                "expires_in": ARGS.life}), headers=headers)
        if grant == "password":
            if field("username") != ARGS.user or field("password") != ARGS.password:
                return self.answer(400, json.dumps({
                    "error": "invalid_grant",
                    "error_description": "The user name or password is wrong"}), headers=headers)
            refresh = "rf-" + secrets.token_hex(12)
            with LOCK:
                REFRESH[refresh] = field("username")
            return self.answer(200, json.dumps({
                "access_token": new_token(), "token_type": "bearer",
                "expires_in": ARGS.life, "refresh_token": refresh}), headers=headers)
        if grant == "refresh_token":
            with LOCK:
                known = field("refresh_token") in REFRESH
            if not known:
                return self.answer(400, json.dumps({"error": "invalid_grant"}), headers=headers)
            return self.answer(200, json.dumps({
                "access_token": new_token(), "token_type": "Bearer",
                "expires_in": ARGS.life}), headers=headers)
        self.answer(400, json.dumps({"error": "unsupported_grant_type"}), headers=headers)

    def do_GET(self):
        self.log_request_line(b"")
        path, _, query = self.path.partition("?")
        params = urllib.parse.parse_qs(query)
        param = lambda name: params.get(name, [""])[0]
        bearer = self.headers.get("Authorization", "")
        bearer = bearer[7:] if bearer.startswith("Bearer ") else ""
        if path == "/map/oauth":
            if live(bearer):
                return self.map_ok("oauth")
            return self.answer(401, "{}", headers=[(
                "WWW-Authenticate", 'Bearer realm="map", error="invalid_token"')])
        if path in ("/map/form", "/map/form498"):
            if live(param("token")):
                return self.map_ok("form")
            if path == "/map/form498":
                return self.answer(498, json.dumps({"error": {"code": 498}}))
            return self.answer(200, json.dumps({"error": {
                "code": 498, "message": "Invalid token.", "details": []}}))
        if path == "/map/key-header":
            if self.headers.get("X-Api-Key") == ARGS.api_key:
                return self.map_ok("key-header")
            return self.answer(403, "{}")
        if path == "/map/key-query":
            if param("key") == ARGS.api_key:
                return self.map_ok("key-query")
            return self.answer(403, "{}")
        if path in ("/map/basic", "/cookie/login"):
            if self.basic() != (ARGS.user, ARGS.password):
                return self.answer(401, "{}", headers=[("WWW-Authenticate", 'Basic realm="map"')])
            if path == "/map/basic":
                return self.map_ok("basic")
            return self.answer(302, "", "text/plain", headers=[
                ("Location", "/cookie/page"),
                ("Set-Cookie", "session=%s; Path=/cookie; HttpOnly" % SESSION)])
        if path == "/cookie/page":
            if ("session=%s" % SESSION) in self.headers.get("Cookie", ""):
                return self.map_ok("cookie")
            return self.answer(403, "{}")
        if path == "/map/always401":
            return self.answer(401, "{}", headers=[(
                "WWW-Authenticate", 'Bearer realm="map", error="invalid_token"')])
        if path == "/map/away":
            return self.answer(302, "", "text/plain", headers=[("Location", param("to"))])
        if path == "/control/revoke":
            with LOCK:
                TOKENS.clear()
            return self.answer(200, "{}")
        self.answer(404, "{}")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--life", type=float, default=2.0)
    parser.add_argument("--client-id", default="map-client")
    parser.add_argument("--client-secret", default="client-secret-1")
    parser.add_argument("--user", default="anna")
    parser.add_argument("--password", default="pw-anna-7")
    parser.add_argument("--api-key", default="api-key-42")
    ARGS = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    tmp = ARGS.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(tmp, ARGS.port_file)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
