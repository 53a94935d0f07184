#!/usr/bin/env bash
# Install into a scratch prefix, then build and run the consumer through
# find_package and through pkg-config.
set -euo pipefail
work=$(mktemp -d)
server_pid=
ftp_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$ftp_pid" ]; then kill "$ftp_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
cmake --install "$QX_BUILD_DIR" --prefix "$prefix" >/dev/null

# The tool and its manual page come with the library; the tool finds its
# libraries without help.
test -f "$prefix/share/man/man1/qxws.1"
env -u LD_LIBRARY_PATH "$prefix/bin/qxws" help >/dev/null

cmake -S "$QX_SOURCE_DIR/tests/package/consumer" -B "$work/cmake-build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$work/cmake-build/consumer"

libdir=$(ls -d "$prefix"/lib*/pkgconfig | head -1)
export PKG_CONFIG_PATH="$libdir"
g++ -std=c++20 "$QX_SOURCE_DIR/tests/package/consumer/main.cpp" -o "$work/pc-consumer" \
  $(pkg-config --cflags --libs quorvex-webserviceutil)
LD_LIBRARY_PATH="$prefix/lib:$(dirname "$libdir")" "$work/pc-consumer"

# A host written in C: the flat interface, compiled as C against the
# installed headers, fetching a page from the scripted test server and
# listing a directory of a real FTP server.
cat >"$work/routes.json" <<'ROUTES'
{"routes": [{"path": "/page", "body": "hello from the flat interface"}]}
ROUTES
python3 "$QX_SOURCE_DIR/tests/servers/qx_test_server.py" --routes "$work/routes.json" \
  --log "$work/requests.log" --port-file "$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

mkdir -p "$work/ftp-root/maps/tiles"
printf 'towns' >"$work/ftp-root/maps/towns.gml"
/usr/bin/python3 "$QX_SOURCE_DIR/tests/servers/qx_ftp_server.py" --root "$work/ftp-root" \
  --log "$work/ftp.log" --port-file "$work/ftp-port" --user host --password secret &
ftp_pid=$!
for _ in $(seq 100); do [ -s "$work/ftp-port" ] && break; sleep 0.1; done
ftp_port=$(cat "$work/ftp-port")

gcc -std=c11 -Wall -Wextra -Werror -pedantic -x c \
  "$QX_SOURCE_DIR/tests/package/flat_consumer/flat_client.c" -o "$work/flat-client" \
  $(pkg-config --cflags --libs quorvex-webserviceutil)
output=$(LD_LIBRARY_PATH="$prefix/lib:$(dirname "$libdir")" \
  "$work/flat-client" get "http://127.0.0.1:$port/page" \
  ls "127.0.0.1 $ftp_port host secret /maps" | LC_ALL=C sort)
expected=$'- towns.gml\nd tiles\nhello from the flat interface\nstatus 200 length 29'
if [ "$output" != "$expected" ]; then
  printf 'flat client printed:\n%s\n' "$output" >&2
  exit 1
fi
echo "flat client ok"
