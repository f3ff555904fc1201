#!/usr/bin/env bash
# Starts `moque --demo` under a virtual X display, reads the demo user's album list (and, if
# asked, extracts and downloads it) and saves a PNG of the window.
#   tools/screenshot.sh [out.png] [steps]
#   steps: fetch (default) | fetch,extract | fetch,extract,download
# The build is taken from $MOQUE_BUILD_DIR (default build/); nothing is kept but the PNG.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MOQUE_BUILD_DIR:-$root/build}
out=${1:-$build/moque-screenshot.png}
steps=${2:-fetch}
exe=$build/src/gui/moque
if [ ! -x "$exe" ]; then
  echo "no $exe: build it first (tools/build.sh)" >&2
  exit 1
fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: run tools/setup.sh" >&2; exit 1; }
case "$out" in /*) ;; *) out=$PWD/$out ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
  MOQUE_CONFIG="$work/config.ini" XDG_RUNTIME_DIR="$work" \
  MOQUE_SCREENSHOT="$out" MOQUE_SCREENSHOT_STEPS="$steps" MOQUE_SCREENSHOT_FOLDER="$work/pictures" \
  timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$exe" --demo
echo "$out"
