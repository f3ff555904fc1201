#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program (arguments are passed on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh"
build=${MOQUE_BUILD_DIR:-$root/build}
if [ -x "$build/src/gui/moque" ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "moque needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set)." >&2
    echo "Without one, use the command line: $build/cli/moque-cli --help" >&2
    exit 1
  fi
  exec "$build/src/gui/moque" "$@"
fi
exec "$build/cli/moque-cli" --help
