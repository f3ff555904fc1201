#!/usr/bin/env bash
# The download engine beside aria2c and curl, on the same picture lists from nginx on
# loopback, in one run: 1,000 pictures of 20 KB, 100 of 2 MB (each tool RUNS times, the
# median wall time and the highest peak RSS are shown), and one picture of 500 MB for the
# engine's memory.
#
#   bench/compare_downloads.sh [BUILD_DIR]      (default: build; needs download_bench built)
# Environment: RUNS (default 3), TASKS (default 5), BIG_MB (default 500, 0 skips it).
set -euo pipefail

build=${1:-build}
bench="$build/bench/download_bench"
runs=${RUNS:-3}
tasks=${TASKS:-5}
big_mb=${BIG_MB:-500}
for tool in nginx aria2c curl /usr/bin/time "$bench"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/moque-bench-XXXXXX)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Pictures.
mkdir -p "$work/www/small" "$work/www/large" "$work/www/big" "$work/nginx"
for i in $(seq -w 1 1000); do head -c 20480 /dev/urandom >"$work/www/small/p$i.jpg"; done
for i in $(seq -w 1 100); do head -c 2097152 /dev/urandom >"$work/www/large/p$i.jpg"; done
[ "$big_mb" -gt 0 ] && head -c $((big_mb * 1048576)) /dev/urandom >"$work/www/big/p1.jpg"
chmod -R a+rX "$work"

# nginx on a free port.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$port; root $work/www; }
}
EOF
[ "$(id -u)" -eq 0 ] && sed -i '1i user root;' "$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/small/p0001.jpg" -o /dev/null && break; sleep 0.1; done

for set in small large big; do
  ls "$work/www/$set" 2>/dev/null | sed "s|^|http://127.0.0.1:$port/$set/|" >"$work/$set.list"
done

# One run of one tool: prints "wall_ms peak_rss_kb files".
run() {
  local tool=$1 set=$2 out="$work/out"
  rm -rf "$out" && mkdir -p "$out"
  sync
  local start end rss
  start=$(date +%s%N)
  case $tool in
    engine)
      rss=$(/usr/bin/time -f %M "$bench" "$work/$set.list" "$out" "$tasks" 2>&1 >/dev/null | tail -1) ;;
    aria2c)
      rss=$(/usr/bin/time -f %M aria2c -j"$tasks" -i "$work/$set.list" -d "$out" -q --allow-overwrite=true \
              --auto-file-renaming=false --file-allocation=none 2>&1 >/dev/null | tail -1) ;;
    curl)
      rss=$(cd "$out" && /usr/bin/time -f %M xargs -P"$tasks" -n1 curl -sf -O <"$work/$set.list" 2>&1 | tail -1) ;;
  esac
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $rss $(find "$out" -type f | wc -l)"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '%-22s %-7s %10s %9s %13s %6s\n' "set" "tool" "wall ms" "x aria2c" "peak RSS MB" "files"
for set in small large; do
  count=$(wc -l <"$work/$set.list")
  label=$([ "$set" = small ] && echo "$count x 20 KB" || echo "$count x 2 MB")
  declare -A wall=() peak=() files=()
  for tool in engine aria2c curl; do
    walls=() max=0
    for _ in $(seq "$runs"); do
      read -r ms rss n < <(run "$tool" "$set")
      walls+=("$ms")
      [ "$rss" -gt "$max" ] && max=$rss
      files[$tool]=$n
    done
    wall[$tool]=$(printf '%s\n' "${walls[@]}" | median)
    peak[$tool]=$max
  done
  for tool in engine aria2c curl; do
    ratio=$(awk -v a="${wall[$tool]}" -v b="${wall[aria2c]}" 'BEGIN {printf "%.2f", a / b}')
    mb=$(awk -v k="${peak[$tool]}" 'BEGIN {printf "%.1f", k / 1024}')
    printf '%-22s %-7s %10s %9s %13s %6s\n' "$label" "$tool" "${wall[$tool]}" "$ratio" "$mb" "${files[$tool]}/$count"
  done
done

if [ "$big_mb" -gt 0 ]; then
  rm -rf "$work/out" && mkdir -p "$work/out"
  line=$("$bench" "$work/big.list" "$work/out" "$tasks")
  echo
  echo "1 x $big_mb MB (engine): $line"
fi
