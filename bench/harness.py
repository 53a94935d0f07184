#!/usr/bin/env python3
"""Runs every benchmark side by side with its reference and prints verdicts.

Usage: harness.py BUILD-DIR [--runs N] [--only NAME,...]

Each comparison runs the library's program (bench/qx_bench.cpp) and the
reference program against the same local server, after one warm-up run of
each, alternating which goes first, and compares the medians, so that a noisy
machine does not decide the verdict. The servers: nginx serving generated
files (downloads; behind a rate limit, with gzip, for the compression and
cache rows), bench_sink reading every byte (uploads), pyftpdlib (FTP), and a
small busy server of the harness's own (retry-after).
Large files live in a temporary directory that is removed at the end.

Prints a table (ours, reference, ratio) and then one line per goal:
    bench NAME: VALUE (goal OP LIMIT) PASS|MISS
Exits with 1 when a goal is missed, 2 when a benchmark cannot run.
"""

import argparse
import http.server
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from soak_row import run_soak

MiB = 1 << 20
GiB = 1 << 30


class BenchError(Exception):
    pass


# --- running programs ----------------------------------------------------------


class Outcome:
    def __init__(self, seconds, fields, stderr):
        self.seconds = seconds
        self.fields = fields
        self.stderr = stderr

    def field(self, name):
        return float(self.fields[name])


def measure(cmd, cwd=None):
    """Runs cmd; its wall time and its name=value output."""
    # Write-back and journal work left by the previous run (its files, or their
    # removal) would otherwise land inside this run's time.
    os.sync()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=out, stderr=err, cwd=cwd)
        proc.wait()
        seconds = time.perf_counter() - start
        out.seek(0)
        err.seek(0)
        text, errors = out.read().decode(errors="replace"), err.read().decode(errors="replace")
    if proc.returncode != 0:
        raise BenchError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode, errors.strip()))
    fields = {}
    for word in text.split():
        if "=" in word:
            key, value = word.split("=", 1)
            fields[key] = value
    return Outcome(seconds, fields, errors)


def alternate(runs, first, second, before=None, after=None):
    """One warm-up of each, then `runs` rounds of both, alternating which goes
    first. `before(which)` and `after(which, outcome)` run around each call;
    returns the outcomes of the measured rounds."""
    results = {0: [], 1: []}
    programs = (first, second)
    for round_ in range(runs + 1):
        order = (0, 1) if round_ % 2 == 0 else (1, 0)
        for which in order:
            if before:
                before(which)
            outcome = measure(programs[which])
            if after:
                after(which, outcome)
            if round_ > 0:
                results[which].append(outcome)
    return results[0], results[1]


def median(values):
    return statistics.median(values)


# --- servers -------------------------------------------------------------------


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, proc, what):
    deadline = time.time() + 20
    while time.time() < deadline:
        if proc.poll() is not None:
            raise BenchError("%s exited at start" % what)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise BenchError("%s did not start" % what)


def stop(proc, sig=signal.SIGTERM):
    if proc and proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Nginx:
    """nginx serving `root` on a free port, logging each request with the
    number of its connection."""

    def __init__(self, work, root, name="nginx", locations="", main="", listen="", server="",
                 tls=None):
        self.tls = tls
        if tls and " ssl" not in listen:
            listen += " ssl"
        self.dir = os.path.join(work, name)
        os.makedirs(os.path.join(self.dir, "tmp"), exist_ok=True)
        self.port = free_port()
        self.listen = listen
        self.log = os.path.join(self.dir, "access.log")
        user = "user root;\n" if os.geteuid() == 0 else ""
        temp = "".join(
            "  %s_temp_path %s/tmp/%s;\n" % (kind, self.dir, kind)
            for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        config = f"""{user}{main}worker_processes 1;
error_log {self.dir}/error.log;
pid {self.dir}/nginx.pid;
events {{ worker_connections 256; }}
http {{
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  log_format bench '$connection $connection_requests $status $body_bytes_sent $request_uri{" $ssl_session_reused" if tls else ""}';
  types_hash_max_size 2048;
  access_log {self.log} bench;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  keepalive_timeout 120s;
{temp}  server {{
    listen 127.0.0.1:{self.port}{listen};
{server}{self.tls_lines()}    root {root};
    location / {{ }}
{locations}
  }}
}}
"""
        path = os.path.join(self.dir, "nginx.conf")
        with open(path, "w") as f:
            f.write(config)
        self.proc = subprocess.Popen(
            ["nginx", "-p", self.dir, "-c", path, "-g", "daemon off;"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(self.port, self.proc, name)

    def tls_lines(self):
        if not self.tls:
            return ""
        cert, key = self.tls
        return ("    ssl_certificate %s;\n    ssl_certificate_key %s;\n"
                "    ssl_session_cache shared:bench:1m;\n" % (cert, key))

    def url(self, name):
        scheme = "https" if " ssl" in self.listen else "http"
        return "%s://127.0.0.1:%d/%s" % (scheme, self.port, name)

    def full_handshakes_since(self, offset):
        """Connections logged after `offset` whose TLS session was not resumed."""
        with open(self.log, "rb") as f:
            f.seek(offset)
            lines = f.read().decode(errors="replace").splitlines()
        return len({line.split()[0] for line in lines if line.strip() and line.split()[-1] != "r"})

    def log_size(self):
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def connections_since(self, offset):
        """Distinct connections and requests logged after `offset`."""
        with open(self.log, "rb") as f:
            f.seek(offset)
            lines = f.read().decode(errors="replace").splitlines()
        return len({line.split()[0] for line in lines if line.strip()}), len(lines)

    def close(self):
        stop(self.proc, signal.SIGQUIT)


class BusyServer:
    """Answers the first GET of each query with 503 and Retry-After: 1, the
    next with a small XML document."""

    def __init__(self):
        seen = set()
        lock = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                with lock:
                    first = self.path not in seen
                    seen.add(self.path)
                if first:
                    body = b"busy\n"
                    self.send_response(503)
                    self.send_header("Retry-After", "1")
                    self.send_header("Content-Type", "text/plain")
                else:
                    body = b'<?xml version="1.0"?><Capabilities><Title>up</Title></Capabilities>\n'
                    self.send_response(200)
                    self.send_header("Content-Type", "text/xml")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Sink:
    def __init__(self, build, work):
        self.port_file = os.path.join(work, "sink.port")
        self.log = os.path.join(work, "sink.log")
        self.proc = subprocess.Popen([os.path.join(build, "bench", "bench_sink"),
                                      self.port_file, self.log])
        deadline = time.time() + 20
        while not os.path.exists(self.port_file):
            if time.time() > deadline or self.proc.poll() is not None:
                raise BenchError("bench_sink did not start")
            time.sleep(0.02)
        with open(self.port_file) as f:
            self.port = int(f.read())

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def last_body(self):
        with open(self.log) as f:
            lines = [line for line in f if line.startswith("BODY ")]
        return int(lines[-1].split()[1]) if lines else -1

    def close(self):
        stop(self.proc)


class FtpServer:
    """pyftpdlib with a login, writable, over `root`."""

    USER, PASSWORD = "bench", "bench-pass"

    def __init__(self, root):
        self.port = free_port()
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        self.proc = subprocess.Popen(
            [python, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", str(self.port), "-d", root, "-w",
             "-u", self.USER, "-P", self.PASSWORD],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(self.port, self.proc, "pyftpdlib")

    def url(self, name):
        return "ftp://%s:%s@127.0.0.1:%d/%s" % (self.USER, self.PASSWORD, self.port, name)

    def close(self):
        stop(self.proc)


# --- data ----------------------------------------------------------------------


def write_body(path, size):
    """A file of `size` bytes that no layer can compress."""
    block = os.urandom(MiB)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= min(left, len(block))


def write_small_xml(path):
    features = "".join(
        '<Feature id="f%d"><Name>Parcel %d</Name><Area>%d.5</Area></Feature>' % (i, i, i * 7)
        for i in range(12))
    text = '<?xml version="1.0" encoding="UTF-8"?>\n<FeatureList>%s</FeatureList>\n' % features
    text = text.replace("</FeatureList>", "<!--%s--></FeatureList>" % ("x" * (1024 - len(text) - 7)))
    with open(path, "w") as f:
        f.write(text)


def write_capabilities(path, size):
    """A WMS-like capabilities document of about `size` bytes: layers with
    titles, abstracts, keywords, reference systems and bounding boxes."""
    words = ("parcel road river boundary survey land cover elevation contour "
             "hydrography transport settlement vegetation soil geology zoning").split()
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<WMS_Capabilities version="1.3.0" '
                'xmlns="http://www.opengis.net/wms" xmlns:xlink="http://www.w3.org/1999/xlink">\n'
                '<Service><Name>WMS</Name><Title>Bench map service</Title></Service>\n'
                '<Capability><Layer><Title>All layers</Title>\n')
        written = 0
        i = 0
        while written < size:
            topic = words[i % len(words)]
            abstract = " ".join(words[(i + k) % len(words)] for k in range(90))
            layer = ('<Layer queryable="1"><Name>layer_%d</Name><Title>%s %d</Title>'
                     '<Abstract>%s</Abstract><KeywordList><Keyword>%s</Keyword>'
                     '<Keyword>bench</Keyword></KeywordList><CRS>EPSG:4326</CRS>'
                     '<CRS>EPSG:3857</CRS><EX_GeographicBoundingBox>'
                     '<westBoundLongitude>-10.5</westBoundLongitude>'
                     '<eastBoundLongitude>30.25</eastBoundLongitude>'
                     '<southBoundLatitude>35.125</southBoundLatitude>'
                     '<northBoundLatitude>70.5</northBoundLatitude></EX_GeographicBoundingBox>'
                     '<BoundingBox CRS="EPSG:4326" minx="35.125" miny="-10.5" maxx="70.5" '
                     'maxy="30.25"/><Style><Name>default</Name><Title>Default</Title></Style>'
                     '</Layer>\n') % (i, topic, i, abstract, topic)
            f.write(layer)
            written += len(layer)
            i += 1
        f.write("</Layer></Capability></WMS_Capabilities>\n")


# --- the benchmarks ----------------------------------------------------------------


class Bench:
    def __init__(self, build, work, runs):
        self.build = build
        self.work = work
        self.runs = runs
        self.data = os.path.join(work, "data")
        self.out = os.path.join(work, "out")
        os.makedirs(self.data)
        os.makedirs(self.out)
        os.chmod(work, 0o755)
        os.chmod(self.data, 0o755)
        self.qx = os.path.join(build, "bench", "qx_bench")
        self.rows = []     # (name, ours, reference, ratio text)
        self.goals = []    # (name, value, op, limit, passed)
        self.notes = []
        self.servers = []
        self.nginx = None
        self.slow_nginx = None
        self.busy = None
        self.sink = None
        self.ftp = None

    def close(self):
        for server in self.servers:
            server.close()

    def data_file(self, name, size):
        path = os.path.join(self.data, name)
        if not os.path.exists(path):
            write_body(path, size)
            os.chmod(path, 0o644)
        return path

    def http(self):
        if not self.nginx:
            self.nginx = Nginx(self.work, self.data)
            self.servers.append(self.nginx)
        return self.nginx

    # nginx at the speed of a 100 Mbit/s link: /gzip/ compresses XML and GML
    # on the fly (at its default level), /plain/ sends them as they are.
    RATE = 12500000

    def slow_http(self):
        if not self.slow_nginx:
            types = "types { text/xml xml; application/gml+xml gml; }"
            locations = (
                "    location /gzip/ {{ alias {data}/; limit_rate {rate}; {types}\n"
                "      gzip on; gzip_types text/xml application/gml+xml; gzip_min_length 0; }}\n"
                "    location /plain/ {{ alias {data}/; limit_rate {rate}; {types} gzip off; }}\n"
            ).format(data=self.data, rate=self.RATE, types=types)
            self.slow_nginx = Nginx(self.work, self.data, "nginx-slow", locations)
            self.servers.append(self.slow_nginx)
        return self.slow_nginx

    # Tiles of 16 KiB that nginx answers 50 ms after each request (its echo
    # module), over TLS: with HTTP/2 offered, or HTTP/1.1 only.
    TILE_BYTES = 16 * 1024

    def tile_server(self, http2):
        name = "nginx-tiles-h2" if http2 else "nginx-tiles-h1"
        if getattr(self, name.replace("-", "_"), None):
            return getattr(self, name.replace("-", "_"))
        cert = os.path.join(self.work, "tile-cert.pem")
        key = os.path.join(self.work, "tile-key.pem")
        if not os.path.exists(cert):
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                            "-keyout", key, "-out", cert], check=True, capture_output=True)
        # Both sides verify the server against the system's CA store with the
        # tile server's certificate added, as a client of a real tile server
        # would: the store's cost is in both times.
        self.tile_ca = os.path.join(self.work, "tile-store.pem")
        if not os.path.exists(self.tile_ca):
            with open(self.tile_ca, "w") as store:
                for source in ("/etc/ssl/certs/ca-certificates.crt", cert):
                    if os.path.exists(source):
                        with open(source) as f:
                            store.write(f.read())
        module = "/usr/lib/nginx/modules/ngx_http_echo_module.so"
        if not os.path.exists(module):
            raise BenchError("nginx's echo module is missing (libnginx-mod-http-echo)")
        server = Nginx(
            self.work, self.data, name,
            locations=('    location /tiles/ {{ echo_sleep 0.05; echo_duplicate {n} "0123456789abcdef"; }}\n'
                       .format(n=self.TILE_BYTES // 16)),
            main="load_module %s;\n" % module,
            listen=" ssl http2" if http2 else " ssl",
            server="    ssl_certificate %s;\n    ssl_certificate_key %s;\n" % (cert, key))
        self.servers.append(server)
        setattr(self, name.replace("-", "_"), server)
        return server

    def tiles(self, name, http2):
        count = 512
        server = self.tile_server(http2)
        urls = os.path.join(self.work, name + ".urls")
        with open(urls, "w") as f:
            for i in range(count):
                f.write(server.url("tiles/%d" % i) + "\n")
        tiles = os.path.join(self.out, "tiles")
        offset = [0]
        connections = []
        growth = []

        def before(which):
            offset[0] = server.log_size()
            os.makedirs(tiles, exist_ok=True)

        def after(which, outcome):
            time.sleep(0.05)  # nginx writes its log line after the answer
            used, requests = server.connections_since(offset[0])
            if requests != count:
                raise BenchError("%s: nginx logged %d requests" % (name, requests))
            sizes = [os.path.getsize(os.path.join(tiles, f)) for f in os.listdir(tiles)]
            if len(sizes) != count or any(size != self.TILE_BYTES for size in sizes):
                raise BenchError("%s: %d whole tiles written" % (
                    name, sum(size == self.TILE_BYTES for size in sizes)))
            if which == 0:
                connections.append(used)
                growth.append(outcome.field("peak_kib") - outcome.field("start_kib"))
            self.remove_outputs()

        ours = ["env", "SSL_CERT_FILE=" + self.tile_ca, self.qx, "batch", urls, tiles, "6"]
        glob = server.url("tiles/[0-%d]" % (count - 1))
        curl = ["curl", "-sSf", "--cacert", self.tile_ca, "--parallel", "--parallel-max",
                "100" if http2 else "6", "--http2" if http2 else "--http1.1",
                "-o", os.path.join(tiles, "#1"), glob]
        mine, theirs = alternate(self.runs, ours, curl, before, after)
        ours_s = median([o.seconds for o in mine])
        ref_s = median([o.seconds for o in theirs])
        self.row(name, ours_s, ref_s, ours_s / ref_s, ratio_text="ours / curl")
        self.goal(name, ours_s / ref_s, "<=", 1.0)
        self.row(name + " connections", max(connections), None, None, unit="")
        if http2:
            self.goal(name + "-connections", max(connections), "==", 1, fmt="%d")
        return growth

    def many_tiles_h2(self):
        self.tile_growth = self.tiles("many-tiles-h2", True)

    def many_tiles_h1(self):
        self.tiles("many-tiles-h1", False)

    def batch_memory(self):
        if not getattr(self, "tile_growth", None):
            self.many_tiles_h2()
        growth = median(self.tile_growth)
        self.row("batch peak RSS growth, 512 tiles", growth, None, None, unit="KiB")
        self.goal("batch-memory", growth / 1024.0, "<", 32, fmt="%.2f MiB")

    def https(self):
        """nginx over TLS with a self-signed certificate for 127.0.0.1, which
        the library trusts through SSL_CERT_FILE."""
        if not getattr(self, "tls_nginx", None):
            cert = os.path.join(self.work, "tls.pem")
            key = os.path.join(self.work, "tls.key")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                            "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                            "-keyout", key, "-out", cert], check=True, capture_output=True)
            os.chmod(key, 0o644)
            self.tls_cert = cert
            self.tls_nginx = Nginx(self.work, self.data, "nginx-tls", tls=(cert, key))
            self.servers.append(self.tls_nginx)
        return self.tls_nginx

    def trusting(self, cmd):
        return ["env", "SSL_CERT_FILE=" + self.tls_cert] + cmd

    def new_channel_https(self):
        """200 HTTPS GETs, a new channel for each, against the same on one
        channel: the pool keeps the connection and its TLS session."""
        count = 200
        write_small_xml(os.path.join(self.data, "doc.xml"))
        os.chmod(os.path.join(self.data, "doc.xml"), 0o644)
        nginx = self.https()
        url = nginx.url("doc.xml")
        offset = [0]
        handshakes = []

        def before(which):
            offset[0] = nginx.log_size()

        def after(which, outcome):
            time.sleep(0.05)  # nginx writes its log line after the answer
            _, requests = nginx.connections_since(offset[0])
            if requests != count:
                raise BenchError("new-channel-https: nginx logged %d requests" % requests)
            if which == 0:
                handshakes.append(nginx.full_handshakes_since(offset[0]))

        mine, one = alternate(
            self.runs, self.trusting([self.qx, "channels", url, str(count), "new"]),
            self.trusting([self.qx, "channels", url, str(count), "one"]), before, after)
        new_s = median([o.field("seconds") for o in mine])
        one_s = median([o.field("seconds") for o in one])
        self.row("new-channel-https", new_s, one_s, new_s / one_s,
                 ratio_text="new channels / one channel")
        self.goal("new-channel-https", new_s / one_s, "<=", 1.5)
        self.notes.append("new-channel-https: %d full TLS handshake(s) per run of %d channels" %
                          (max(handshakes), count))

    def many_threads(self):
        """8 threads, each with its own channel, 64 HTTPS tiles of 16 KiB
        each: the connections nginx sees (each one a TLS handshake) stay
        within the pool's bound of 6 per server."""
        threads, count, bound = 8, 64, 6
        self.data_file("tile.png", 16 * 1024)
        nginx = self.https()
        url = nginx.url("tile.png")
        tiles = os.path.join(self.out, "tiles")
        connections, handshakes, seconds = [], [], []
        for _ in range(self.runs):
            os.makedirs(tiles, exist_ok=True)
            offset = nginx.log_size()
            outcome = measure(self.trusting([self.qx, "threads", url, str(threads), str(count),
                                             tiles]))
            time.sleep(0.05)
            used, requests = nginx.connections_since(offset)
            if requests != threads * count:
                raise BenchError("many-threads: nginx logged %d requests" % requests)
            connections.append(used)
            handshakes.append(nginx.full_handshakes_since(offset))
            seconds.append(outcome.field("seconds"))
            self.remove_outputs()
        self.row("many-threads", median(seconds), None, None)
        self.notes.append("many-threads: %d connection(s), %d full handshake(s) at most per run" %
                          (max(connections), max(handshakes)))
        self.goal("many-threads", max(connections), "<=", bound, fmt="%d")

    def row(self, name, ours, reference, ratio, unit="s", ratio_text=""):
        fmt = (lambda v: "%.3f %s" % (v, unit)) if unit else str
        self.rows.append((name, fmt(ours), fmt(reference) if reference is not None else "",
                          ("%.3f" % ratio if ratio is not None else "") +
                          (" (%s)" % ratio_text if ratio_text else "")))

    def goal(self, name, value, op, limit, fmt="%.3f"):
        passed = {">=": value >= limit, "<=": value <= limit, "<": value < limit,
                  "==": value == limit}[op]
        self.goals.append("bench %s: %s (goal %s %s) %s" % (
            name, fmt % value, op, limit, "PASS" if passed else "MISS"))

    def remove_outputs(self):
        for name in os.listdir(self.out):
            path = os.path.join(self.out, name)
            if os.path.isdir(path):
                shutil.rmtree(path)
            else:
                os.remove(path)

    # A transfer of ours against curl's; checks every run's result.
    def transfer(self, name, ours, curl, check, ratio_goal, ratio_label="curl / ours"):
        def after(which, outcome):
            check()
            self.remove_outputs()

        mine, theirs = alternate(self.runs, ours, curl, after=after)
        ours_s = median([o.seconds for o in mine])
        ref_s = median([o.seconds for o in theirs])
        ratio = ref_s / ours_s
        self.row(name, ours_s, ref_s, ratio, ratio_text=ratio_label)
        self.goal(name, ratio, ">=", ratio_goal)
        return mine, theirs

    def download(self):
        size = GiB
        self.data_file("big.bin", size)
        url = self.http().url("big.bin")
        target = os.path.join(self.out, "big.bin")

        def check():
            if os.path.getsize(target) != size:
                raise BenchError("download: the file has %d bytes" % os.path.getsize(target))

        mine, _ = self.transfer("download", [self.qx, "download", url, target],
                                ["curl", "-sSf", "-o", target, url], check, 0.95)
        self.peak_1g = median([o.field("peak_kib") for o in mine])
        self.row("download peak RSS", self.peak_1g, None, None, unit="KiB")

    def download_null(self):
        self.data_file("big.bin", GiB)
        url = self.http().url("big.bin")
        self.transfer("download-null", [self.qx, "download", url, "/dev/null"],
                      ["curl", "-sSf", "-o", "/dev/null", url], lambda: None, 0.95)

    def upload(self):
        size = GiB
        body = self.data_file("big.bin", size)
        if not self.sink:
            self.sink = Sink(self.build, self.work)
            self.servers.append(self.sink)
        url = self.sink.url("sink")

        def check():
            if self.sink.last_body() != size:
                raise BenchError("upload: the sink received %d bytes" % self.sink.last_body())

        mine, _ = self.transfer("upload", [self.qx, "upload", url, body],
                                ["curl", "-sSf", "-T", body, "-X", "POST", "-o", "/dev/null", url],
                                check, 0.95)
        peak = median([o.field("peak_kib") for o in mine])
        self.row("upload peak RSS", peak, None, None, unit="KiB")

    def memory(self):
        if not hasattr(self, "peak_1g"):
            self.download()
        self.data_file("mid.bin", 100 * MiB)
        url = self.http().url("mid.bin")
        target = os.path.join(self.out, "mid.bin")
        peaks = []
        for _ in range(self.runs):
            peaks.append(measure([self.qx, "download", url, target]).field("peak_kib"))
            self.remove_outputs()
        peak_100m = median(peaks)
        self.row("download peak RSS 100 MiB", peak_100m, None, None, unit="KiB")
        self.goal("memory", (self.peak_1g - peak_100m) / 1024.0, "<", 4, fmt="%.2f MiB")

    def small_requests(self):
        count = 2000
        write_small_xml(os.path.join(self.data, "doc.xml"))
        os.chmod(os.path.join(self.data, "doc.xml"), 0o644)
        nginx = self.http()
        url = nginx.url("doc.xml")
        urls_dir = os.path.join(self.out, "docs")
        connections = []
        offset = [0]

        def before(which):
            offset[0] = nginx.log_size()
            os.makedirs(urls_dir, exist_ok=True)

        def after(which, outcome):
            time.sleep(0.05)  # nginx writes its log line after the answer
            used, requests = nginx.connections_since(offset[0])
            if requests != count:
                raise BenchError("small-requests: nginx logged %d requests" % requests)
            if which == 0:
                connections.append(used)
            self.remove_outputs()

        mine, theirs = alternate(
            self.runs, [self.qx, "small-requests", url, str(count)],
            ["curl", "-sSf", "%s?n=[1-%d]" % (url, count), "-o", os.path.join(urls_dir, "#1.xml")],
            before, after)
        ours_s = median([o.seconds for o in mine])
        ref_s = median([o.seconds for o in theirs])
        self.row("small-requests", ours_s, ref_s, ref_s / ours_s, ratio_text="curl / ours")
        self.goal("small-requests", ref_s / ours_s, ">=", 1.0)
        self.goal("small-requests-connections", max(connections[1:] or connections), "==", 1,
                  fmt="%d")

    def xml_load(self):
        path = os.path.join(self.data, "features.gml")
        measure([self.qx, "make-gml", path, str(200 * 1000 * 1000)])
        mine, theirs = alternate(self.runs, [self.qx, "xml-load", path],
                                 ["xmllint", "--noout", path])
        ours_s = median([o.seconds for o in mine])
        ref_s = median([o.seconds for o in theirs])
        self.row("xml-load", ours_s, ref_s, ours_s / ref_s, ratio_text="ours / xmllint")
        self.goal("xml-load", ours_s / ref_s, "<=", 1.1)
        os.remove(path)

    def reader_walk(self):
        small, large = alternate(self.runs, [self.qx, "reader-walk", "100000"],
                                 [self.qx, "reader-walk", "200000"])
        t100 = median([o.field("seconds") for o in small])
        t200 = median([o.field("seconds") for o in large])
        self.row("reader-walk 200k vs 100k", t200, t100, t200 / t100, ratio_text="200k / 100k")
        self.goal("reader-walk", t200 / t100, "<=", 2.2)

    def server_list(self):
        one, two = alternate(self.runs, [self.qx, "server-list", "1000", self.out],
                             [self.qx, "server-list", "2000", self.out])
        c1 = median([o.field("cpu") for o in one])
        c2 = median([o.field("cpu") for o in two])
        self.row("server-list CPU 2000 vs 1000", c2, c1, c2 / c1, ratio_text="2000 / 1000")
        self.goal("server-list", c1, "<", 1.0, fmt="%.3f s CPU")
        self.goal("server-list-scaling", c2 / c1, "<=", 2.5)

    # The flat interface and FTP: run when bench/qx_bench_flat is built.
    def flat_program(self):
        path = os.path.join(self.build, "bench", "qx_bench_flat")
        return path if os.access(path, os.X_OK) else None

    def flat_content(self):
        flat = self.flat_program()
        if not flat:
            self.notes.append("flat-content: not run, the flat interface is not built yet")
            return
        size = 512 * MiB
        self.data_file("flat.bin", size)
        url = self.http().url("flat.bin")
        target = os.path.join(self.out, "flat.bin")

        def check():
            if os.path.getsize(target) != size:
                raise BenchError("flat-content: the file has %d bytes" % os.path.getsize(target))

        self.transfer("flat-content", [flat, "content", url, target],
                      ["curl", "-sSf", "-o", target, url], check, 0.95)

    def ftp_transfers(self):
        flat = self.flat_program()
        if not flat:
            self.notes.append("ftp-get, ftp-put: not run, FTP of the flat interface is not built yet")
            return
        size = 512 * MiB
        root = os.path.join(self.work, "ftp")
        os.makedirs(root, exist_ok=True)
        local = self.data_file("ftp.bin", size)
        shutil.copyfile(local, os.path.join(root, "get.bin"))
        if not self.ftp:
            self.ftp = FtpServer(root)
            self.servers.append(self.ftp)
        target = os.path.join(self.out, "get.bin")
        put = os.path.join(root, "put.bin")

        def got():
            if os.path.getsize(target) != size:
                raise BenchError("ftp-get: the file has %d bytes" % os.path.getsize(target))

        def stored():
            if os.path.getsize(put) != size:
                raise BenchError("ftp-put: the server stored %d bytes" % os.path.getsize(put))
            os.remove(put)

        # Both clients in active mode, as the flat interface's connections are.
        active = ["--ftp-port", "-"]
        port = str(self.ftp.port)
        user, password = FtpServer.USER, FtpServer.PASSWORD
        self.transfer("ftp-get", [flat, "ftp-get", port, user, password, "get.bin", target],
                      ["curl", "-sSf"] + active + ["-o", target, self.ftp.url("get.bin")], got, 0.9)
        self.transfer("ftp-put", [flat, "ftp-put", port, user, password, local, "put.bin"],
                      ["curl", "-sSf"] + active + ["-T", local, self.ftp.url("put.bin")], stored,
                      0.9)


    def gzip_gml(self):
        path = os.path.join(self.data, "features50.gml")
        if not os.path.exists(path):
            measure([self.qx, "make-gml", path, str(50 * 1000 * 1000)])
            os.chmod(path, 0o644)
        size = os.path.getsize(path)
        url = self.slow_http().url("gzip/features50.gml")
        target = os.path.join(self.out, "features50.gml")

        def check():
            if os.path.getsize(target) != size:
                raise BenchError("gzip-gml: the file has %d bytes" % os.path.getsize(target))

        compressed, _ = self.transfer(
            "gzip-gml", [self.qx, "get-file", url, target, "compressed"],
            ["curl", "-sSf", "--compressed", "-o", target, url], check, 0.95)

        def after(which, outcome):
            check()
            self.remove_outputs()

        on, off = alternate(self.runs, [self.qx, "get-file", url, target, "compressed"],
                            [self.qx, "get-file", url, target, "plain"], after=after)
        on_s = median([o.seconds for o in on])
        off_s = median([o.seconds for o in off])
        self.row("gzip-gml vs uncompressed", on_s, off_s, off_s / on_s,
                 ratio_text="uncompressed / compressed")
        self.goal("gzip-gml-gain", off_s / on_s, ">=", 3.5)

    def revalidate(self):
        path = os.path.join(self.data, "caps20.xml")
        if not os.path.exists(path):
            write_capabilities(path, 20 * 1000 * 1000)
            os.chmod(path, 0o644)
        nginx = self.slow_http()
        url = nginx.url("plain/caps20.xml")
        cache = os.path.join(self.work, "revalidate-cache")
        firsts, seconds, not_modified = [], [], 0
        for round_ in range(self.runs + 1):
            shutil.rmtree(cache, ignore_errors=True)
            offset = nginx.log_size()
            outcome = measure([self.qx, "revalidate", url, cache])
            time.sleep(0.05)  # nginx writes its log line after the answer
            with open(nginx.log, "rb") as f:
                f.seek(offset)
                statuses = [line.split()[2] for line in f.read().decode().splitlines()
                            if line.strip()]
            if statuses != ["200", "304"]:
                raise BenchError("revalidate: nginx answered %s" % " ".join(statuses))
            if round_ > 0:
                firsts.append(outcome.field("first"))
                seconds.append(outcome.field("second"))
                not_modified += 1
        first, second = median(firsts), median(seconds)
        self.row("revalidate", second, first, first / second, ratio_text="first / second")
        self.goal("revalidate", first / second, ">=", 5)
        self.goal("revalidate-304", not_modified, "==", self.runs, fmt="%d")

    def retry_after(self):
        if not self.busy:
            self.busy = BusyServer()
            self.servers.append(self.busy)
        waits = []
        for round_ in range(self.runs + 1):
            outcome = measure([self.qx, "get-document", self.busy.url("caps?run=%d" % round_),
                               "2"])
            if round_ > 0:
                waits.append(outcome.field("seconds"))
        wait = median(waits)
        self.row("retry-after (503, Retry-After: 1)", wait, None, None)
        self.goal("retry-after-min", wait, ">=", 1.0)
        self.goal("retry-after-max", wait, "<=", 1.5)


ORDER = ["download", "download-null", "upload", "memory", "small-requests", "xml-load",
         "reader-walk", "server-list", "flat-content", "ftp", "gzip-gml", "revalidate",
         "retry-after", "new-channel-https", "many-threads", "many-tiles-h2", "many-tiles-h1",
         "batch-memory", "soak"]


def describe_machine():
    lines = []
    try:
        with open("/proc/cpuinfo") as f:
            models = [line.split(":", 1)[1].strip() for line in f if line.startswith("model name")]
        lines.append("cpu: %d x %s" % (os.cpu_count(), models[0] if models else "?"))
    except OSError:
        pass
    try:
        with open("/proc/meminfo") as f:
            total = int(f.readline().split()[1])
        lines.append("memory: %.1f GiB" % (total / 1024.0 / 1024.0))
    except OSError:
        pass
    for cmd in (["uname", "-r"], ["curl", "--version"], ["nginx", "-v"], ["xmllint", "--version"]):
        try:
            result = subprocess.run(cmd, capture_output=True, text=True)
            text = (result.stdout or result.stderr).splitlines()
            lines.append("%s: %s" % (cmd[0], text[0] if text else "?"))
        except OSError:
            pass
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--only", default=",".join(ORDER))
    args = parser.parse_args()
    chosen = args.only.split(",")
    unknown = [name for name in chosen if name not in ORDER]
    if unknown:
        print("unknown benchmarks: %s (known: %s)" % (", ".join(unknown), ", ".join(ORDER)))
        return 2

    work = tempfile.mkdtemp(prefix="qx-bench-", dir=os.environ.get("TMPDIR", "/tmp"))
    # The library's response cache goes to the work folder, not the user's.
    os.environ["XDG_CACHE_HOME"] = os.path.join(work, "cache-home")
    bench = Bench(os.path.abspath(args.build), work, args.runs)
    steps = {"download": bench.download, "download-null": bench.download_null,
             "upload": bench.upload, "memory": bench.memory,
             "small-requests": bench.small_requests, "xml-load": bench.xml_load,
             "reader-walk": bench.reader_walk, "server-list": bench.server_list,
             "flat-content": bench.flat_content, "ftp": bench.ftp_transfers,
             "gzip-gml": bench.gzip_gml, "revalidate": bench.revalidate,
             "retry-after": bench.retry_after,
             "new-channel-https": bench.new_channel_https, "many-threads": bench.many_threads,
             "many-tiles-h2": bench.many_tiles_h2, "many-tiles-h1": bench.many_tiles_h1,
             "batch-memory": bench.batch_memory,
             "soak": lambda: run_soak(bench, measure, BenchError)}
    failed = False
    start = time.time()
    try:
        for name in ORDER:
            if name in chosen:
                print("running %s ..." % name, flush=True)
                steps[name]()
    except BenchError as e:
        print("bench error: %s" % e)
        failed = True
    finally:
        bench.close()
        shutil.rmtree(work, ignore_errors=True)

    print()
    for line in describe_machine():
        print(line)
    print("runs: %d each after a warm-up, alternating; medians; %.0f s in all" %
          (args.runs, time.time() - start))
    print()
    header = ("benchmark", "ours", "reference", "ratio")
    widths = [max(len(r[i]) for r in bench.rows + [header]) for i in range(4)]
    for r in [header] + bench.rows:
        print("  ".join(r[i].ljust(widths[i]) for i in range(4)).rstrip())
    print()
    for note in bench.notes:
        print("note: " + note)
    for line in bench.goals:
        print(line)
    if failed:
        return 2
    return 1 if any(line.endswith("MISS") for line in bench.goals) else 0


if __name__ == "__main__":
    sys.exit(main())
