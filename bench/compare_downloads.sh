#!/usr/bin/env bash
# The download engine beside aria2c, xargs curl (one process a picture) and one
# `curl -Z --parallel-max TASKS` process (one process keeping its connections), on the same
# picture lists from nginx on loopback, in one run. Sets: 1,000 pictures of 20 KB and 100 of
# 2 MB over HTTP; 10,000 and 40,000 pictures of 2 KB (engine and curl -Z: the cost per
# picture as the count grows); 1,000 x 20 KB over HTTPS (a throwaway certificate made here,
# handed to every client); and 1,000 x 20 KB over HTTP and HTTPS through delay_relay.py,
# which adds DELAY_MS to every round trip; 1,000 x 20 KB with the engine's --per-host 5. Every run of a set runs the tools one after the
# other (interleaved); the median wall time of RUNS runs (5 x RUNS for the sets of 1,000 x 20 KB
# without added latency) and the highest peak RSS are shown.
# Last, one picture of BIG_MB for the engine's memory.
#
#   bench/compare_downloads.sh [BUILD_DIR]      (default: build; needs download_bench built)
# Environment: RUNS (default 3), TASKS (default 5), BIG_MB (default 500, 0 skips it),
# DELAY_MS (default 20), SETS (default: small large count10k count40k https slow slowhttps),
# TOOLS (default: engine aria2c curl curl-Z; a set runs those of its tools named here).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/nginx.sh"
build=${1:-build}
bench="$build/bench/download_bench"
runs=${RUNS:-3}
tasks=${TASKS:-5}
big_mb=${BIG_MB:-500}
delay_ms=${DELAY_MS:-20}
sets=${SETS:-small large count10k count40k https slow slowhttps perhost}
only_tools=" ${TOOLS:-engine aria2c curl curl-Z} "
for tool in nginx aria2c curl openssl python3 /usr/bin/time "$bench"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/moque-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Pictures.
mkdir -p "$work/www/small" "$work/www/large" "$work/www/big" "$work/www/count" "$work/nginx"
for i in $(seq -w 1 1000); do head -c 20480 /dev/urandom >"$work/www/small/p$i.jpg"; done
for i in $(seq -w 1 100); do head -c 2097152 /dev/urandom >"$work/www/large/p$i.jpg"; done
[ "$big_mb" -gt 0 ] && head -c $((big_mb * 1048576)) /dev/urandom >"$work/www/big/p1.jpg"
# The many small pictures are links to 2 KB of one file: nginx serves them all alike.
head -c 2048 /dev/urandom >"$work/www/count.jpg"
python3 -c 'import os, sys
for i in range(1, 40001): os.link(sys.argv[1] + "/count.jpg", "%s/count/p%05d.jpg" % (sys.argv[1], i))' "$work/www"
chmod -R a+rX "$work"

# A throwaway certificate for 127.0.0.1, trusted by each client through its own option.
cert="$work/nginx/cert.pem"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/nginx/key.pem" \
  -out "$cert" -days 2 -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null

# nginx on two free ports (HTTP, HTTPS), and a delaying relay in front of each.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port) sport=$(free_port) slow_port=$(free_port) slow_sport=$(free_port)
nginx_config "$work" "server { listen 127.0.0.1:$port; root $work/www; }" \
  "server { listen 127.0.0.1:$sport ssl; ssl_certificate $cert; ssl_certificate_key $work/nginx/key.pem; root $work/www; }" \
  >"$work/nginx/nginx.conf"
[ "$(id -u)" -eq 0 ] && sed -i '1i user root;' "$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
python3 "$here/delay_relay.py" "$slow_port" "$port" "$delay_ms" &
pids+=($!)
python3 "$here/delay_relay.py" "$slow_sport" "$sport" "$delay_ms" &
pids+=($!)
for _ in $(seq 50); do
  curl -sf "http://127.0.0.1:$slow_port/small/p0001.jpg" -o /dev/null &&
    curl -sf --cacert "$cert" "https://127.0.0.1:$slow_sport/small/p0001.jpg" -o /dev/null && break
  sleep 0.1
done

# set name -> "label|base address|folder|first N pictures (0 = all)|tools|engine options"
declare -A spec=(
  [small]="1000 x 20 KB|http://127.0.0.1:$port|small|0|engine aria2c curl curl-Z"
  [large]="100 x 2 MB|http://127.0.0.1:$port|large|0|engine aria2c curl curl-Z"
  [count10k]="10000 x 2 KB (count)|http://127.0.0.1:$port|count|10000|engine curl-Z"
  [count40k]="40000 x 2 KB (count)|http://127.0.0.1:$port|count|40000|engine curl-Z"
  [https]="1000 x 20 KB https|https://127.0.0.1:$sport|small|0|engine aria2c curl curl-Z"
  [slow]="1000 x 20 KB +${delay_ms} ms|http://127.0.0.1:$slow_port|small|0|engine aria2c curl curl-Z"
  [slowhttps]="1000 x 20 KB https +${delay_ms} ms|https://127.0.0.1:$slow_sport|small|0|engine aria2c curl curl-Z"
  [perhost]="1000 x 20 KB --per-host 5|http://127.0.0.1:$port|small|0|engine curl-Z|--per-host 5"
)
for set in $sets; do
  IFS='|' read -r _ base folder first _ <<<"${spec[$set]}"
  ls "$work/www/$folder" | awk -v n="$first" -v prefix="$base/$folder/" 'n == 0 || NR <= n {print prefix $0}' \
    >"$work/$set.list"
  sed 's/.*/url = "&"/' "$work/$set.list" >"$work/$set.curlrc"
done
ls "$work/www/big" 2>/dev/null | sed "s|^|http://127.0.0.1:$port/big/|" >"$work/big.list"

# One run of one tool: prints "wall_ms peak_rss_kb files". Every client trusts the throwaway
# certificate; the engine reads it from CURL_CA_BUNDLE / SSL_CERT_FILE like curl users do.
run() {
  local tool=$1 set=$2 out="$work/out"
  rm -rf "$out" && mkdir -p "$out"
  sync
  local start end rss engine_options
  IFS='|' read -r _ _ _ _ _ engine_options <<<"${spec[$set]}"
  start=$(date +%s%N)
  case $tool in
    engine)
      rss=$(CURL_CA_BUNDLE="$cert" SSL_CERT_FILE="$cert" /usr/bin/time -f %M "$bench" "$work/$set.list" "$out" "$tasks" $engine_options \
              2>&1 >/dev/null | tail -1) ;;
    aria2c)
      rss=$(/usr/bin/time -f %M aria2c -j"$tasks" -i "$work/$set.list" -d "$out" -q --allow-overwrite=true \
              --auto-file-renaming=false --file-allocation=none --ca-certificate="$cert" 2>&1 >/dev/null | tail -1) ;;
    curl)
      rss=$(cd "$out" && /usr/bin/time -f %M xargs -P"$tasks" -n1 curl -sf --cacert "$cert" -O <"$work/$set.list" 2>&1 |
              tail -1) ;;
    curl-Z)
      rss=$(/usr/bin/time -f %M curl -sf -Z --parallel-max "$tasks" --cacert "$cert" --remote-name-all \
              --output-dir "$out" -K "$work/$set.curlrc" 2>&1 | tail -1) ;;
  esac
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $rss $(find "$out" -type f | wc -l)"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# "x aria2c" is "-" for the sets aria2c does not run.
printf '%-30s %-7s %10s %9s %13s %12s\n' "set" "tool" "wall ms" "x aria2c" "peak RSS MB" "files"
for set in $sets; do
  IFS='|' read -r label _ _ _ all_tools _ <<<"${spec[$set]}"
  tools=""
  for tool in $all_tools; do [[ "$only_tools" == *" $tool "* ]] && tools+=" $tool"; done
  count=$(wc -l <"$work/$set.list")
  declare -A walls=() peak=() files=()
  for tool in $tools; do peak[$tool]=0; done
  # A set over in a fraction of a second is as noisy as the machine: it runs five times as often.
  set_runs=$runs
  case $set in small | https | perhost) set_runs=$((runs * 5)) ;; esac
  for _ in $(seq "$set_runs"); do
    for tool in $tools; do
      read -r ms rss n < <(run "$tool" "$set")
      walls[$tool]="${walls[$tool]:-} $ms"
      [ "$rss" -gt "${peak[$tool]}" ] && peak[$tool]=$rss
      files[$tool]=$n
    done
  done
  declare -A wall=()
  for tool in $tools; do wall[$tool]=$(printf '%s\n' ${walls[$tool]} | median); done
  for tool in $tools; do
    ratio=-
    [ -n "${wall[aria2c]:-}" ] && ratio=$(awk -v a="${wall[$tool]}" -v b="${wall[aria2c]}" 'BEGIN {printf "%.2f", a / b}')
    mb=$(awk -v k="${peak[$tool]}" 'BEGIN {printf "%.1f", k / 1024}')
    printf '%-30s %-7s %10s %9s %13s %12s\n' "$label" "$tool" "${wall[$tool]}" "$ratio" "$mb" "${files[$tool]}/$count"
  done
  unset walls peak files wall
done

if [ "$big_mb" -gt 0 ]; then
  rm -rf "$work/out" && mkdir -p "$work/out"
  line=$("$bench" "$work/big.list" "$work/out" "$tasks")
  echo
  echo "1 x $big_mb MB (engine): $line"
fi
