#!/usr/bin/env bash
# The guided demo behind `./run demo`: starts a local MapServer (WMS and WFS)
# and a location-services test server on 127.0.0.1, walks through a GIS
# host's typical day with the qxws tool, and stops what it started.
#
#   tools/qxws/demo.sh path/to/qxws
set -uo pipefail
qxws=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
servers=$root/tests/servers
demo=$root/tools/qxws/demo
python=/usr/bin/python3
[ -x "$python" ] || python=python3

work=$(mktemp -d "${TMPDIR:-/tmp}/qxws-demo-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for_port() { # port-file name
  for _ in $(seq 300); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  echo "demo: the $2 did not start" >&2
  exit 1
}

say() { printf '\n== %s\n' "$*"; }
explain() { printf '   %s\n' "$@"; }
# Shows a qxws command, runs it, and shows how it ended.
step() {
  printf '\n   $ qxws'
  local a
  for a in "$@"; do
    if [[ $a =~ [^A-Za-z0-9_./:,=@%+-] ]]; then printf " '%s'" "$a"; else printf ' %s' "$a"; fi
  done
  printf '\n'
  "$qxws" "$@" < /dev/null 2>&1 | sed 's/^/   | /'
  local rc=${PIPESTATUS[0]}
  printf '   (exit code %s)\n' "$rc"
  return 0
}

# --- the servers ---------------------------------------------------------------
cat > "$work/mapserver.conf" <<CONF
CONFIG
  ENV
    MS_MAPFILE "$servers/mapserver/qx_towns.map"
  END
END
CONF
"$python" "$servers/qx_cgi_host.py" --cgi /usr/lib/cgi-bin/mapserv --port-file "$work/maps.port" \
  --env "MAPSERVER_CONFIG_FILE=$work/mapserver.conf" >"$work/maps.log" 2>&1 &
pids+=($!)
cat > "$work/routes.json" <<JSON
{"routes": [
  {"path": "/xls", "method": "GET", "query": "VersionInfo",
   "headers": [["Content-Type", "text/xml; charset=utf-8"]], "body_file": "$demo/xls_version.xml"},
  {"path": "/xls", "method": "POST",
   "body_contains": ["methodName=\"Geocode\"", "clientName=\"demo\"", "clientPassword=\"demo-pass\""],
   "headers": [["Content-Type", "text/xml; charset=utf-8"]], "body_file": "$demo/xls_answer.xml"},
  {"path": "/xls", "method": "POST",
   "headers": [["Content-Type", "text/xml; charset=utf-8"]], "body_file": "$demo/xls_denied.xml"},
  {"path": "/layers", "status": 503, "times": 1, "headers": [["Retry-After", "1"]], "body": "busy"},
  {"path": "/layers", "headers": [["Content-Type", "text/xml"], ["ETag", "\"layers-1\""]],
   "body": "<layers><layer>towns</layer></layers>"},
  {"path": "/busy", "status": 503, "headers": [["Retry-After", "1"]], "body": "busy"},
  {"path": "/gateway", "headers": [["Content-Type", "text/xml"]], "body_file": "$demo/gateway.html"},
  {"path": "/secure", "headers": [["Content-Type", "text/xml"]], "body": "<ok/>",
   "auth": {"scheme": "Basic", "user": "demo", "password": "demo-pass", "realm": "demo maps"}}
]}
JSON
"$python" "$servers/qx_test_server.py" --routes "$work/routes.json" --log "$work/xls.log" \
  --port-file "$work/xls.port" >"$work/xls.out" 2>&1 &
pids+=($!)
wait_for_port "$work/maps.port" "local MapServer"
wait_for_port "$work/xls.port" "location-services test server"
maps=http://127.0.0.1:$(cat "$work/maps.port")/ows
ls=http://127.0.0.1:$(cat "$work/xls.port")
cd "$work"

say "Two servers run on this machine for the demo"
explain "MapServer (WMS and WFS) with three towns:  $maps" \
        "a location-services test server:           $ls/xls"

# --- the day -----------------------------------------------------------------
say "1. The host keeps its map servers in a list file, one of them the default"
explain "Passwords are stored encrypted; 'show' tells only whether one is stored."
printf 'demo-pass\n' > password.txt
step servers wms wms-servers.xml add "$maps" --description "Town maps" --timeouts 10,10,30 \
  --pixel-limits 4096,4096 --default
step servers wms wms-servers.xml add "$ls/secure" --description "Maps behind a login" \
  --user demo --password-file password.txt
step servers wms wms-servers.xml list
step servers wms wms-servers.xml show "$ls/secure" --user demo

say "2. A WebCommunicate for the default server, with its time-outs: the WMS capabilities"
explain "--document asks for an XML document and checks it; --timeouts are connect, send, receive."
step get "$maps" --query 'SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities' --document \
  --timeouts 10,10,30 -o capabilities.xml
explain "Names in the capabilities: $(grep -o '<Name>[^<]*</Name>' capabilities.xml | sed 's/<[^>]*>//g' | tr '\n' ' ')"

say "3. A map image, written to a file"
step get "$maps" --query 'SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=towns&STYLES=&CRS=EPSG:4326&BBOX=40,-10,60,20&WIDTH=256&HEIGHT=256&FORMAT=image/png' \
  -o towns.png
explain "towns.png: $(head -c 4 towns.png | tail -c 3) image, $(wc -c < towns.png) bytes:" \
        "Brussels, Paris and Berlin as red dots with their names"

say "3b. Which axis comes first: the table that ships with the library"
explain "WMS 1.3 and WFS 2.0 name systems as URNs and URIs; qxws asks QXIsFirstAxisNorthSouthForName," \
        "which answers them as their EPSG codes (IsFirstAxisNorthSouth takes them as text: false)."
table=$(dirname "$qxws")/../../share/quorvex/CSYSInfo.xml
[ -f "$table" ] || table=$(dirname "$qxws")/../share/quorvex/CSYSInfo.xml
if [ ! -f "$table" ]; then
  echo "demo: no axis table beside $qxws (build the qx_axis_table target)" >&2
  exit 1
fi
step axis "$(realpath "$table")" EPSG:4326 urn:ogc:def:crs:EPSG::4326 \
  http://www.opengis.net/def/crs/EPSG/0/3857

say "4. The towns as WFS features, streamed to a file (on a terminal with a progress line)"
printf '\n   $ qxws get %s --query ...GetFeature... -o towns.gml\n' "$maps"
"$qxws" get "$maps" --query 'SERVICE=WFS&VERSION=2.0.0&REQUEST=GetFeature&TYPENAMES=towns' \
  -o towns.gml < /dev/null
explain "Towns received: $(grep -o '<ms:name>[^<]*</ms:name>' towns.gml | sed 's/<[^>]*>//g' | tr '\n' ' ')"

say "4b. What qxws switches on, and what a library host gets without asking"
explain "A library host that sets nothing gets exactly the documented behaviour: one request a call," \
        "no compressed answers, no response cache. qxws switches all three on for its users:" \
        "a busy server is asked again after the wait it names, and a document with an ETag is kept" \
        "(here in the demo's own cache folder) and asked about again before it is used."
export XDG_CACHE_HOME="$work/cache"
step get "$ls/layers" --document -o layers.xml
step cache list
explain "--retry 0 --no-compressed --no-cache: what a library host gets by default."
step get "$ls/busy" --document --retry 0 --no-compressed --no-cache

say "5. The location-services server: its version, and a geocoding request"
explain "qxws xls builds the request with OrvantaXmlUtil (a SOAP envelope with the client's" \
        "credentials), posts it as a document, and reads the answer's XLS element."
step xls version "$ls/xls"
step xls geocode "$ls/xls" "Grand-Place, Brussels" --user demo --password-file password.txt

say "6. When things go wrong, the library says why"
explain "A URL that is not one:"
step get "htp//maps.example/wms" --document
explain "A host that does not answer:"
step get "http://127.0.0.1:9/wms" --document --timeouts 5,5,5
explain "A gateway that answers with an HTML page:"
step get "$ls/gateway" --document
explain "A service exception from MapServer (a layer it does not have):"
step get "$maps" --query 'SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=nowhere' --document
explain "A file of your own that cannot be written, named before anything is sent:"
step get "$maps" --query 'SERVICE=WMS&REQUEST=GetCapabilities' -o /no/such/dir/capabilities.xml
explain "A server that asks for a login, without anyone at a terminal to answer:"
step get "$ls/secure" --document
explain "The same with the user's password from a file:"
step get "$ls/secure" --document --user demo --password-file password.txt
explain "The location-services server refuses the credentials (a SOAP fault):"
printf 'not-the-password\n' > wrong.txt
step xls geocode "$ls/xls" "Grand-Place, Brussels" --user demo --password-file wrong.txt

say "7. Inside a host: the library's classes at work"
"$qxws" demo < /dev/null | sed 's/^/   /'

say "Done: the demo servers are stopped and its files removed."
