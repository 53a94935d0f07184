#!/usr/bin/env python3
"""A small CGI host on 127.0.0.1 for the tests and the demo.

python3 qx_cgi_host.py --cgi PROGRAM --port-file FILE [--port N] [--env NAME=VALUE]...

Every GET or POST, whatever its path, runs PROGRAM as a CGI script (the
request body on its standard input, the standard CGI variables plus the
--env ones in its environment) and sends its answer back: the CGI header
block becomes the HTTP head, and a "Status" header becomes the HTTP status.
It listens on port N of 127.0.0.1 (a free one by default), writes the port number to FILE once it listens,
and serves until SIGTERM.
"""

import argparse
import http.server
import os
import signal
import socketserver
import subprocess
import sys


def split_cgi_output(output):
    """The CGI answer's header lines and body."""
    for separator in (b"\r\n\r\n", b"\n\n"):
        at = output.find(separator)
        if at >= 0:
            head, body = output[:at], output[at + len(separator):]
            break
    else:
        return [], output
    headers = []
    for line in head.replace(b"\r\n", b"\n").split(b"\n"):
        name, colon, value = line.decode("latin-1").partition(":")
        if colon:
            headers.append((name.strip(), value.strip()))
    return headers, body


class CgiHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    program = None
    extra_env = {}

    def log_message(self, format, *args):
        pass

    def run_cgi(self):
        path, _, query = self.path.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        host, port = self.server.server_address[:2]
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "GATEWAY_INTERFACE": "CGI/1.1",
            "SERVER_PROTOCOL": "HTTP/1.1",
            "SERVER_SOFTWARE": "qx_cgi_host",
            "SERVER_NAME": host,
            "SERVER_PORT": str(port),
            "REQUEST_METHOD": self.command,
            "SCRIPT_NAME": path,
            "QUERY_STRING": query,
            "REMOTE_ADDR": self.client_address[0],
            "CONTENT_LENGTH": str(len(body)),
        }
        if self.headers.get("Content-Type"):
            env["CONTENT_TYPE"] = self.headers["Content-Type"]
        if self.headers.get("Host"):
            env["HTTP_HOST"] = self.headers["Host"]
        env.update(self.extra_env)
        try:
            result = subprocess.run([self.program], input=body, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    timeout=60, check=False)
            headers, answer = split_cgi_output(result.stdout)
        except (OSError, subprocess.TimeoutExpired) as error:
            headers, answer = [("Content-Type", "text/plain")], str(error).encode()
            headers.append(("Status", "500 CGI program failed"))
        status, reason = 200, None
        kept = []
        for name, value in headers:
            if name.lower() == "status":
                code, _, phrase = value.partition(" ")
                status, reason = int(code), phrase or None
            elif name.lower() not in ("content-length", "connection"):
                kept.append((name, value))
        self.send_response(status, reason)
        for name, value in kept:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    do_GET = run_cgi
    do_POST = run_cgi


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def server_bind(self):
        # HTTPServer's own looks the host name up, which can wait on DNS.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cgi", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--env", action="append", default=[])
    args = parser.parse_args()
    CgiHandler.program = args.cgi
    CgiHandler.extra_env = dict(item.split("=", 1) for item in args.env)
    server = Server(("127.0.0.1", args.port), CgiHandler)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    port_file = args.port_file
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
