#!/usr/bin/env bash
# bench/run-all.sh's verdict, run on canned benchmark outputs: a run with every figure in
# range meets every target, and a figure that is missing, cannot be read or has no samples
# behind it is a miss, as is one out of range.
#   tests/bench/verdict_test.sh bench/run-all.sh
set -euo pipefail
run_all=${1:?usage: verdict_test.sh bench/run-all.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The verdict is the Python program run-all.sh feeds to python3 between the VERDICT markers.
sed -n "/<<'VERDICT'\$/,/^VERDICT\$/p" "$run_all" | sed '1d;$d' >"$work/verdict.py"
grep -q 'Every target met' "$work/verdict.py" || { echo "no verdict program in $run_all"; exit 1; }

good=$work/good
mkdir -p "$good"
python3 - "$good" <<'EOF'
import json, sys
def write(name, cases):
    benchmarks = [dict(name=n, run_name=n, run_type="iteration", real_time=t, bytes_per_second=bps,
                       family_index=i, per_family_instance_index=0, **extra)
                  for i, (n, t, bps, extra) in enumerate(cases)]
    json.dump({"benchmarks": benchmarks}, open(f"{sys.argv[1]}/{name}.json", "w"))
write("text_ops_bench", [("BM_MemmemEntries", 1.0, 5.0e9, {}), ("BM_MemmemPager", 1.0, 5.0e9, {}),
                         ("BM_FindTextEntries/ignoreCase:0", 1.0, 9.0e9, {}), ("BM_TextBetweenPager", 1.0, 4.0e9, {})])
write("readers_bench", [("BM_BaiduPhotoList/100", 50.0, 2.0e8, dict(page_MB=10.0, pictures=10000)),
                        ("BM_BaiduPhotoList/200", 100.0, 2.0e8, dict(page_MB=20.0, pictures=20000))])
write("web_page_bench", [("BM_WebPageRead", 300.0, 3.2e8, {}), ("BM_ParserAlone", 200.0, 5.0e8, {}),
                        ("BM_WebPageWalk/25", 8.0, 3.2e8, {}), ("BM_WebPageWalk/100", 33.0, 3.1e8, {}),
                        ("BM_PicturePageGallery/100/real_time", 10.0, 0, dict(pages=101, requests=101, pictures=100)),
                        ("BM_PicturePageGallery/500/real_time", 48.0, 0, dict(pages=501, requests=501, pictures=500))])
write("archive_bench", [("BM_ArchiveLookup", 3.0e6, 0, dict(lookup=3.0e-6)),
                        ("BM_DownloadRecording/recording:0/iterations:1/real_time", 2000.0, 0, dict(pictures=1000)),
                        ("BM_DownloadRecording/recording:1/iterations:1/real_time", 2050.0, 0, dict(pictures=1000)),
                        ("BM_SyncStopAfterKnown/iterations:1/real_time", 500.0, 0, dict(albums=20, page_requests=20))])
EOF
cat >"$good/downloads.txt" <<'EOF'
set                    tool      wall ms  x aria2c   peak RSS MB  files
1000 x 20 KB           engine       1200      1.00          13.1 1000/1000
1000 x 20 KB           aria2c       1200      1.00          29.9 1000/1000
1000 x 20 KB           curl         3000      2.50          11.0 1000/1000
100 x 2 MB             engine        900      1.00          12.6 100/100
100 x 2 MB             aria2c        900      1.00          24.0 100/100
100 x 2 MB             curl          950      1.06          10.9 100/100
1000 x 20 KB           curl-Z       1250      1.04          11.0 1000/1000
100 x 2 MB             curl-Z        900      1.00          10.9 100/100
1000 x 20 KB https     engine        600         -          14.0 1000/1000
1000 x 20 KB https     curl-Z        650         -          11.0 1000/1000
10000 x 2 KB (count)   engine       3000         -          17.1 10000/10000
10000 x 2 KB (count)   curl-Z       1600         -          10.0 10000/10000
40000 x 2 KB (count)   engine      12600         -          31.1 40000/40000
40000 x 2 KB (count)   curl-Z       7800         -          10.0 40000/40000

1 x 500 MB (engine): wall_ms=1200 peak_rss_kb=12186 rss_first_kb=9216 rss_last_kb=12390 saved=1 failed=0
EOF
cat >"$good/manners.txt" <<'EOF'
refusing host 40 x 20 KB at 4/s: wall_ms=10400 saved=40 failed=0 exit=0
limit-rate 2M 100 x 200 KB: wall_ms=9800 saved=100 failed=0 exit=0
nginx 4 r/s 40 x 20 KB: wall_ms=10900 saved=40 failed=0 exit=0
nginx 4 r/s Retry-After 40 x 20 KB: wall_ms=13100 saved=40 failed=0 exit=0
nginx 4 r/s burst=5 nodelay 40 x 20 KB: wall_ms=8900 saved=40 failed=0 exit=0
nginx 4 r/s 2 hosts 80 x 20 KB: wall_ms=11000 saved=80 failed=0 exit=0
EOF
cat >"$good/aria2_farm.txt" <<'EOF'
handoff 10000 pictures to 3 daemons: 1900 ms, 10000 accepted
download 1000 x 20 KB: three daemons 8600 ms, one daemon 30100 ms, moque-cli download 1050 ms (median of 3)
EOF
cat >"$good/gui.txt" <<'EOF'
pictures 1000, tasks 5, 4096 bytes each, answers held 0 ms: 1000 saved in 0.67 s (1493 pictures/s)
event-loop lateness over 67 ticks of 10 ms: p50 0.00 ms, p90 0.50 ms, p99 8.35 ms, max 8.35 ms
target p99 <= 50 ms: met
peak_rss_kb=61440
pictures 1000, tasks 5, 4096 bytes each, answers held 20 ms: 1000 saved in 4.51 s (222 pictures/s)
event-loop lateness over 451 ticks of 10 ms: p50 0.11 ms, p90 0.50 ms, p99 0.94 ms, max 8.00 ms
target p99 <= 50 ms: met
peak_rss_kb=62464
EOF
cat >"$good/window_download.txt" <<'EOF'
pictures       client      phase ms        files   runs (ms)
1000 x 20 KB   moque-cli        100    1000/1000   100 98 104
1000 x 20 KB   window           104    1000/1000   104 110 101
1000 x 20 KB   scrolled         108    1000/1000   108 107 112
3000 x 20 KB   moque-cli        300    3000/3000   300 310 295
3000 x 20 KB   window           310    3000/3000   310 305 320
3000 x 20 KB   scrolled         320    3000/3000   320 330 318
EOF

cat >"$good/listing.txt" <<'EOF'
set              client       wall ms    cpu ms  cpu us/pic   peak RSS MB      files
1000 x 4 KB      moque-off         80        55        55.0          20.0  1000/1000
1000 x 4 KB      moque-on          82        58        58.0          21.0  1000/1000
1000 x 4 KB      curl-Z            90        50        50.0          11.0  1000/1000
1000 x 4 KB      wget2             95       110       110.0           7.0  1000/1000
10000 x 4 KB     moque-off        700       500        50.0          30.0 10000/10000
10000 x 4 KB     moque-on         720       520        52.0          32.0 10000/10000
10000 x 4 KB     curl-Z           760       480        48.0          12.0 10000/10000
10000 x 4 KB     wget2           1000      1300       130.0          13.0 10000/10000
100000 x 4 KB    moque-off       7000      5000        50.0          50.0 100000/100000
100000 x 4 KB    moque-on        7200      5200        52.0          55.0 100000/100000
100000 x 4 KB    curl-Z          7500      4800        48.0          22.0 100000/100000
100000 x 4 KB    wget2          15000     13000       130.0          75.0 100000/100000
100 x 2 MB       moque-off        110       300      3000.0          20.0    100/100
100 x 2 MB       moque-on         112       400      4000.0          21.0    100/100
100 x 2 MB       curl-Z           300       300      3000.0          11.0    100/100
100 x 2 MB       wget2            115       310      3100.0          30.0    100/100
EOF

failures=0
# expect NAME STATUS TEXT GUI_RUNS [EDIT]: the outputs of the good run changed by EDIT (a
# command run in their folder) give that exit status and a verdict that contains TEXT.
expect() {
  local name=$1 status=$2 text=$3 gui_runs=$4 edit=${5:-true}
  local dir="$work/$name" got=0
  cp -r "$good" "$dir"
  (cd "$dir" && eval "$edit")
  python3 "$work/verdict.py" "$dir" 0 "0.00 0.00 0.00" 100 "$gui_runs" "${WINDOW_COUNTS:-1000 3000}" >"$dir.out" 2>&1 ||
    got=$?
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$text" "$dir.out"; then
    echo "FAILED: $name: exit status $got (expected $status), verdict without \"$text\":"
    cat "$dir.out"
    failures=$((failures + 1))
  fi
}

expect "every figure in range" 0 "Every target met." 2
expect "one window run, as --quick makes" 0 "Every target met." 1 "sed -i '5,\$d' gui.txt"
expect "a window run without samples" 1 \
  "Missed: Window event loop, pictures 1000, tasks 5, 4096 bytes each, answers held 20 ms" 2 \
  "sed -i 's/over 451 ticks of 10 ms: .*/over 0 ticks of 10 ms: no samples/' gui.txt"
expect "a window output in another form" 1 "Missed: Window event loop, pictures 1000" 2 "sed -i 's/p99 8.35/99th 8.35/' gui.txt"
expect "a window run missing" 1 "Missed: Window event loop: 2 run(s)" 2 "sed -i '5,\$d' gui.txt"
expect "no window output" 1 "Missed: Window event loop: 1 run(s)" 1 ": >gui.txt"
expect "a window p99 over 50 ms" 1 "Missed: Window event loop, 1,000 × 4 KB, answers held 20 ms" 2 \
  "sed -i 's/p99 0.94/p99 60.00/' gui.txt"
WINDOW_COUNTS=1000 expect "the window's phase on one count, as --quick makes" 0 "Every target met." 2 \
  "sed -i '/^3000/d' window_download.txt"
expect "the window's phase over 1.1x moque-cli's" 1 "Missed: Window download phase, 1,000 × 20 KB" 2 \
  "sed -i 's/^\\(1000 x 20 KB   window *\\)104/\\1115/' window_download.txt"
expect "the scrolled window's phase over 1.1x" 1 \
  "Missed: Window download phase, 3,000 × 20 KB, picture list scrolling" 2 \
  "sed -i 's/^\\(3000 x 20 KB   scrolled *\\)320/\\1340/' window_download.txt"
expect "a window run that missed pictures" 1 "Missed: Window download phase, 3,000 × 20 KB" 2 \
  "sed -i 's|3000/3000   310|2999/3000   310|' window_download.txt"
expect "the scrolled runs missing" 1 "Window download phase, 1,000 × 20 KB, picture list scrolling" 2 \
  "sed -i '/scrolled/d' window_download.txt"
expect "a count missing" 1 "Missed: Window download phase, 3,000 × 20 KB" 2 "sed -i '/^3000/d' window_download.txt"
expect "no figure for moque-cli" 1 "Missed: Window download phase, 1,000 × 20 KB" 2 \
  "sed -i '/moque-cli/d' window_download.txt"
expect "no window download output" 1 "Missed: a figure could not be read" 2 "rm window_download.txt"
expect "no curl -Z beside the engine" 1 "Missed: Download beside \`curl -Z\`" 2 "sed -i '/curl-Z/d' downloads.txt"
expect "engine slower than curl -Z over https" 1 "Missed: Download 1,000 × 20 KB https: engine vs \`curl -Z\`" 2 \
  "sed -i 's/^\\(1000 x 20 KB https *engine *\\)600/\\1900/' downloads.txt"
expect "cost per picture grows with the count" 1 "Missed: Download 10,000 and 40,000 × 2 KB" 2 \
  "sed -i 's/^\\(40000 x 2 KB (count) *engine *\\)12600/\\114000/' downloads.txt"
expect "one count set missing" 1 "Missed: Download 10,000 and 40,000 × 2 KB" 2 "sed -i '/^40000/d' downloads.txt"
expect "no big picture" 1 "Missed: Download of one big picture" 2 "sed -i '/^1 x 500 MB/d' downloads.txt"
expect "big picture memory grows past the margin" 1 "Missed: Download 1 × 500 MB: engine RSS" 2 \
  "sed -i 's/rss_last_kb=12390/rss_last_kb=17600/; s/peak_rss_kb=12186/peak_rss_kb=17700/' downloads.txt"
expect "big picture memory without readings" 1 "Missed: Download 1 × 500 MB: engine RSS" 2 \
  "sed -i 's/rss_first_kb=9216 rss_last_kb=12390/rss_first_kb=0 rss_last_kb=0/' downloads.txt"
expect "a download set missing" 1 "Missed: Download 100 x 2 MB" 2 "sed -i '/^100 x 2 MB/d' downloads.txt"
expect "a refusing host taking too long" 1 "Missed: Download, refusing host" 2 \
  "sed -i 's/wall_ms=10400/wall_ms=16500/' manners.txt"
expect "a refused picture failing" 1 "Missed: Download, refusing host" 2 \
  "sed -i 's/saved=40 failed=0 exit=0/saved=39 failed=1 exit=1/' manners.txt"
expect "a speed limit not kept" 1 "Missed: Download, limit-rate 2M" 2 "sed -i 's/wall_ms=9800/wall_ms=4000/' manners.txt"
expect "no host figures" 1 "Missed: Download, refusing host" 2 "rm manners.txt"
expect "a limit_req host taking too long" 1 "Missed: Download, nginx 4 r/s burst=5" 2 \
  "sed -i 's/wall_ms=8900/wall_ms=14500/' manners.txt"
expect "one of two hosts not all saved" 1 "Missed: Download, nginx 4 r/s 2 hosts" 2 \
  "sed -i 's/saved=80 failed=0 exit=0/saved=79 failed=1 exit=1/' manners.txt"
expect "a tool's row missing" 1 "Missed: a figure could not be read" 2 "sed -i '/curl  /d' downloads.txt"
expect "text operations without their figures" 1 "Missed: Text operations" 2 \
  "python3 -c 'import json; f = \"text_ops_bench.json\"; d = json.load(open(f)); d[\"benchmarks\"] = d[\"benchmarks\"][:2]; json.dump(d, open(f, \"w\"))'"
expect "page reader under 300 MB a second" 1 "Missed: Page reader, 100 KB gallery page" 2 \
  "sed -i 's/3.2e+08/2.9e+08/; s/320000000.0/290000000.0/' web_page_bench.json"
expect "page reader slower per page on more pages" 1 "Missed: Page reader, time per page at 100 pages" 2 \
  "sed -i 's/\"real_time\": 33.0/\"real_time\": 36.0/' web_page_bench.json"
expect "picture pages slower per page at 500" 1 "Missed: Gallery of 500 picture pages: time per page" 2 \
  "sed -i 's/\"real_time\": 48.0/\"real_time\": 70.0/' web_page_bench.json"
expect "a picture page asked for twice" 1 "Missed: Gallery of 500 picture pages: requests" 2 \
  "sed -i 's/\"requests\": 501/\"requests\": 502/' web_page_bench.json"
expect "no gallery figures" 1 "Missed: Gallery of 500 picture pages" 2 \
  "sed -i 's/BM_PicturePageGallery\/500/BM_Other/g' web_page_bench.json"
expect "page reader without its walk" 1 "Missed: Page reader, time per page at 100 pages" 2 \
  "sed -i 's/BM_WebPageWalk\/100/BM_Other/g' web_page_bench.json"
expect "archive lookups slower than 5 µs" 1 "Missed: Archive: one address looked up" 2 \
  "sed -i 's/\"lookup\": 3e-06/\"lookup\": 6e-06/' archive_bench.json"
expect "recording costs more than 5 %" 1 "Missed: Archive: 1,000 × 20 KB recorded" 2 \
  "sed -i 's/\"real_time\": 2050.0/\"real_time\": 2200.0/' archive_bench.json"
expect "a sync that reads further pages" 1 "Missed: Archive: sync of 20 albums" 2 \
  "sed -i 's/\"page_requests\": 20/\"page_requests\": 60/' archive_bench.json"
expect "no aria2 figures" 1 "Missed: aria2: 10,000 pictures handed to 3 daemons" 2 ": >aria2_farm.txt"
expect "aria2 took only part of the hand-off" 1 "Missed: aria2: 10,000 pictures handed to 3 daemons" 2 \
  "sed -i 's/10000 accepted/9990 accepted/' aria2_farm.txt"
expect "the archive costing more than 5 % of a listing" 1 "Missed: Listing 10,000 × 4 KB: archive on against" 2 \
  "sed -i 's/^\\(10000 x 4 KB     moque-on *\\)720/\\1800/' listing.txt"
expect "too much memory at 100,000" 1 "Missed: Listing 100,000 × 4 KB: peak RSS" 2 \
  "sed -i 's/^\\(100000 x 4 KB    moque-on .*\\) 55.0/\\1 95.0/' listing.txt"
expect "no listing figures" 1 "Missed: Listing 1,000 × 4 KB" 2 "rm listing.txt"
expect "reader output unreadable" 1 "Missed: a figure could not be read" 2 ": >readers_bench.json"

[ "$failures" -eq 0 ] && echo "every verdict as expected"
exit $((failures > 0))
