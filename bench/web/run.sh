#!/usr/bin/env bash
# Throughput of the web service's "settings" and "login" with wrk at a fixed concurrency, beside
# nginx serving the same settings JSON as a static file in the same run; the ratio over nginx is
# the figure (the machine is shared, so only ratios within one run compare).
#
#   bash bench/web/run.sh [build-dir]
#
# Environment: BENCH_SECONDS (10), BENCH_CONNECTIONS (16), BENCH_THREADS (4), and PWHASH_OPS /
# PWHASH_MEM_KIB for the Argon2id cost of the login run (default: the service's own, 2 and 65536).
# Everything listens on 127.0.0.1 only; the script starts its own nginx with a config of its own.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
server="$build/kolvane-server"
seconds=${BENCH_SECONDS:-10}
conns=${BENCH_CONNECTIONS:-16}
threads=${BENCH_THREADS:-4}
[ -x "$server" ] || { echo "no $server: build it first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (scripts/setup installs it)" >&2; exit 1; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

freePort() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Starts kolvane-server with the given extra options; sets web to its web port.
startServer() {
  local log="$tmp/server.log"
  "$server" --hub-port 0 --web-port 0 --db "$tmp/kolvane.db" --maps-dir "$tmp" --access-log off "$@" \
    >"$log" 2>&1 </dev/null &
  pids+=($!)
  for _ in $(seq 1 200); do
    web=$(grep -so 'web service on http://127.0.0.1:[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    [ -n "$web" ] && return
    sleep 0.05
  done
  echo "kolvane-server did not start:" >&2; cat "$log" >&2; exit 1
}

# Requests per second of one wrk run (connections: $2, default $conns).
rate() {
  local c=${2:-$conns}
  wrk -t"$(( c < threads ? c : threads ))" -c"$c" -d"${seconds}s" --timeout 10s "$1" | tee -a "$tmp/wrk.txt" |
    awk '/Requests\/sec/ {print $2}'
}

pwOps=${PWHASH_OPS:-2}
pwKib=${PWHASH_MEM_KIB:-65536}
startServer --pwhash-ops "$pwOps" --pwhash-mem-kib "$pwKib"
base="http://127.0.0.1:$web/data2.php"
curl -sf "$base?action=register&playername=bench&password=bench-pass&email=bench@example.org&country=Chad" >/dev/null

# nginx with the same settings reply as a file.
mkdir -p "$tmp/nginx/www" "$tmp/nginx/logs"
curl -sf "$base?action=settings" >"$tmp/nginx/www/settings.json"
chmod a+rx "$tmp" "$tmp/nginx" "$tmp/nginx/www" && chmod a+r "$tmp/nginx/www/settings.json"  # nginx workers drop root
np=$(freePort)
cat >"$tmp/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  server {
    listen 127.0.0.1:$np;
    root $tmp/nginx/www;
    default_type application/json;
  }
}
CONF
"$nginx" -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" -g 'daemon off;' </dev/null &
pids+=($!)
for _ in $(seq 1 100); do curl -sf "http://127.0.0.1:$np/settings.json" >/dev/null && break; sleep 0.05; done

echo "wrk: $threads threads, $conns connections, ${seconds}s per run; $(nproc) cores"
nginxRate=$(rate "http://127.0.0.1:$np/settings.json")
settingsRate=$(rate "$base?action=settings")
loginRate=$(rate "$base?action=login&playername=bench&password=bench-pass")
# One connection: the cost of a single Argon2id check, without contention.
loginOne=$(rate "$base?action=login&playername=bench&password=bench-pass" 1)
printf '%-44s %12s %10s\n' "run" "requests/s" "of nginx"
ratio() { awk -v a="$1" -v b="$nginxRate" 'BEGIN { printf "%.3f", a / b }'; }
printf '%-44s %12s %10s\n' "nginx, static settings.json" "$nginxRate" "1.000"
printf '%-44s %12s %10s\n' "settings" "$settingsRate" "$(ratio "$settingsRate")"
printf '%-44s %12s %10s\n' "login (Argon2id ops $pwOps, mem $pwKib KiB)" "$loginRate" "$(ratio "$loginRate")"
printf '%-44s %12s %10s\n' "login, one connection" "$loginOne" "$(ratio "$loginOne")"
grep -E 'Non-2xx|Socket errors' "$tmp/wrk.txt" || true
