#!/usr/bin/env bash
# aria2 daemons as the download engine: 10,000 pictures handed to three daemons (the hand-off
# alone, as moque-cli reports it), and 1,000 x 20 KB downloaded through three daemons, through
# one, and by `moque-cli download`, interleaved, median of RUNS runs. The pictures come from an
# nginx directory listing on loopback, read with the page kind.
#
#   bench/aria2_farm.sh [BUILD_DIR]      (default: build; needs moque-cli built)
# Environment: RUNS (default 3), TASKS (default 5: moque-cli's tasks and each daemon's
# max-concurrent-downloads).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/nginx.sh"
build=${1:-build}
cli="$build/cli/moque-cli"
runs=${RUNS:-3}
tasks=${TASKS:-5}
for tool in nginx aria2c python3 "$cli"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/moque-farm-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www/small" "$work/www/count" "$work/nginx"
for i in $(seq -w 1 1000); do head -c 20480 /dev/urandom >"$work/www/small/p$i.jpg"; done
head -c 2048 /dev/urandom >"$work/www/count.jpg"
python3 -c 'import os, sys
for i in range(1, 10001): os.link(sys.argv[1] + "/count.jpg", "%s/count/p%05d.jpg" % (sys.argv[1], i))' "$work/www"
chmod -R a+rX "$work"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)
nginx_config "$work" "server { listen 127.0.0.1:$port; root $work/www; autoindex on; }" >"$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)

secret=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
export MOQUE_ARIA2_SECRET=$secret
rpcs=() daemon_pids=()
start_daemons() {  # a fresh set of three
  rpcs=() daemon_pids=()
  for d in 1 2 3; do
    local rport
    rport=$(free_port)
    mkdir -p "$work/aria2-$d"
    aria2c --enable-rpc --rpc-listen-port="$rport" --rpc-secret="$secret" --dir="$work/aria2-$d" -q \
      --max-concurrent-downloads="$tasks" --file-allocation=none >"$work/aria2-$d.log" 2>&1 &
    daemon_pids+=($!)
    pids+=($!)
    rpcs+=("http://127.0.0.1:$rport/jsonrpc")
  done
  for rpc in "${rpcs[@]}"; do
    for _ in $(seq 100); do curl -s -o /dev/null "$rpc" && break; sleep 0.1; done
  done
}
stop_daemons() { kill "${daemon_pids[@]}" 2>/dev/null || true; wait "${daemon_pids[@]}" 2>/dev/null || true; }
# Finished downloads stay in a daemon's memory: each run starts without those of the last.
purge() {
  for rpc in "${rpcs[@]}"; do
    curl -s -o /dev/null -d "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"aria2.purgeDownloadResult\",\"params\":[\"token:$secret\"]}" "$rpc"
  done
}
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
json_field() { python3 -c 'import json, sys
for line in sys.stdin:
    o = json.loads(line)
    if o.get("type") == "summary": print(o.get(sys.argv[1], -1))' "$1"; }

# The hand-off of 10,000 pictures (these daemons are ended afterwards, their work untimed).
start_daemons
out=$("$cli" send --kind web --user "http://127.0.0.1:$port/count/" --albums all --dir "$work/out-handoff" \
  --rpc "${rpcs[0]}" --rpc "${rpcs[1]}" --rpc "${rpcs[2]}" --json 2>"$work/handoff.err")
handoff_ms=$(echo "$out" | json_field handoff_ms)
sent=$(echo "$out" | json_field sent)
echo "handoff 10000 pictures to 3 daemons: ${handoff_ms} ms, ${sent} accepted"
stop_daemons
rm -rf "$work/out-handoff"
start_daemons

small="http://127.0.0.1:$port/small/"
declare -A times
for run in $(seq "$runs"); do
  for tool in three one cli; do
    dest="$work/out-$tool"
    rm -rf "$dest"
    mkdir -p "$dest"
    start=$(ms)
    case $tool in
      three) "$cli" send --kind web --user "$small" --albums all --dir "$dest" --wait \
               --rpc "${rpcs[0]}" --rpc "${rpcs[1]}" --rpc "${rpcs[2]}" >/dev/null 2>"$work/$tool.err" ;;
      one) "$cli" send --kind web --user "$small" --albums all --dir "$dest" --wait --rpc "${rpcs[0]}" \
             >/dev/null 2>"$work/$tool.err" ;;
      cli) "$cli" download --kind web --user "$small" --albums all --dir "$dest" --tasks "$tasks" \
             >/dev/null 2>"$work/$tool.err" ;;
    esac
    elapsed=$(($(ms) - start))
    purge
    files=$(find "$dest" -type f -name '*.jpg' | wc -l)
    [ "$files" -eq 1000 ] || { echo "$tool: $files of 1000 files" >&2; cat "$work/$tool.err" >&2; exit 2; }
    times[$tool]+="$elapsed "
  done
done
three=$(echo "${times[three]}" | tr ' ' '\n' | grep . | median)
one=$(echo "${times[one]}" | tr ' ' '\n' | grep . | median)
cli_ms=$(echo "${times[cli]}" | tr ' ' '\n' | grep . | median)
echo "download 1000 x 20 KB: three daemons ${three} ms, one daemon ${one} ms, moque-cli download ${cli_ms} ms (median of $runs)"
