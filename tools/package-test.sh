#!/usr/bin/env bash
# Builds the Debian package (tools/package.sh), checks it with lintian and its AppStream file
# with appstreamcli, unpacks it into a temporary root with dpkg -x and runs the programs from
# there: moque-cli --version and a demo album list, and moque --demo under a virtual X display,
# which must map its window and save a picture of it after reading the demo album list.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(bash "$root/tools/package.sh" | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}

# An error fails; warnings and notes are shown.
if ! findings=$(lintian --fail-on error "$deb" 2>&1); then
  echo "$findings" >&2
  fail "lintian reports an error"
fi
grep -v '^running with root' <<<"$findings" || true

dpkg -x "$deb" "$work/root"
usr=$work/root/usr
appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml >/dev/null ||
  fail "appstreamcli finds the metainfo file invalid"
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  [ -f "$usr/share/icons/hicolor/$size/apps/moque.png" ] || fail "no $size icon"
done
for page in moque moque-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

# The daily sync: both user units are installed, and the service runs the installed program.
for unit in moque-sync.service moque-sync.timer; do
  [ -f "$work/root/usr/lib/systemd/user/$unit" ] || fail "the user unit $unit is not installed"
done
grep -qx 'ExecStart=/usr/bin/moque-cli sync .*' "$work/root/usr/lib/systemd/user/moque-sync.service" ||
  fail "moque-sync.service does not run /usr/bin/moque-cli sync"

# The programs keep their settings in the temporary folder, not beside themselves.
export HOME=$work/home MOQUE_CONFIG=$work/config.ini XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

"$usr/bin/moque-cli" --version >"$work/version.txt" || fail "moque-cli --version failed"
grep -qx "moque-cli $version" "$work/version.txt" || fail "moque-cli --version does not say $version"
grep -q "License MIT" "$work/version.txt" || fail "moque-cli --version does not state the licence"
"$usr/bin/moque-cli" albums --kind 51 --user demo --demo --json >"$work/albums.jsonl" 2>"$work/albums.log" ||
  fail "moque-cli albums --kind 51 --user demo --demo failed"
albums=$(grep -c '"type":"album"' "$work/albums.jsonl" || true)
[ "$albums" -gt 0 ] || fail "the installed moque-cli lists no demo albums"
# The example recipes are installed and --demo reads the demo gallery through one.
[ -f "$usr/share/moque/recipes/gallery.ini" ] || fail "the example recipes are not installed"
"$usr/bin/moque-cli" albums --kind gallery --user demo --demo --json >"$work/gallery.jsonl" 2>"$work/gallery.log" ||
  fail "moque-cli albums --kind gallery --user demo --demo failed: $(cat "$work/gallery.log")"
grep -q '"type":"album"' "$work/gallery.jsonl" || fail "the installed moque-cli lists no albums of the gallery recipe"
kinds=$(bash -c 'source "$1"; COMP_WORDS=("$2" albums --kind yu); COMP_CWORD=3; _moque_cli; echo "${COMPREPLY[*]}"' \
  _ "$usr/share/bash-completion/completions/moque-cli" "$usr/bin/moque-cli")
[ "$kinds" = yupoo ] || fail "the installed completion offers [$kinds] for --kind yu"

# The window: mapped on the virtual display while the demo album list is read, then saved.
command -v xvfb-run >/dev/null || fail "xvfb-run is missing: run tools/setup.sh"
picture=$work/window.png
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY MOQUE_SCREENSHOT="$picture" MOQUE_SCREENSHOT_MS=1500 \
  timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" --demo 2>"$2/moque.log" &
    moque=$!
    shown=0
    for _ in $(seq 1 300); do
      for id in $(xwininfo -root -tree | awk "/\\(\"moque\" / { print \$1 }"); do
        xwininfo -id "$id" | grep -q "Map State: IsViewable" && shown=1
      done
      [ $shown = 1 ] && break
      kill -0 $moque 2>/dev/null || break
      sleep 0.1
    done
    wait $moque || { echo "moque ended with status $?" >&2; exit 1; }
    [ $shown = 1 ] || { echo "the moque window never appeared" >&2; exit 1; }' _ "$usr/bin/moque" "$work" ||
  { cat "$work/moque.log" >&2; fail "moque --demo did not show its window"; }
[ "$(head -c 4 "$picture" 2>/dev/null | od -An -c | tr -d ' ')" = "211PNG" ] ||
  fail "moque --demo saved no picture of its window"
echo "package test: $(basename "$deb") installs, and both programs run from it"
