#!/usr/bin/env bash
# The engine towards hosts with limits: a host on loopback that allows 4 picture requests a
# second and refuses the rest (429, Retry-After: 1), 40 pictures of 20 KB; the whole run's
# speed limit, --limit-rate 2M over 100 pictures of 200 KB; and nginx's own limit_req at 4
# requests a second on the pictures of a directory listing, downloaded by moque-cli as a user
# does (--kind web --albums all, 40 of 20 KB): without a burst, without a burst and with
# "Retry-After: 1" on its refusals, with burst=5 nodelay, and two such hosts at once (80
# pictures on one page, 40 on each host). Prints one line each:
#   refusing host 40 x 20 KB at 4/s: wall_ms=... saved=... failed=... exit=...
#   limit-rate 2M 100 x 200 KB: wall_ms=... saved=... failed=... exit=...
#   nginx 4 r/s 40 x 20 KB: wall_ms=... saved=... failed=... exit=...
#   nginx 4 r/s Retry-After 40 x 20 KB: ...
#   nginx 4 r/s burst=5 nodelay 40 x 20 KB: ...
#   nginx 4 r/s 2 hosts 80 x 20 KB: ...
#
#   bench/host_manners.sh [BUILD_DIR]      (default: build; needs download_bench and moque-cli built)
# Environment: TASKS (default 5).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/nginx.sh"
build=${1:-build}
bench="$build/bench/download_bench"
cli="$build/cli/moque-cli"
tasks=${TASKS:-5}
for tool in python3 nginx curl "$bench" "$cli"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/moque-manners-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# serve FOLDER RATE: a host on a free port, its port in $port once it listens. Started by this
# shell itself (not in a $(...) subshell), so that the cleanup knows it and ends it.
serve() {
  port=$(free_port)
  python3 "$here/refusing_host.py" "$port" "$2" "$1" >"$work/host-$port.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q ready "$work/host-$port.log" 2>/dev/null && break; sleep 0.05; done
}
# once LABEL LIST [OPTIONS...]: one engine run over the list.
once() {
  local label=$1 list=$2 out="$work/out" line status=0
  shift 2
  rm -rf "$out" && mkdir -p "$out"
  line=$("$bench" "$list" "$out" "$tasks" "$@") || status=$?
  echo "$label: $(echo "$line" | grep -o 'wall_ms=[0-9]*') $(echo "$line" | grep -o 'saved=[0-9]* failed=[0-9]*') exit=$status"
}

mkdir -p "$work/refusing" "$work/paced"
for i in $(seq -w 1 40); do head -c 20480 /dev/urandom >"$work/refusing/p$i.jpg"; done
for i in $(seq -w 1 100); do head -c 204800 /dev/urandom >"$work/paced/p$i.jpg"; done

serve "$work/refusing" 4
ls "$work/refusing" | sed "s|^|http://127.0.0.1:$port/|" >"$work/refusing.list"
once "refusing host 40 x 20 KB at 4/s" "$work/refusing.list"

serve "$work/paced" 1000000
ls "$work/paced" | sed "s|^|http://127.0.0.1:$port/|" >"$work/paced.list"
once "limit-rate 2M 100 x 200 KB" "$work/paced.list" --limit-rate 2M

# nginx on loopback: limit_req at 4 requests a second on the pictures (each set its own zone),
# the listings free; the second host on 127.0.0.2.
mkdir -p "$work/www" "$work/nginx"
for set in nob ra burst two two2; do
  mkdir -p "$work/www/$set"
  for i in $(seq -w 1 40); do head -c 20480 /dev/urandom >"$work/www/$set/p$i.jpg"; done
done
port=$(free_port) port2=$(free_port)
{
  echo "<html><head><title>two hosts</title></head><body>"
  for i in $(seq -w 1 40); do
    echo "<img src=\"http://127.0.0.1:$port/two/p$i.jpg\"><img src=\"http://127.0.0.2:$port2/two2/p$i.jpg\">"
  done
  echo "</body></html>"
} >"$work/www/two/index.html"
chmod -R a+rX "$work"
zones=()
for zone in nob ra burst two two2; do zones+=("limit_req_zone \$binary_remote_addr zone=$zone:1m rate=4r/s;"); done
nginx_config "$work" "${zones[@]}" "limit_req_status 429;" \
  "server { listen 127.0.0.1:$port; root $work/www; autoindex on;
    location ~ ^/nob/.*\\.jpg\$ { limit_req zone=nob; }
    location ~ ^/ra/.*\\.jpg\$ { limit_req zone=ra; add_header Retry-After 1 always; }
    location ~ ^/burst/.*\\.jpg\$ { limit_req zone=burst burst=5 nodelay; }
    location ~ ^/two/.*\\.jpg\$ { limit_req zone=two; } }" \
  "server { listen 127.0.0.2:$port2; root $work/www; location ~ \\.jpg\$ { limit_req zone=two2; } }" \
  >"$work/nginx/nginx.conf"
[ "$(id -u)" -eq 0 ] && sed -i '1i user root;' "$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
for _ in $(seq 50); do
  curl -sf "http://127.0.0.1:$port/nob/" -o /dev/null && curl -sf "http://127.0.0.2:$port2/two2/" -o /dev/null && break
  sleep 0.1
done
# The limit's own window empties between sets: each starts as a new visitor would.
# download LABEL ADDRESS: moque-cli download of every album of the page, a settings file and
# no archive of its own.
download() {
  local label=$1 address=$2 out="$work/out" status=0 start end summary
  rm -rf "$out" "$work/home" && mkdir -p "$out" "$work/home"
  sleep 1
  start=$(date +%s%N)
  summary=$(MOQUE_CONFIG="$work/home/config.ini" "$cli" download --kind web --user "$address" --albums all \
              --dir "$out" --tasks "$tasks" --no-archive 2>"$work/cli.err" | tail -1) || status=$?
  end=$(date +%s%N)
  local saved failed
  saved=$(sed -n 's/^Saved \([0-9]*\),.*/\1/p' <<<"$summary")
  failed=$(sed -n 's/^Saved [0-9]*, failed \([0-9]*\),.*/\1/p' <<<"$summary")
  echo "$label: wall_ms=$(((end - start) / 1000000)) saved=${saved:-0} failed=${failed:-0} exit=$status"
}
download "nginx 4 r/s 40 x 20 KB" "http://127.0.0.1:$port/nob/"
download "nginx 4 r/s Retry-After 40 x 20 KB" "http://127.0.0.1:$port/ra/"
download "nginx 4 r/s burst=5 nodelay 40 x 20 KB" "http://127.0.0.1:$port/burst/"
download "nginx 4 r/s 2 hosts 80 x 20 KB" "http://127.0.0.1:$port/two/index.html"
