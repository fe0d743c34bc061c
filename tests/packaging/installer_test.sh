#!/usr/bin/env bash
# The Windows release as a user's machine meets it: scripts/release makes signed installers of
# the stand-in program, which run under Wine in a prefix inside the build tree.
#
#   installer_test.sh CASE
#
# Cases, run in this order on one prefix (each leaves what the next one starts from):
#   prefix_up       a fresh prefix and a persistent wineserver
#   release         scripts/release: refusals, signatures, release answer, same bytes twice
#   first_install   /S puts the program where its uninstall entry says
#   update          the running 1.0.0 starts 1.1.0's installer as the updater does; it waits for
#                   1.0.0 to end, replaces it and starts 1.1.0 with exactly the same arguments
#   locked          an installer that cannot replace the running program fails, leaves the
#                   installed version in place and starts it again
#   uninstall       removes the program and its entry, keeps the user's data
#   prefix_down     ends the wineserver
#
# Environment (from CMake): SOURCE_DIR, WORK_DIR, STANDIN_OLD, STANDIN_NEW, WINE, WINESERVER.
set -euo pipefail
export LC_ALL=C.UTF-8
case_name="$1"

: "${SOURCE_DIR:?}" "${WORK_DIR:?}" "${STANDIN_OLD:?}" "${STANDIN_NEW:?}" "${WINE:?}" "${WINESERVER:?}"
export WINEPREFIX="$WORK_DIR/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
dist="$WORK_DIR/dist"
record="$WORK_DIR/record.txt"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# shellcheck source=wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"

wine_run() {
  timeout 120 "$WINE" "$@"
}

# A Windows path for a file of this machine (Wine's Z: drive is the root folder).
windows_path() {
  local path="$1"
  echo "Z:${path//\//\\}"
}

# Waits (bounded) until the record holds the given text.
wait_for_record() {
  local text="$1" attempts="${2:-240}"
  for _ in $(seq "$attempts"); do
    grep -qF -- "$text" "$record" 2>/dev/null && return 0
    sleep 0.25
  done
  echo "record so far:" >&2
  cat "$record" >&2 2>/dev/null || true
  fail "\"$text\" never appeared in the record"
}

key_pair() {
  [ -f "$WORK_DIR/keys/test.key" ] && return
  mkdir -p "$WORK_DIR/keys"
  minisign -G -W -p "$WORK_DIR/keys/test.pub" -s "$WORK_DIR/keys/test.key" >/dev/null
}

release() {
  timeout 300 "$SOURCE_DIR/scripts/release" "$@" --key "$WORK_DIR/keys/test.key" \
    --base-url https://downloads.velquor.example/desktop
}

case "$case_name" in
  prefix_up)
    timeout 60 "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX" "$dist" "$record"
    mkdir -p "$WINEPREFIX"
    timeout 60 "$WINESERVER" -p >/dev/null 2>&1
    timeout 300 "$WINE" wineboot -i >/dev/null 2>&1 || fail "wineboot did not set up $WINEPREFIX"
    ;;

  prefix_down)
    timeout 60 "$WINESERVER" -k >/dev/null 2>&1 || true
    ;;

  release)
    key_pair
    printf 'Faster start.\n"Quoted" notes\tand a tab.\n' >"$WORK_DIR/notes.txt"
    ! timeout 60 "$SOURCE_DIR/scripts/release" 1.0.0 --program "$STANDIN_OLD" --dist "$dist" 2>/dev/null \
      || fail "released without a key"
    [ ! -e "$dist/1.0.0" ] || fail "a refused release left $dist/1.0.0"
    release 1.0.0 --program "$STANDIN_OLD" --dist "$dist" --notes "$WORK_DIR/notes.txt" >/dev/null
    for older in 1.0.0 0.9.9 1.0.0-rc.1; do
      ! release "$older" --program "$STANDIN_OLD" --dist "$dist" 2>/dev/null || fail "released $older after 1.0.0"
    done
    release 1.1.0 --program "$STANDIN_NEW" --dist "$dist" >/dev/null

    folder="$dist/1.0.0"
    for file in Velquor-1.0.0-installer.exe Velquor-1.0.0-installer.zip; do
      minisign -V -H -p "$WORK_DIR/keys/test.pub" -m "$folder/$file" -x "$folder/$file.minisig" -q >/dev/null \
        || fail "$file: prehashed signature does not verify"
      grep -q "^trusted comment: .*	version:1.0.0$" "$folder/$file.minisig" || fail "$file: no version in the trusted comment"
    done
    [ "$(unzip -Z1 "$folder/Velquor-1.0.0-installer.zip")" = "Velquor-1.0.0-installer.exe" ] || fail "ZIP holds other files"
    unzip -p "$folder/Velquor-1.0.0-installer.zip" | cmp - "$folder/Velquor-1.0.0-installer.exe" || fail "ZIP holds other bytes"
    answer="$(cat "$folder/release.json")"
    signature="$(base64 -w0 "$folder/Velquor-1.0.0-installer.exe.minisig")"
    for expected in '"version": "1.0.0"' \
        '"notes": "Faster start.\n\"Quoted\" notes\tand a tab."' \
        '"url": "https://downloads.velquor.example/desktop/Velquor-1.0.0-installer.exe"' \
        "\"signature\": \"$signature\"" '"windows-x86_64": {'; do
      grep -qF -- "$expected" <<<"$answer" || fail "release.json lacks $expected"
    done
    grep -qE '"pub_date": "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"' <<<"$answer" || fail "no RFC 3339 pub_date"

    # The same sources and key again: the same installer and ZIP, byte for byte.
    release 1.0.0 --program "$STANDIN_OLD" --dist "$WORK_DIR/dist-again" --notes "$WORK_DIR/notes.txt" >/dev/null
    for file in Velquor-1.0.0-installer.exe Velquor-1.0.0-installer.zip; do
      cmp "$folder/$file" "$WORK_DIR/dist-again/1.0.0/$file" || fail "$file differs between two runs"
    done
    rm -rf "$WORK_DIR/dist-again"
    ;;

  first_install)
    installer="$dist/1.0.0/Velquor-1.0.0-installer.exe"
    [ -f "$installer" ] || fail "no installer: run the release case first"
    wine_run "$installer" /S || fail "silent install ended with status $?"
    program="$(installed_program)"
    cmp "$program" "$STANDIN_OLD" || fail "the uninstall entry names $program, which is not the installed program"
    [ "$(uninstall_value DisplayVersion)" = "1.0.0" ] || fail "DisplayVersion is not 1.0.0"
    [ -f "$(dirname "$program")/uninstall.exe" ] || fail "no uninstaller next to the program"
    [ -n "$(find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Velquor.lnk')" ] || fail "no Start-menu shortcut"
    ;;

  update)
    program="$(installed_program)"
    rm -f "$record"
    # The running 1.0.0 starts the installer the way its updater does, then keeps running for a
    # moment: the installer must wait for it.
    VELQUOR_STANDIN_RECORD="$(windows_path "$record")" \
    VELQUOR_STANDIN_INSTALLER="$(windows_path "$dist/1.1.0/Velquor-1.1.0-installer.exe")" \
    VELQUOR_STANDIN_HOLD=2 \
      wine_run "$program" --lang=ar 'C:\My Files\' || fail "the program could not start the installer"
    wait_for_record "[velquor 1.1.0]"
    expected=$'[velquor 1.0.0]\n--lang=ar\nC:\\My Files\\\n[velquor 1.1.0]\n--lang=ar\nC:\\My Files\\'
    [ "$(cat "$record")" = "$expected" ] || { cat "$record" >&2; fail "1.1.0 did not start with exactly --lang=ar and C:\\My Files\\"; }
    cmp "$program" "$STANDIN_NEW" || fail "the program was not replaced"
    [ "$(uninstall_value DisplayVersion)" = "1.1.0" ] || fail "DisplayVersion is not 1.1.0"
    ;;

  locked)
    program="$(installed_program)"
    rm -f "$record"
    # An installer that gives up soon, so the case stays short.
    timeout 120 makensis -V1 -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DNUMERIC_VERSION=1.0.0.0 \
      -DPROGRAM="$STANDIN_OLD" -DOUTFILE="$WORK_DIR/impatient-installer.exe" -DLOCK_WAIT_SECONDS=3 \
      "$SOURCE_DIR/packaging/windows/installer.nsi" >/dev/null
    # Holds the program file well past the installer's patience (ended once the case has seen
    # enough, or by itself).
    VELQUOR_STANDIN_RECORD="$(windows_path "$record")" VELQUOR_STANDIN_HOLD=20 \
      wine_run "$program" still-running >/dev/null 2>&1 &
    holder=$!
    wait_for_record "still-running"
    status=0
    VELQUOR_STANDIN_RECORD="$(windows_path "$record")" \
      wine_run "$WORK_DIR/impatient-installer.exe" /S /UPDATE /R /ARGS --lang=ar || status=$?
    # Started again, the old version records itself a second time.
    wait_for_record $'--lang=ar'
    timeout 60 "$WINE" taskkill /F /IM velquor.exe >/dev/null 2>&1 || true
    wait "$holder" || true
    [ "$status" = 2 ] || fail "the installer ended with status $status, not 2"
    cmp "$program" "$STANDIN_NEW" || fail "the installed program changed"
    [ "$(cat "$record")" = $'[velquor 1.1.0]\nstill-running\n[velquor 1.1.0]\n--lang=ar' ] || fail "the old version did not start again"
    [ "$(uninstall_value DisplayVersion)" = "1.1.0" ] || fail "DisplayVersion changed"
    ;;

  uninstall)
    program="$(installed_program)"
    folder="$(dirname "$program")"
    data="$(unix_path 'C:\users')"
    data="$(find "$data" -maxdepth 3 -path '*/AppData/Local' -print -quit)/com.velquor.desktop"
    mkdir -p "$data" && echo kept >"$data/settings.json"
    timeout 60 "$WINE" "$folder/uninstall.exe" /S || fail "uninstaller ended with status $?"
    # The uninstaller runs on from a copy of itself; wait for it to finish.
    for _ in $(seq 240); do [ -e "$program" ] || break; sleep 0.25; done
    [ ! -e "$program" ] || fail "the program is still installed"
    for _ in $(seq 40); do [ -z "$(uninstall_value DisplayName)" ] && break; sleep 0.25; done
    [ -z "$(uninstall_value DisplayName)" ] || fail "the uninstall entry is still there"
    [ "$(cat "$data/settings.json")" = kept ] || fail "the user's data was removed"
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
