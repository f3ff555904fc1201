#!/usr/bin/env bash
# Builds and runs every benchmark, then prints one table: each figure beside its target.
#
#   bench/run-all.sh [--quick] [--no-build]
#
# --quick     one download run per tool, a 100 MB picture instead of 500 MB, fewer
#             benchmark repetitions, one window run, the window's download phase on 1,000
#             pictures only and once (about 1 minute instead of 2)
# --no-build  use the benchmark programs already built
# Environment: MOQUE_BENCH_BUILD_DIR (default: build-bench in the repository; the raw
# outputs stay in its bench-results/); RUNS, TASKS and BIG_MB go on to compare_downloads.sh
# (RUNS and TASKS also to compare_window_download.sh).
# Exit status: 0 every target met, 1 a target missed, 2 a benchmark could not run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${MOQUE_BENCH_BUILD_DIR:-$root/build-bench}
quick=0 compile=1
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    --no-build) compile=0 ;;
    -h | --help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done
if [ "$quick" -eq 1 ]; then
  reps=3 min_time=0.1 runs=${RUNS:-1} big_mb=${BIG_MB:-100} window_counts="1000"
else
  reps=5 min_time=0.3 runs=${RUNS:-3} big_mb=${BIG_MB:-500} window_counts="1000 3000"
fi
tasks=${TASKS:-5}

for tool in cmake python3 xvfb-run /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (tools/setup.sh installs it)" >&2; exit 2; }
done

out=$build/bench-results  # raw outputs of the last run, kept for a closer look
mkdir -p "$out"
rm -f "$out"/*
step() { printf '%s  %s\n' "$(date +%T)" "$*" >&2; }
load=$(cut -d' ' -f1-3 /proc/loadavg)
began=$(date +%s)

if [ "$compile" -eq 1 ]; then
  step "building in $build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOQUE_BUILD_BENCH=ON -DMOQUE_BUILD_GUI=ON \
    -DBUILD_TESTING=OFF >"$out/cmake.log" 2>&1 || { cat "$out/cmake.log" >&2; exit 2; }
  cmake --build "$build" -j2 --target text_ops_bench readers_bench web_page_bench download_bench gui_latency_bench \
    gui_download_bench gui_scroll_bench moque-cli archive_bench \
    >"$out/build.log" 2>&1 || { tail -40 "$out/build.log" >&2; exit 2; }
fi
for program in bench/text_ops_bench bench/readers_bench bench/web_page_bench bench/download_bench bench/archive_bench \
  src/gui/gui_latency_bench src/gui/gui_download_bench cli/moque-cli; do
  [ -x "$build/$program" ] || { echo "not built: $build/$program" >&2; exit 2; }
done

# Each repetition is kept: the best one is the figure least disturbed by other work. The
# repetitions of the cases are interleaved at random, so a passing disturbance cannot fall on
# one case of a comparison (100 against 200 pages, an operation against memmem) alone.
gbench() {
  "$build/bench/$1" --benchmark_format=json --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_min_time="$min_time" \
    >"$out/$1.json" 2>"$out/$1.err" || { cat "$out/$1.err" >&2; exit 2; }
}
step "text operations"
gbench text_ops_bench
step "Baidu reader"
gbench readers_bench
step "page reader"
gbench web_page_bench
step "download archive"
gbench archive_bench

step "downloads: engine, aria2c, curl ($runs run(s) each, $big_mb MB picture)"
RUNS=$runs TASKS=$tasks BIG_MB=$big_mb "$here/compare_downloads.sh" "$build" >"$out/downloads.txt" 2>"$out/downloads.err" ||
  { cat "$out/downloads.txt" "$out/downloads.err" >&2; exit 2; }

step "downloads: hosts that refuse or limit requests (nginx limit_req), the run's speed limit"
TASKS=$tasks "$here/host_manners.sh" "$build" >"$out/manners.txt" 2>"$out/manners.err" ||
  { cat "$out/manners.txt" "$out/manners.err" >&2; exit 2; }

step "aria2 daemons: hand-off of 10,000, downloads through three and one ($runs run(s))"
RUNS=$runs TASKS=$tasks "$here/aria2_farm.sh" "$build" >"$out/aria2_farm.txt" 2>"$out/aria2_farm.err" ||
  { cat "$out/aria2_farm.txt" "$out/aria2_farm.err" >&2; exit 2; }

# The window during a run: no delay (fastest status changes), then answers held 20 ms.
gui_runs=("1000 $tasks 4096 0")
[ "$quick" -eq 1 ] || gui_runs+=("1000 $tasks 4096 20")
: >"$out/gui.txt"
for args in "${gui_runs[@]}"; do
  step "window latency: gui_latency_bench $args"
  # shellcheck disable=SC2086
  env -u WAYLAND_DISPLAY -u DISPLAY xvfb-run -a -s "-screen 0 1280x1024x24" \
    /usr/bin/time -f "peak_rss_kb=%M" "$build/src/gui/gui_latency_bench" $args >>"$out/gui.txt" 2>&1 ||
    { cat "$out/gui.txt" >&2; exit 2; }
done

# The window's download phase beside moque-cli's on the same web page, also while the
# picture list scrolls.
step "window download phase beside moque-cli ($window_counts pictures, $runs run(s) each)"
RUNS=$runs TASKS=$tasks COUNTS=$window_counts "$here/compare_window_download.sh" "$build" \
  >"$out/window_download.txt" 2>"$out/window_download.err" ||
  { cat "$out/window_download.txt" "$out/window_download.err" >&2; exit 2; }

# Whole listings through moque-cli, with and without the archive, beside curl -Z and wget2.
listing_counts="1000 10000"
[ "$quick" -eq 1 ] || listing_counts="1000 10000 100000"
step "listings: moque-cli, curl -Z, wget2 ($listing_counts pictures, $runs run(s) each)"
RUNS=$runs TASKS=$tasks COUNTS=$listing_counts "$here/listing_downloads.sh" "$build" \
  >"$out/listing.txt" 2>"$out/listing.err" || { cat "$out/listing.txt" "$out/listing.err" >&2; exit 2; }

elapsed=$(($(date +%s) - began))
step "done in ${elapsed} s"
# The verdict: a figure that is missing or cannot be read is a miss. tests/bench/verdict_test.sh
# runs this program on canned outputs.
python3 - "$out" "$quick" "$load" "$elapsed" "${#gui_runs[@]}" "$window_counts" <<'VERDICT'
import json, os, re, sys

out, quick, load, elapsed = sys.argv[1], sys.argv[2] == "1", sys.argv[3], int(sys.argv[4])
gui_expected = int(sys.argv[5])
window_counts = [int(n) for n in sys.argv[6].split()]
rows, missed = [], []

def unreadable(kind, error, trace):
    sys.__excepthook__(kind, error, trace)
    print(f"\nMissed: a figure could not be read from {out} ({kind.__name__}: {error})")
sys.excepthook = unreadable

def row(what, figure, target="—", met=None):
    rows.append((what, figure, target, "—" if met is None else ("yes" if met else "**no**")))
    if met is False:
        missed.append(what)

def missing(what, target, where):
    row(what, f"**no figure** in {where}", target, False)

def best(file):
    """name -> the repetition with the highest throughput (least disturbed)."""
    runs = {}
    for b in json.load(open(f"{out}/{file}.json"))["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b["run_name"]
        if name not in runs or b["real_time"] < runs[name]["real_time"]:
            runs[name] = b
    # In the order the benchmarks are declared, whatever order they ran in.
    order = lambda b: (b.get("family_index", 0), b.get("per_family_instance_index", 0))
    return dict(sorted(runs.items(), key=lambda item: order(item[1])))

mbs = lambda b: b["bytes_per_second"] / 1e6

# Text operations: each within 2x of memmem over the same page, i.e. at least half its MB/s.
text = best("text_ops_bench")
baselines = {"BM_TextBetweenPager": "BM_MemmemPager"}
if all(name.startswith("BM_Memmem") for name in text):
    missing("Text operations", "≥ 0.5× memmem", "text_ops_bench.json")
for name, b in text.items():
    if name.startswith("BM_Memmem"):
        continue
    base = text[baselines.get(name, "BM_MemmemEntries")]
    ratio = mbs(b) / mbs(base)
    label = name[3:].replace("/ignoreCase:0", "").replace("/ignoreCase:1", " (ignore case)")
    row(f"Text: {label}", f"{mbs(b):,.0f} MB/s = {ratio:.2f}× memmem ({mbs(base):,.0f} MB/s)",
        "≥ 0.5× memmem", ratio >= 0.5)

# Baidu reader: throughput and growth from 100 to 200 pages.
reader = best("readers_bench")
r100, r200 = reader["BM_BaiduPhotoList/100"], reader["BM_BaiduPhotoList/200"]
for r, pages in ((r100, 100), (r200, 200)):
    row(f"Baidu reader, {pages} pages ({r['page_MB']:.1f} MB, {int(r['pictures']):,} pictures)",
        f"{mbs(r):,.0f} MB/s ({r['real_time']:.0f} ms)", "≥ 100 MB/s", mbs(r) >= 100)
growth = r200["real_time"] / r100["real_time"]
row("Baidu reader, time for 2× pages", f"{growth:.2f}×", "≤ 2.2×", growth <= 2.2)

# Page reader: MB/s of page text on one gallery page, and time per page from 25 to 100 pages.
web = best("web_page_bench")
if "BM_WebPageRead" in web:
    r, alone = web["BM_WebPageRead"], web.get("BM_ParserAlone")
    beside = f" (parser alone {mbs(alone):,.0f} MB/s)" if alone else ""
    row("Page reader, 100 KB gallery page", f"{mbs(r):,.0f} MB/s{beside}", "≥ 300 MB/s", mbs(r) >= 300)
else:
    missing("Page reader, 100 KB gallery page", "≥ 300 MB/s", "web_page_bench.json")
if "BM_WebPageWalk/25" in web and "BM_WebPageWalk/100" in web:
    w25, w100 = web["BM_WebPageWalk/25"], web["BM_WebPageWalk/100"]
    growth = (w100["real_time"] / 100) / (w25["real_time"] / 25)
    row("Page reader, time per page at 100 pages against 25", f"{growth:.2f}× ({w100['real_time']:.0f} ms for 100)",
        "≤ 1.1×", growth <= 1.1)
else:
    missing("Page reader, time per page at 100 pages against 25", "≤ 1.1×", "web_page_bench.json")
# A gallery with one page per picture, read as an album: time per page from 100 to 500
# picture pages, and every page asked for once.
g100, g500 = web.get("BM_PicturePageGallery/100/real_time"), web.get("BM_PicturePageGallery/500/real_time")
if g100 and g500:
    growth = (g500["real_time"] / g500["pages"]) / (g100["real_time"] / g100["pages"])
    row("Gallery of 500 picture pages: time per page against 100",
        f"{growth:.2f}× ({g500['real_time']:.0f} ms for {int(g500['pages'])} pages, {g100['real_time']:.0f} ms for "
        f"{int(g100['pages'])})", "≤ 1.2×", growth <= 1.2)
    once = all(g["requests"] == g["pages"] and g["pictures"] == g["pages"] - 1 for g in (g100, g500))
    row("Gallery of 500 picture pages: requests", f"{int(g500['requests'])} for {int(g500['pages'])} pages, "
        f"{int(g500['pictures'])} pictures", "each page once, every picture", once)
else:
    missing("Gallery of 500 picture pages: time per page against 100", "≤ 1.2×", "web_page_bench.json")

# The download archive: one lookup among 100,000 (CPU time a lookup: the machine's other
# work does not count against it), recording's share of a download, and a sync's requests.
archive = best("archive_bench")
if "BM_ArchiveLookup" in archive:
    us = archive["BM_ArchiveLookup"]["lookup"] * 1e6
    row("Archive: one address looked up among 100,000", f"{us:.2f} µs", "≤ 5 µs", us <= 5)
else:
    missing("Archive: one address looked up among 100,000", "≤ 5 µs", "archive_bench.json")
on = next((b for n, b in archive.items() if n.startswith("BM_DownloadRecording/recording:1")), None)
off = next((b for n, b in archive.items() if n.startswith("BM_DownloadRecording/recording:0")), None)
if on and off and on.get("pictures") == 1000 and off.get("pictures") == 1000:
    ratio = on["real_time"] / off["real_time"]
    row("Archive: 1,000 × 20 KB recorded against --no-archive",
        f"{ratio:.3f}× ({on['real_time']/1000:.2f} s against {off['real_time']/1000:.2f} s)", "≤ 1.05×", ratio <= 1.05)
else:
    missing("Archive: 1,000 × 20 KB recorded against --no-archive", "≤ 1.05×", "archive_bench.json")
sync = next((b for n, b in archive.items() if n.startswith("BM_SyncStopAfterKnown")), None)
if sync and sync.get("albums"):
    row("Archive: sync of 20 albums × 500 known, --stop-after-known 50",
        f"{int(sync['page_requests'])} page requests for {int(sync['albums'])} albums", "1 a album",
        sync["page_requests"] == sync["albums"])
else:
    missing("Archive: sync of 20 albums × 500 known, --stop-after-known 50", "1 a album", "archive_bench.json")

# Downloads: compare_downloads.sh's table and its last line.
sets, big = {}, None
for line in open(f"{out}/downloads.txt"):
    m = re.match(r"(\d+ x \d+ [KM]B)\s+(engine|aria2c|curl)\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s+(\d+)/(\d+)", line)
    if m:
        sets.setdefault(m[1], {})[m[2]] = dict(ms=int(m[3]), rss=float(m[5]), files=int(m[6]), of=int(m[7]))
    m = re.match(r"1 x (\d+) MB \(engine\): (.*)", line)
    if m:
        big = dict(mb=int(m[1]), **{k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", m[2])})
for label in ("1000 x 20 KB", "100 x 2 MB"):
    if label not in sets:
        missing(f"Download {label}", "engine ≤ 1.25× aria2c", "downloads.txt")
for label, tools in sets.items():
    e, a, c = tools["engine"], tools["aria2c"], tools["curl"]
    pretty = label.replace("1000", "1,000").replace(" x ", " × ")
    complete = all(t["files"] == t["of"] for t in tools.values())
    ratio = e["ms"] / a["ms"]
    row(f"Download {pretty}: wall time",
        f"engine {e['ms']/1000:.2f} s = **{ratio:.2f}×** aria2c ({a['ms']/1000:.2f} s); "
        f"curl {c['ms']/1000:.2f} s = {c['ms']/a['ms']:.2f}×" + ("" if complete else "; files missing"),
        "engine ≤ 1.25× aria2c", ratio <= 1.25 and complete)
    small = label.startswith("1000")
    row(f"Download {pretty}: peak RSS",
        f"engine {e['rss']:.1f} MB; aria2c {a['rss']:.1f} MB; curl {c['rss']:.1f} MB (largest of its processes)",
        "engine ≤ 40 MB" if small else "—", e["rss"] <= 40 if small else None)
# Flat: the last reading at most 8 MB above the first, taken as the run starts.
if big:
    kb = lambda k: big[k] / 1024
    flat = 0 < kb("rss_first_kb") and 0 < kb("rss_last_kb") <= kb("rss_first_kb") + 8
    row(f"Download 1 × {big['mb']} MB: engine RSS",
        f"peak {kb('peak_rss_kb'):.1f} MB (first {kb('rss_first_kb'):.1f}, last {kb('rss_last_kb'):.1f}), "
        f"{big['wall_ms']/1000:.1f} s", "flat (last ≤ first + 8 MB), ≤ 40 MB",
        flat and kb("peak_rss_kb") <= 40 and big["saved"] == 1)
else:
    missing("Download of one big picture: engine RSS", "flat (last ≤ first + 8 MB), ≤ 40 MB", "downloads.txt")

# Beside one `curl -Z` process (it keeps its connections), over HTTP, HTTPS and with latency
# added; and the cost per picture as the count grows.
line_re = r"(.+?)\s+(engine|aria2c|curl-Z|curl)\s+(\d+)\s+(\S+)\s+([\d.]+)\s+(\d+)/(\d+)\s*$"
every = {}
for line in open(f"{out}/downloads.txt"):
    m = re.match(line_re, line)
    if m:
        every.setdefault(m[1], {})[m[2]] = dict(ms=int(m[3]), rss=float(m[5]), files=int(m[6]), of=int(m[7]))
for label, tools in every.items():
    if "engine" not in tools or "curl-Z" not in tools or "(count)" in label:
        continue
    e, z = tools["engine"], tools["curl-Z"]
    ratio = e["ms"] / z["ms"]
    limit = 1.1 if " ms" in label else 1.05 if "MB" in label else 1.0
    whole = e["files"] == e["of"] and z["files"] == z["of"]
    pretty = label.replace("1000", "1,000").replace(" x ", " × ")
    row(f"Download {pretty}: engine vs `curl -Z`",
        f"engine {e['ms']/1000:.2f} s = **{ratio:.2f}×** curl -Z ({z['ms']/1000:.2f} s); engine RSS {e['rss']:.1f} MB"
        + ("" if whole else "; files missing"), f"≤ {limit}×, RSS ≤ 25 MB", ratio <= limit and e["rss"] <= 25 and whole)
if not any("curl-Z" in tools and "engine" in tools for tools in every.values()):
    missing("Download beside `curl -Z`", "≤ 1.0×–1.1×, RSS ≤ 25 MB", "downloads.txt")
counts = {label: tools for label, tools in every.items() if "(count)" in label and "engine" in tools}
if len(counts) == 2:
    (small_label, small), (large_label, large) = sorted(counts.items(), key=lambda item: item[1]["engine"]["of"])
    per = lambda t: t["ms"] / t["of"]
    growth = per(large["engine"]) / per(small["engine"])
    figure = "; ".join(f"{t['engine']['of']:,}: engine {t['engine']['ms']/1000:.2f} s "
                       f"({per(t['engine'])*1000:.0f} µs a picture, RSS {t['engine']['rss']:.1f} MB)"
                       + (f", curl -Z {t['curl-Z']['ms']/1000:.2f} s" if "curl-Z" in t else "") for t in (small, large))
    whole = all(t["engine"]["files"] == t["engine"]["of"] for t in (small, large))
    row("Download 10,000 and 40,000 × 2 KB: engine time per picture",
        f"**{growth:.2f}×** at 40,000; " + figure + ("" if whole else "; files missing"),
        "≤ 1.1×", growth <= 1.1 and whole)
else:
    missing("Download 10,000 and 40,000 × 2 KB: engine time per picture", "≤ 1.1×", "downloads.txt")

# Towards hosts with limits: the refusing host against the 10 s its own limit allows (40
# pictures at 4 a second), --limit-rate 2M on 100 x 200 KB against its 10 s, and nginx's
# limit_req at 4 a second against what it allows: 10 s for 40 pictures (39 spacings of 250 ms
# after the first), 8.75 s with a burst of 5, 10 s for two such hosts of 40 at once.
manners = {}
if os.path.exists(f"{out}/manners.txt"):
    for line in open(f"{out}/manners.txt"):
        m = re.match(r"(.+?): wall_ms=(\d+) saved=(\d+) failed=(\d+) exit=(\d+)", line)
        if m:
            manners[m[1]] = dict(ms=int(m[2]), saved=int(m[3]), failed=int(m[4]), exit=int(m[5]))
for label, count, target, low, high, allowed in (
        ("refusing host 40 x 20 KB at 4/s", 40, "≤ 1.6× of 10 s, all saved, exit 0", 0, 16000, 10000),
        ("limit-rate 2M 100 x 200 KB", 100, "within 10 % of 10 s, all saved", 9000, 11000, 10000),
        ("nginx 4 r/s 40 x 20 KB", 40, "≤ 1.6× of 10 s, all saved, exit 0", 0, 16000, 10000),
        ("nginx 4 r/s Retry-After 40 x 20 KB", 40, "≤ 1.6× of 10 s, all saved, exit 0", 0, 16000, 10000),
        ("nginx 4 r/s burst=5 nodelay 40 x 20 KB", 40, "≤ 1.6× of 8.75 s, all saved, exit 0", 0, 14000, 8750),
        ("nginx 4 r/s 2 hosts 80 x 20 KB", 80, "≤ 1.6× of 10 s, all saved, exit 0", 0, 16000, 10000)):
    r = manners.get(label)
    if not r:
        missing(f"Download, {label}", target, "manners.txt")
        continue
    row(f"Download, {label.replace(' x ', ' × ')}",
        f"{r['ms']/1000:.2f} s = **{r['ms']/allowed:.2f}×** {allowed/1000:g} s; {r['saved']}/{count} saved, exit {r['exit']}",
        target, low <= r["ms"] <= high and r["saved"] == count and r["exit"] == 0)

# Whole listings: moque-cli with the archive on (the default) against off, against curl -Z
# and wget2; its processor time per picture; its memory at 100,000 (the full set only).
listing = {}
if os.path.exists(f"{out}/listing.txt"):
    for line in open(f"{out}/listing.txt"):
        m = re.match(r"(\d+) x (\d+ [KM]B)\s+(moque-off|moque-on|curl-Z|wget2)\s+(\d+)\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s+(\d+)/(\d+)", line)
        if m:
            listing[(int(m[1]), m[2], m[3])] = dict(ms=int(m[4]), cpu=int(m[5]), rss=float(m[7]),
                                                   complete=m[8] == m[9])
counts = [1000, 10000] + ([] if quick else [100000])
for n in counts:
    label = f"Listing {n:,} × 4 KB"
    off, on, cz = (listing.get((n, "4 KB", c)) for c in ("moque-off", "moque-on", "curl-Z"))
    if not (off and on and cz):
        missing(f"{label}: archive on against off", "≤ 1.05×", "listing.txt")
        continue
    complete = off["complete"] and on["complete"] and cz["complete"]
    ratio = on["ms"] / off["ms"]
    row(f"{label}: archive on against `--no-archive`", f"**{ratio:.2f}×** ({on['ms']} against {off['ms']} ms)",
        "≤ 1.05×", ratio <= 1.05 and complete)
    ratio = on["ms"] / cz["ms"]
    row(f"{label}: archive on against `curl -Z`", f"**{ratio:.2f}×** ({on['ms']} against {cz['ms']} ms)",
        "≤ 1.0×", ratio <= 1.0 and complete)
    ratio = on["cpu"] / max(cz["cpu"], 1)
    row(f"{label}: processor time a picture against `curl -Z`",
        f"**{ratio:.2f}×** ({on['cpu'] * 1000 / n:.0f} against {cz['cpu'] * 1000 / n:.0f} µs)", "≤ 1.2×", ratio <= 1.2)
    if n == 100000:
        row(f"{label}: peak RSS", f"**{on['rss']:.0f} MB** (`--no-archive` {off['rss']:.0f} MB, curl -Z {cz['rss']:.0f} MB)",
            "≤ 60 MB", on["rss"] <= 60)
on, w2 = listing.get((100, "2 MB", "moque-on")), listing.get((100, "2 MB", "wget2"))
if on and w2:
    ratio = on["ms"] / w2["ms"]
    row("Listing 100 × 2 MB against wget2", f"**{ratio:.2f}×** ({on['ms']} against {w2['ms']} ms)", "≤ 1.0×",
        ratio <= 1.0 and on["complete"] and w2["complete"])
else:
    missing("Listing 100 × 2 MB against wget2", "≤ 1.0×", "listing.txt")

# aria2 daemons as the engine: figures beside moque-cli's own download, no target of their own.
farm = open(f"{out}/aria2_farm.txt").read() if os.path.exists(f"{out}/aria2_farm.txt") else ""
m = re.search(r"handoff (\d+) pictures to (\d+) daemons: (\d+) ms, (\d+) accepted", farm)
if m:
    whole = m[4] == m[1]
    row(f"aria2: {int(m[1]):,} pictures handed to {m[2]} daemons", f"**{int(m[3])/1000:.2f} s** ({int(m[4]):,} accepted)",
        "every picture accepted", whole)
else:
    missing("aria2: 10,000 pictures handed to 3 daemons", "every picture accepted", "aria2_farm.txt")
m = re.search(r"download 1000 x 20 KB: three daemons (\d+) ms, one daemon (\d+) ms, moque-cli download (\d+) ms", farm)
if m:
    three, one, cli = (int(v) for v in m.groups())
    row("aria2: 1,000 × 20 KB with `send --wait`", f"three daemons {three/1000:.2f} s, one daemon {one/1000:.2f} s; "
        f"`moque-cli download` {cli/1000:.2f} s", "—")
else:
    missing("aria2: 1,000 × 20 KB through three daemons", "—", "aria2_farm.txt")

# The window's event loop during a run: one block of output per run, each with its samples.
runs = re.split(r"(?m)^(?=pictures \d+, tasks )", open(f"{out}/gui.txt").read())[1:]
if len(runs) != gui_expected:
    missing(f"Window event loop: {gui_expected} run(s)", "p99 ≤ 50 ms", f"gui.txt ({len(runs)} found)")
for run in runs:
    m = re.search(r"pictures (\d+), tasks (\d+), (\d+) bytes each, answers held (\d+) ms: (\d+) saved in ([\d.]+) s.*?"
                  r"over [1-9]\d* ticks.*?p50 ([\d.]+) ms, p90 ([\d.]+) ms, p99 ([\d.]+) ms, max ([\d.]+) ms.*?"
                  r"peak_rss_kb=(\d+)", run, re.S)
    if not m:
        missing(f"Window event loop, {run.splitlines()[0]}", "p99 ≤ 50 ms", "gui.txt (no lateness samples?)")
        continue
    n, tasks, size, delay, saved, secs, p50, p90, p99, mx, rss = m.groups()
    held = f", answers held {delay} ms" if delay != "0" else ""
    row(f"Window event loop, {int(n):,} × {int(size)//1024} KB{held}",
        f"p50 {float(p50):.2f} ms, p99 **{float(p99):.2f} ms** (max {float(mx):.1f}); {saved}/{n} saved in {secs} s; "
        f"peak RSS {int(rss)/1024:.0f} MB", "p99 ≤ 50 ms", float(p99) <= 50 and saved == n)

# The window's download phase (first picture file to last) beside moque-cli's on the same
# listing, medians of the runs; also while the picture list scrolls.
phases = {}
for line in open(f"{out}/window_download.txt"):
    m = re.match(r"(\d+) x 20 KB\s+(moque-cli|window|scrolled)\s+(-?\d+)\s+(\d+)/(\d+)\s+(\S+)", line)
    if m:
        phases.setdefault(int(m[1]), {})[m[2]] = dict(ms=int(m[3]), files=int(m[4]), of=int(m[5]), thread=m[6])
for count in window_counts:
    tools = phases.get(count, {})
    cli = tools.get("moque-cli")
    for client, how in (("window", ""), ("scrolled", ", picture list scrolling")):
        label = f"Window download phase, {count:,} × 20 KB{how}"
        if not cli or client not in tools or cli["ms"] <= 0:
            missing(label, "≤ 1.1× moque-cli", "window_download.txt")
            continue
        w = tools[client]
        ratio = w["ms"] / cli["ms"]
        whole = all(t["files"] == t["of"] == count for t in (cli, w))
        row(label, f"window {w['ms']/1000:.2f} s = **{ratio:.2f}×** moque-cli ({cli['ms']/1000:.2f} s); "
            f"window thread {w['thread']} ms" + ("" if whole else "; files missing"), "≤ 1.1× moque-cli",
            ratio <= 1.1 and whole)

print(f"\nMoque benchmarks ({'quick' if quick else 'full'} run, {elapsed} s; {os.cpu_count()} cores, load average at start {load})\n")
print("| Measurement | Figure | Target | Met |")
print("|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
print("\nEvery target met." if not missed else "\nMissed: " + "; ".join(missed))
sys.exit(1 if missed else 0)
VERDICT
