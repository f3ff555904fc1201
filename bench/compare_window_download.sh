#!/usr/bin/env bash
# The desktop program's download phase beside moque-cli's, on the same pictures: a directory
# listing of N pictures of 20 KB served by nginx on loopback (autoindex), read with the kind
# "网页" and downloaded with TASKS tasks, by
#   moque-cli   `moque-cli download --kind web --user LISTING --albums all`
#   window      gui_download_bench under a virtual X display, the picture list on screen
#   scrolled    the same, a timer scrolling the picture list all through the run
# Each run runs the three one after the other (interleaved); the median of RUNS runs is shown.
# The phase is the same measure for all three: from the first picture file written to the
# last one, read from the saved files' modification times (the reading of the listing and
# the start-up of the program are not part of it). Each run is a first download for every
# client: moque-cli gets new settings and a new download archive each run, as the window does
# (gui_download_bench makes its own), so no client re-records pictures its archive already holds.
# For the window the processor time of its window thread during the download is shown too.
#
#   bench/compare_window_download.sh [BUILD_DIR]   (default: build; needs moque-cli and
#                                                   gui_download_bench built)
# Environment: RUNS (default 3), TASKS (default 5), COUNTS (default "1000 3000").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/nginx.sh"
build=${1:-build}
cli="$build/cli/moque-cli"
window="$build/src/gui/gui_download_bench"
runs=${RUNS:-3}
tasks=${TASKS:-5}
counts=${COUNTS:-1000 3000}
for tool in nginx curl python3 xvfb-run "$cli" "$window"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/moque-window-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# One folder of pictures for each count, listed by nginx.
mkdir -p "$work/www" "$work/nginx"
python3 - "$work/www" $counts <<'PICTURES'
import os, sys
for count in sys.argv[2:]:
    folder = os.path.join(sys.argv[1], "p" + count)
    os.makedirs(folder)
    for i in range(1, int(count) + 1):
        with open(os.path.join(folder, "p%05d.jpg" % i), "wb") as f:
            f.write(os.urandom(20480))
PICTURES
chmod -R a+rX "$work"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
nginx_config "$work" "server { listen 127.0.0.1:$port; root $work/www; autoindex on; }" >"$work/nginx/nginx.conf"
[ "$(id -u)" -eq 0 ] && sed -i '1i user root;' "$work/nginx/nginx.conf"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
first=${counts%% *}
for _ in $(seq 50); do
  curl -sf "http://127.0.0.1:$port/p$first/" -o /dev/null && break
  sleep 0.1
done

# "phase_ms files" of the pictures under a folder, from their modification times.
phase() {
  python3 - "$1" <<'PHASE'
import os, sys
times = [os.stat(os.path.join(d, f)).st_mtime_ns for d, _, fs in os.walk(sys.argv[1]) for f in fs]
print(round((max(times) - min(times)) / 1e6) if times else -1, len(times))
PHASE
}

# One run of one client: prints "phase_ms files window_thread_ms" (- for moque-cli).
run() {
  local client=$1 listing=$2 out="$work/out"
  rm -rf "$out" "$work/home" && mkdir -p "$out" "$work/home"
  sync
  case $client in
    moque-cli)
      MOQUE_CONFIG="$work/home/config.ini" "$cli" download --kind web --user "$listing" --albums all \
        --dir "$out" --tasks "$tasks" >"$work/client.log" 2>&1 || { cat "$work/client.log" >&2; return 1; } ;;
    window | scrolled)
      local scroll=""
      [ "$client" = scrolled ] && scroll=scroll
      # shellcheck disable=SC2086
      env -u WAYLAND_DISPLAY -u DISPLAY xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$window" "$listing" "$out" "$tasks" $scroll >"$work/client.log" 2>&1 ||
        { cat "$work/client.log" >&2; return 1; } ;;
  esac
  local thread=-
  [ "$client" = moque-cli ] || thread=$(sed -n 's/.*window thread \([0-9.]*\) ms.*/\1/p' "$work/client.log")
  echo "$(phase "$out") ${thread:--}"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

clients="moque-cli window scrolled"
printf '%-14s %-10s %9s %12s %10s   %s\n' "pictures" "client" "phase ms" "files" "thread ms" "runs (ms)"
for count in $counts; do
  listing="http://127.0.0.1:$port/p$count/"
  declare -A phases=() files=() threads=()
  for _ in $(seq "$runs"); do
    for client in $clients; do
      read -r ms n thread < <(run "$client" "$listing") || exit 2
      phases[$client]="${phases[$client]:-} $ms"
      threads[$client]="${threads[$client]:-} $thread"
      # The fewest files of any run: a run that missed pictures shows.
      [ -z "${files[$client]:-}" ] || [ "$n" -lt "${files[$client]}" ] && files[$client]=$n
    done
  done
  for client in $clients; do
    ms=$(printf '%s\n' ${phases[$client]} | median)
    thread=-
    [ "$client" = moque-cli ] || thread=$(printf '%s\n' ${threads[$client]} | median)
    printf '%-14s %-10s %9s %12s %10s   %s\n' "$count x 20 KB" "$client" "$ms" "${files[$client]}/$count" "$thread" \
      "${phases[$client]# }"
  done
  unset phases files threads
done
