#!/usr/bin/env bash
# The web service beside nginx in the same run (the machine is shared, so only ratios within one
# run compare): "settings" and a 130 KB map with wrk at 64 and 256 connections, a fresh request
# while 1,000 idle, 200 half-sent and 20 dripping connections are held and while more idle ones
# than the service's limit are held, "login" at the default hash alone and in a crowd (with
# "settings" answered meanwhile), and "win" results at 64 connections ended by kill -9, counting
# what was acknowledged against what the database kept.
#
#   bash bench/web/run.sh [build-dir]
#
# Environment: BENCH_SECONDS (5), SERVER_CORES (0-3) for both servers, LOAD_CORES (4-11) for the
# load, PWHASH_OPS / PWHASH_MEM_KIB (the service's own 2 and 65536). Loopback only; the script
# starts its own nginx with a config of its own and stops everything it started.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
server="$build/kolvane-server"
hostile="$build/bench/web/web_hostile"
seconds=${BENCH_SECONDS:-5}
serverCores=${SERVER_CORES:-0-3}
loadCores=${LOAD_CORES:-4-11}
[ -x "$server" ] || { echo "no $server: build it first" >&2; exit 1; }
[ -x "$hostile" ] || { echo "no $hostile: build it first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (scripts/setup installs it)" >&2; exit 1; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
cores=$(( $(taskset -c "$serverCores" nproc) ))

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

freePort() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

mkdir -p "$tmp/maps" "$tmp/nginx/www/maps" "$tmp/nginx/logs"
head -c 133120 /dev/urandom >"$tmp/maps/bg_bench.jpg"
cp "$tmp/maps/bg_bench.jpg" "$tmp/nginx/www/maps/"

# Starts kolvane-server on the server cores; sets web to its web port and serverPid.
startServer() {
  local log="$tmp/server.log"
  taskset -c "$serverCores" "$server" --hub-port 0 --web-port 0 --db "$tmp/kolvane.db" --maps-dir "$tmp/maps" \
    --access-log off --hub-loops 1 "$@" >"$log" 2>&1 </dev/null &
  serverPid=$!
  pids+=($serverPid)
  for _ in $(seq 1 200); do
    web=$(grep -so 'web service on http://127.0.0.1:[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    [ -n "$web" ] && return
    sleep 0.05
  done
  echo "kolvane-server did not start:" >&2; cat "$log" >&2; exit 1
}

# "rate p99" of one wrk run: url, connections, [seconds].
run() {
  local c=$2 threads=$(( $2 < 8 ? $2 : 8 ))
  taskset -c "$loadCores" wrk -t"$threads" -c"$c" -d"${3:-$seconds}s" --timeout 10s --latency "$1" | tee -a "$tmp/wrk.txt" |
    awk '/Requests\/sec/ {r=$2} / 99%/ {p=$2} END {print r, p}'
}
ms() { awk -v t="$1" 'BEGIN { if (t ~ /us$/) printf "%.2f", t/1000; else if (t ~ /ms$/) printf "%.2f", t+0; else printf "%.2f", t*1000 }'; }
row() { printf '%-50s %12s %10s %10s\n' "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

pwOps=${PWHASH_OPS:-2}
pwKib=${PWHASH_MEM_KIB:-65536}
startServer --pwhash-ops "$pwOps" --pwhash-mem-kib "$pwKib"
base="http://127.0.0.1:$web/data2.php"
curl -sf "$base?action=register&playername=bench&password=bench-pass&email=bench@example.org&country=Chad" >"$tmp/reg.json"
token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$tmp/reg.json")

# nginx with the same settings reply and map as files, on the same cores.
curl -sf "$base?action=settings" >"$tmp/nginx/www/settings.json"
chmod -R a+rX "$tmp"  # nginx workers drop root
np=$(freePort)
cat >"$tmp/nginx/nginx.conf" <<CONF
worker_processes $cores;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  server {
    listen 127.0.0.1:$np backlog=4096;
    root $tmp/nginx/www;
    default_type application/json;
  }
}
CONF
taskset -c "$serverCores" "$nginx" -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" -g 'daemon off;' </dev/null &
pids+=($!)
for _ in $(seq 1 100); do curl -sf "http://127.0.0.1:$np/settings.json" >/dev/null && break; sleep 0.05; done
ng="http://127.0.0.1:$np"

echo "servers on cores $serverCores ($cores), load on $loadCores; ${seconds}s per wrk run"
row "run" "requests/s" "p99 ms" "x nginx"
for c in 64 256; do
  read -r nr np99 < <(run "$ng/settings.json" $c)
  read -r sr sp99 < <(run "$base?action=settings" $c)
  row "nginx settings.json, $c connections" "$nr" "$(ms "$np99")" "1.00"
  row "settings, $c connections" "$sr" "$(ms "$sp99")" "$(ratio "$sr" "$nr")"
done
read -r nr np99 < <(run "$ng/maps/bg_bench.jpg" 64)
read -r sr sp99 < <(run "http://127.0.0.1:$web/maps/bg_bench.jpg" 64)
row "nginx 130 KB map, 64 connections" "$nr" "$(ms "$np99")" "1.00"
row "130 KB map, 64 connections" "$sr" "$(ms "$sp99")" "$(ratio "$sr" "$nr")"

echo "-- 1,000 idle, 200 half-sent and 20 dripping connections held, then fresh requests one by one"
echo "nginx:    $("$hostile" hold "$np" /settings.json 1000 200 20 100)"
echo "settings: $("$hostile" hold "$web" "/data2.php?action=settings" 1000 200 20 100)"

echo "-- 4,352 idle connections from 22 addresses, past the service's limit of 4,096, then fresh requests one by one"
echo "settings: $("$hostile" hold "$web" "/data2.php?action=settings" 4352 0 0 20)"

login="$base?action=login&playername=bench&password=bench-pass"
read -r one onep99 < <(run "$login" 1)
read -r crowd crowdp99 < <(run "$login" 64 $(( seconds * 2 )))
# "settings" answered during a crowd of 64 logging in.
taskset -c "$loadCores" wrk -t8 -c64 -d"$(( seconds * 2 ))s" --timeout 20s "$login" >/dev/null &
crowdPid=$!
sleep 1
read -r during duringp99 < <(run "$base?action=settings" 8 "$(( seconds ))")
wait $crowdPid || true
target=$(awk -v c="$cores" -v one="$one" 'BEGIN { printf "%.1f", 0.8 * c * one }')
row "login alone (one hash: $(awk -v r="$one" 'BEGIN { printf "%.0f ms", 1000 / r }'))" "$one" "$(ms "$onep99")" ""
row "login, 64 connections (target 0.8 x $cores / hash = $target)" "$crowd" "$(ms "$crowdp99")" ""
row "settings during 64 logging in" "$during" "$(ms "$duringp99")" ""

echo "-- \"win\" at 64 connections for ${seconds}s, then kill -9"
ack=$("$hostile" results "$web" "/data2.php?action=win&playername=bench&token=$token" "$seconds" 64 "$serverPid")
echo "$ack"
wait "$serverPid" 2>/dev/null || true
startServer --pwhash-ops "$pwOps" --pwhash-mem-kib "$pwKib"
wins=$(curl -sf "http://127.0.0.1:$web/data2.php?action=login&playername=bench&password=bench-pass" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["wins"])')
acked=$(echo "$ack" | awk '{print $2}')
echo "after the kill the database holds $wins wins; $acked were acknowledged: $([ "$wins" -ge "$acked" ] && echo "none lost" || echo "LOST $((acked - wins))")"
grep -E 'Non-2xx|Socket errors' "$tmp/wrk.txt" | sort | uniq -c || true
