#!/usr/bin/env bash
# Whole albums from a directory listing: `moque-cli download --kind web --albums all` with
# the download archive off (--no-archive) and on (the default; a new archive each run), beside
# one `curl -Z --parallel-max TASKS` process and `wget2 --max-threads=TASKS` given the list
# of the same pictures' addresses. nginx on loopback lists one folder of N pictures of 4 KB
# (autoindex) for each count of COUNTS, and one of 100 pictures of 2 MB. Every run runs the
# clients one after the other (interleaved); the median of RUNS runs of the wall time and of
# the processor time (user + system) and the highest peak RSS are shown. moque-cli's figures
# include the reading of the listing, which the others are spared.
#
#   bench/listing_downloads.sh [BUILD_DIR]   (default: build; needs moque-cli built)
# Environment: RUNS (default 3), TASKS (default 5), COUNTS (default "1000 10000"; the full
# set adds 100000), LARGE (default 1: the 100 x 2 MB set), CLIENTS (default:
# moque-off moque-on curl-Z wget2).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/nginx.sh"
build=${1:-build}
cli="$build/cli/moque-cli"
runs=${RUNS:-3}
tasks=${TASKS:-5}
counts=${COUNTS:-1000 10000}
large=${LARGE:-1}
clients=${CLIENTS:-moque-off moque-on curl-Z wget2}
for tool in nginx curl wget2 python3 /usr/bin/time "$cli"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (tools/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/moque-listing-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The small pictures differ from each other in their first bytes only (a run that records
# into the archive keeps one copy of a picture an album holds twice).
mkdir -p "$work/www" "$work/nginx"
python3 - "$work/www" "$large" $counts <<'PICTURES'
import os, sys
www, large, counts = sys.argv[1], sys.argv[2] == "1", sys.argv[3:]
rest = os.urandom(4096 - 8)
for count in counts:
    folder = os.path.join(www, "l" + count)
    os.makedirs(folder)
    for i in range(1, int(count) + 1):
        with open(os.path.join(folder, "p%06d.jpg" % i), "wb") as f:
            f.write(i.to_bytes(8, "little") + rest)
if large:
    folder = os.path.join(www, "large")
    os.makedirs(folder)
    for i in range(1, 101):
        with open(os.path.join(folder, "p%03d.jpg" % i), "wb") as f:
            f.write(os.urandom(2 * 1048576))
PICTURES
chmod -R a+rX "$work"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
nginx_config "$work" "server { listen 127.0.0.1:$port; root $work/www; autoindex on; }" >"$work/nginx/nginx.conf"
[ "$(id -u)" -eq 0 ] && sed -i '1i user root;' "$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
for _ in $(seq 50); do
  curl -sf "http://127.0.0.1:$port/" -o /dev/null && break
  sleep 0.1
done

sets=""
for count in $counts; do sets+=" l$count"; done
[ "$large" = 1 ] && sets+=" large"
for set in $sets; do
  ls "$work/www/$set" | sed "s|^|http://127.0.0.1:$port/$set/|" >"$work/$set.list"
  sed 's/.*/url = "&"/' "$work/$set.list" >"$work/$set.curlrc"
done

# One run of one client: prints "wall_ms cpu_ms peak_rss_kb files".
run() {
  local client=$1 set=$2 out="$work/out" measured="$work/time.txt"
  rm -rf "$out" "$work/home" && mkdir -p "$out" "$work/home"
  sync
  local start end timing=(/usr/bin/time -o "$measured" -f "%e %U %S %M")
  start=$(date +%s%N)
  case $client in
    moque-off | moque-on)
      local archive=()
      [ "$client" = moque-off ] && archive=(--no-archive)
      MOQUE_CONFIG="$work/home/config.ini" "${timing[@]}" "$cli" download --kind web \
        --user "http://127.0.0.1:$port/$set/" --albums all --dir "$out" --tasks "$tasks" "${archive[@]}" \
        >"$work/client.log" 2>&1 || { cat "$work/client.log" >&2; return 1; } ;;
    curl-Z)
      "${timing[@]}" curl -sf -Z --parallel-max "$tasks" --remote-name-all --output-dir "$out" -K "$work/$set.curlrc" 2>/dev/null ;;
    wget2)
      "${timing[@]}" wget2 -q --no-config --max-threads="$tasks" -i "$work/$set.list" -P "$out" ;;
  esac
  end=$(date +%s%N)
  read -r _ user sys rss <"$measured"
  local cpu
  cpu=$(python3 -c "print(round(($user + $sys) * 1000))")
  echo "$(((end - start) / 1000000)) $cpu $rss $(find "$out" -type f | wc -l)"
  rm -rf "$out"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '%-16s %-10s %9s %9s %11s %13s %10s\n' "set" "client" "wall ms" "cpu ms" "cpu us/pic" "peak RSS MB" "files"
for set in $sets; do
  n=$(wc -l <"$work/$set.list")
  label="$n x 4 KB"
  [ "$set" = large ] && label="100 x 2 MB"
  declare -A walls=() cpus=() peak=() files=()
  for client in $clients; do peak[$client]=0; done
  for _ in $(seq "$runs"); do
    for client in $clients; do
      read -r ms cpu rss got < <(run "$client" "$set") || exit 2
      walls[$client]="${walls[$client]:-} $ms"
      cpus[$client]="${cpus[$client]:-} $cpu"
      [ "$rss" -gt "${peak[$client]}" ] && peak[$client]=$rss
      # The fewest files of any run: a run that missed pictures shows.
      [ -z "${files[$client]:-}" ] || [ "$got" -lt "${files[$client]}" ] && files[$client]=$got
    done
  done
  for client in $clients; do
    ms=$(printf '%s\n' ${walls[$client]} | median)
    cpu=$(printf '%s\n' ${cpus[$client]} | median)
    printf '%-16s %-10s %9s %9s %11s %13s %10s\n' "$label" "$client" "$ms" "$cpu" \
      "$(python3 -c "print(round($cpu * 1000 / $n, 1))")" "$(python3 -c "print(round(${peak[$client]} / 1024, 1))")" \
      "${files[$client]}/$n"
  done
  unset walls cpus peak files
done
