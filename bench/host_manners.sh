#!/usr/bin/env bash
# The engine towards hosts with limits: a host on loopback that allows 4 picture requests a
# second and refuses the rest (429, Retry-After: 1), 40 pictures of 20 KB; and the whole
# run's speed limit, --limit-rate 2M over 100 pictures of 200 KB. Prints one line each:
#   refusing host 40 x 20 KB at 4/s: wall_ms=... saved=... failed=... exit=...
#   limit-rate 2M 100 x 200 KB: wall_ms=... saved=... failed=... exit=...
#
#   bench/host_manners.sh [BUILD_DIR]      (default: build; needs download_bench built)
# Environment: TASKS (default 5).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
bench="$build/bench/download_bench"
tasks=${TASKS:-5}
for tool in python3 "$bench"; do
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
# serve FOLDER RATE: a host on a free port; prints the port once it listens.
serve() {
  local port
  port=$(free_port)
  python3 "$here/refusing_host.py" "$port" "$2" "$1" >"$work/host-$port.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q ready "$work/host-$port.log" 2>/dev/null && break; sleep 0.05; done
  echo "$port"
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

port=$(serve "$work/refusing" 4)
ls "$work/refusing" | sed "s|^|http://127.0.0.1:$port/|" >"$work/refusing.list"
once "refusing host 40 x 20 KB at 4/s" "$work/refusing.list"

port=$(serve "$work/paced" 1000000)
ls "$work/paced" | sed "s|^|http://127.0.0.1:$port/|" >"$work/paced.list"
once "limit-rate 2M 100 x 200 KB" "$work/paced.list" --limit-rate 2M
