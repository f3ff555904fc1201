#!/usr/bin/env bash
# Builds the Debian package moque_<version>_<arch>.deb and prints its path. It is built in
# build/ (or $MOQUE_BUILD_DIR), the folder tools/build.sh uses, and written to its package/.
# Its dependencies come from the programs' libraries (dpkg-shlibdeps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
build=${MOQUE_BUILD_DIR:-$root/build}

# The package's changelog and AppStream release name the version the programs report.
version=$(sed -n 's/^project(moque VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
changelog_version=$(sed -n '1s/^moque (\([^)]*\)).*/\1/p' "$root/data/debian/changelog")
if [ "$changelog_version" != "$version" ]; then
  echo "data/debian/changelog begins with $changelog_version, the project is $version: add an entry" >&2
  exit 1
fi
if ! grep -q "<release version=\"$version\"" "$root"/data/*.metainfo.xml; then
  echo "the AppStream metainfo in data/ has no release $version: add one" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${MOQUE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target moque moque-cli moque_docs >/dev/null
out=$build/package
rm -rf "$out"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$out" >"$log" 2>&1); then
  cat "$log" >&2
  exit 1
fi
rm -rf "$out/_CPack_Packages"
deb=$out/moque_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "cpack did not write $deb" >&2; exit 1; }
echo "$deb"
