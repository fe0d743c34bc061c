#!/usr/bin/env bash
# Builds velquor.exe for a release and prints its path; everything else goes to standard error.
#
#   packaging/windows/build_program.sh VERSION PUBLIC_KEY_FILE
#
# The release build is the `windows` preset's, in a folder of its own (build/release-windows),
# with the release's version and the public half of the release key baked in, and without link
# time stamps so that the same sources give the same bytes. With VELQUOR_SERVICE_ORIGIN set it is
# a production build for that service; without it the program talks to the local dev service, a
# release for trying the update loop on one's own machine, trusting the certificate authority in
# VELQUOR_DEV_HOME (default: build/dev/devservice, the dev service's own home).
#
# Until the checkout has a `windows` preset, a stand-in program is built instead (it only records
# how it was started) and a warning says so: such a release is for trying the installer only.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
version="$1"
public_key="$2"
out="$root/build/release-windows"

if grep -q '"name": *"windows"' "$root/CMakePresets.json"; then
  settings=(
    -DVELQUOR_VERSION="$version"
    -DVELQUOR_UPDATER_PUBKEY="$(base64 -w0 "$public_key")"
    -DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-insert-timestamp
    -DVELQUOR_BUILD_TESTS=OFF -DVELQUOR_BUILD_BENCH=OFF
  )
  if [ -n "${VELQUOR_SERVICE_ORIGIN:-}" ]; then
    settings+=(-DVELQUOR_RELEASE=ON -DVELQUOR_SERVICE_ORIGIN="$VELQUOR_SERVICE_ORIGIN" -DVELQUOR_EXTRA_CA_FILE=)
  else
    echo "build_program: no VELQUOR_SERVICE_ORIGIN: this program talks to the local dev service" >&2
    settings+=(-DVELQUOR_RELEASE=OFF -DVELQUOR_SERVICE_ORIGIN= -DVELQUOR_EXTRA_CA_FILE=
               -DVELQUOR_DEV_HOME="${VELQUOR_DEV_HOME:-$root/build/dev/devservice}")
  fi
  (cd "$root" && cmake --preset windows -B "$out" "${settings[@]}" >&2)
  cmake --build "$out" --target velquor >&2
  program="$(find "$out" -path "$out/standin" -prune -o -name velquor.exe -type f -print -quit)"
  [ -n "$program" ] || { echo "build_program: no velquor.exe under $out" >&2; exit 1; }
  echo "$program"
  exit 0
fi

echo "build_program: WARNING: no \`windows\` preset yet: packaging the stand-in program, not Velquor" >&2
compiler="$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)"
[ -n "$compiler" ] || { echo "build_program: the mingw-w64 compiler is missing: run scripts/bootstrap" >&2; exit 1; }
mkdir -p "$out/standin"
numbers="$(sed -E 's/^([0-9]+)\.([0-9]+)\.([0-9]+).*/\1,\2,\3,0/' <<<"$version")"
"${compiler%g++*}windres" "-DSTANDIN_VERSION=$version" "-DSTANDIN_NUMBERS=$numbers" \
  "$root/tests/packaging/standin_program.rc" -O coff -o "$out/standin/version.o" >&2
"$compiler" -std=c++20 -O2 -Wall -Wextra -static -municode -Wl,--no-insert-timestamp \
  "-DSTANDIN_VERSION=$version" -I"$root/src" \
  "$root/tests/packaging/standin_program.cpp" "$root/src/os/command_line.cpp" "$out/standin/version.o" \
  -lshell32 -o "$out/standin/velquor.exe" >&2
echo "$out/standin/velquor.exe"
