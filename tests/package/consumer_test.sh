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

# The axis table ships with the package.
table=$prefix/share/quorvex/CSYSInfo.xml
test -f "$table"
grep -q '<!-- Coordinate systems whose first axis runs north or south' "$table"
grep -Eq 'Generated from the EPSG dataset v[0-9]' "$table"

# Hosts built against the installed tree start without LD_LIBRARY_PATH: the
# libraries find each other, and each build gives its host a run path.
cmake -S "$QX_SOURCE_DIR/tests/package/consumer" -B "$work/cmake-build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
env -u LD_LIBRARY_PATH "$work/cmake-build/consumer" "$table"
# Installed elsewhere, the host still finds the libraries.
cmake --install "$work/cmake-build" --prefix "$work/host-prefix" >/dev/null
env -u LD_LIBRARY_PATH "$work/host-prefix/bin/consumer" "$table"

libdir=$(ls -d "$prefix"/lib*/pkgconfig | head -1)
export PKG_CONFIG_PATH="$libdir"
g++ -std=c++20 "$QX_SOURCE_DIR/tests/package/consumer/main.cpp" -o "$work/pc-consumer" \
  $(pkg-config --cflags --libs quorvex-webserviceutil)
env -u LD_LIBRARY_PATH "$work/pc-consumer" "$table"

# qxws answers from the installed table when none is named, in every form a
# capabilities document uses, also after the tree has moved.
expected_axes() {
  for code in 4326 3035; do
    for name in "EPSG:$code" "epsg:$code" "urn:ogc:def:crs:EPSG::$code" \
      "http://www.opengis.net/def/crs/EPSG/0/$code"; do
      echo "$name: first axis north-south"
    done
  done
  for code in 3857 32631; do
    for name in "EPSG:$code" "epsg:$code" "urn:ogc:def:crs:EPSG::$code" \
      "http://www.opengis.net/def/crs/EPSG/0/$code"; do
      echo "$name: first axis not north-south (or not in the table)"
    done
  done
}
axis_names() {
  expected_axes | sed 's/: first axis.*//'
}
check_axes() { # qxws
  local shown
  mapfile -t names < <(axis_names)
  shown=$(env -u LD_LIBRARY_PATH "$1" axis "${names[@]}")
  if [ "$shown" != "$(expected_axes)" ]; then
    printf 'qxws axis printed:\n%s\n' "$shown" >&2
    exit 1
  fi
}
check_axes "$prefix/bin/qxws"
mv "$prefix" "$work/moved"
check_axes "$work/moved/bin/qxws"
mv "$work/moved" "$prefix"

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
output=$(env -u LD_LIBRARY_PATH \
  "$work/flat-client" get "http://127.0.0.1:$port/page" \
  ls "127.0.0.1 $ftp_port host secret /maps" | LC_ALL=C sort)
expected=$'- towns.gml\nd tiles\nhello from the flat interface\nstatus 200 length 29'
if [ "$output" != "$expected" ]; then
  printf 'flat client printed:\n%s\n' "$output" >&2
  exit 1
fi
echo "flat client ok"
