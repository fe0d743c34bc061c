#!/usr/bin/env bash
# The Windows release as a user's machine meets it: scripts/release makes signed installers of
# the stand-in program (Authenticode with a test authority, minisign with a test key), which run
# under Wine in a prefix inside the build tree.
#
#   installer_test.sh CASE
#
# Cases, run in this order on one prefix (each leaves what the next one starts from):
#   prefix_up       a fresh prefix and a persistent wineserver
#   release         scripts/release: a production release (of a copy of the release files whose
#                   product key is the test key) and a development one; signatures, release
#                   answer, same bytes twice
#   first_install   /S puts the program where its uninstall entry says, both it and the
#                   uninstaller Authenticode-signed
#   trust           Windows' verdict (WinVerifyTrust): the installed program untrusted until the
#                   test authority is, then trusted; an unsigned program reported unsigned
#   update          the running 1.0.0 starts 1.1.0's installer as the updater does; it waits for
#                   1.0.0 to end, replaces it and starts 1.1.0 with exactly the same arguments
#   arguments       the same through the updater's escaping with hostile arguments (blanks,
#                   quotes, trailing backslashes, /D=, /S, non-ASCII): the same arguments arrive,
#                   the install folder stays where it is
#   locked          an installer that cannot replace the running program fails, leaves the
#                   installed version in place and starts it again
#   restore         an update to a 1.2.0 that ends at once at start-up puts 1.1.0 back, starts
#                   it with the same arguments, leaves the failure for its updater, ends with 3
#   restore_held    the same while a second copy of 1.2.0 keeps running: 1.1.0 cannot be put back,
#                   and the installer says so (status 4) instead of reporting a restore
#   restore_refused the same while another program keeps the kept 1.1.0 open without delete
#                   sharing: its move is refused, 1.2.0 goes back in place, status 4
#   keep_refused    an update while the copy kept by the last one is held that way: it cannot keep
#                   the program it would replace, so it is not made (status 2)
#   started_stuck   a started.txt from an earlier start held that way is not taken for the new
#                   program's word: a 1.2.0 that ends at once is still undone (status 3), a 1.3.0
#                   that ends well is kept (status 0)
#   later           a 1.3.0 after that installs and starts normally, keeping 1.1.0 aside
#   write_refused   an update whose program cannot be written, where the name stays taken so that
#                   the replaced program cannot be moved back either: it says so (status 5),
#                   starts nothing and leaves that program as velquor.exe.old
#   restore_lost    an update to 1.2.0 while the name velquor.exe stays taken (as in write_refused):
#                   neither the program kept nor 1.2.0 can be moved back in place, and the
#                   installer says so (status 5)
#   write_cut       an update whose writing fails half-way (as on a full disk): the replaced
#                   program is put back whole and started again (status 2)
#   start_refused   a program the system refuses to start: a first installation stays status 0,
#                   a restore status 3, and each says so in the program's updater.log
#   uninstall_held  an uninstall while another program keeps the kept copy open without delete
#                   sharing: it waits, then removes nothing and says so (status 2)
#   uninstall       removes the program, the kept previous one and the entry, keeps the user's data
#   prefix_down     ends the wineserver
#
# Environment (from CMake): SOURCE_DIR, WORK_DIR, STANDIN_OLD, STANDIN_NEW, STANDIN_BROKEN,
# STANDIN_LATER, TRUST_CHECK, WINE, WINESERVER.
set -euo pipefail
export LC_ALL=C.UTF-8
case_name="$1"

: "${SOURCE_DIR:?}" "${WORK_DIR:?}" "${STANDIN_OLD:?}" "${STANDIN_NEW:?}" "${STANDIN_BROKEN:?}" "${STANDIN_LATER:?}"
: "${TRUST_CHECK:?}" "${WINE:?}" "${WINESERVER:?}"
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
# shellcheck source=test_signing.sh
source "$(dirname "$0")/test_signing.sh"
material="$WORK_DIR/signing"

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

# Waits (bounded) until the record holds count starts of the program.
wait_for_starts() {
  local count="$1"
  for _ in $(seq 240); do
    [ "$(grep -c '^\[velquor ' "$record" 2>/dev/null)" -ge "$count" ] && return 0
    sleep 0.25
  done
  cat "$record" >&2 2>/dev/null || true
  fail "the program did not start $count times"
}

# The program's data folder (%LOCALAPPDATA%\com.velquor.desktop) in the prefix.
data_folder() {
  local users
  users="$(unix_path 'C:\users')"
  echo "$(find "$users" -maxdepth 3 -path '*/AppData/Local' -print -quit)/com.velquor.desktop"
}

# A production release, made from the release files with the test key as the product's.
release() {
  VELQUOR_SERVICE_ORIGIN=https://velquor.example timeout 300 "$WORK_DIR/release-files/scripts/release" "$@" \
    --key "$material/update.key" --base-url https://downloads.velquor.example/desktop \
    --certificate "$material/publisher.p12" --password-file "$material/password.txt" </dev/null
}

# osslsigncode's verdict on a file's Authenticode signature, against the test authority only.
authenticode_verified() {
  local out
  out="$(osslsigncode verify -CAfile "$material/ca.pem" -in "$1" 2>&1)" || { echo "$out" >&2; return 1; }
  grep -q "Subject: /CN=Velquor Test Publisher/O=Velquor" <<<"$out" || { echo "$out" >&2; return 1; }
}

# Whether the installed FILE is PROGRAM as the release signed it.
same_program() {
  signed_copy_of "$material" "$1" "$2"
}

# An installer of the given version and program that gives up on a file in use after 3 s.
impatient_installer() {
  local version="$1" program="$2" output="$3"
  timeout 120 makensis -V1 -INPUTCHARSET UTF8 -DVERSION="$version" -DNUMERIC_VERSION="$version.0" \
    -DPROGRAM="$program" -DOUTFILE="$output" -DLOCK_WAIT_SECONDS=3 \
    "$SOURCE_DIR/packaging/windows/installer.nsi" >/dev/null || fail "makensis $version"
}

# Starts the program at PATH keeping FILE (a Windows path) open without delete sharing, and
# returns once it holds it; stop_keeper ends it.
holders="$WORK_DIR/holders.txt"
start_keeper() {
  local path="$1" file="$2"
  rm -f "$holders" "$WORK_DIR/release-keeper"
  VELQUOR_STANDIN_RECORD="$(windows_path "$holders")" VELQUOR_STANDIN_KEEP="$file" VELQUOR_STANDIN_HOLD=120 \
  VELQUOR_STANDIN_UNTIL="$(windows_path "$WORK_DIR/release-keeper")" \
    wine_run "$path" >/dev/null 2>&1 &
  keeper=$!
  for _ in $(seq 240); do
    [ -s "$holders" ] && return 0
    kill -0 "$keeper" 2>/dev/null || fail "the program meant to keep $file open ended"
    sleep 0.25
  done
  fail "$file was never kept open"
}
stop_keeper() {
  touch "$WORK_DIR/release-keeper"
  wait "$keeper" || true
}
# A case that fails half-way lets its programs go, so that they do not hold files for the next.
trap 'touch "$WORK_DIR/release-keeper" "$WORK_DIR/fail-now" 2>/dev/null || true' EXIT

# Starts INSTALLER as the updater does, in the background; the 1.2.0 it installs fails to start
# only once finish_failing_update is called, so that the case can act on the files before the
# installer restores.
start_failing_update() {
  rm -f "$record" "$WORK_DIR/fail-now" "$(data_folder)/update-pending.txt"
  VELQUOR_STANDIN_RECORD="$(windows_path "$record")" VELQUOR_STANDIN_HOLD=50 \
  VELQUOR_STANDIN_UNTIL="$(windows_path "$WORK_DIR/fail-now")" \
    wine_run "$1" /S /UPDATE /R /ARGS --lang=ar plain &
  updating=$!
  wait_for_record "[velquor 1.2.0]"
}
# Lets the 1.2.0 fail; $status := the installer's exit status.
finish_failing_update() {
  touch "$WORK_DIR/fail-now"
  status=0
  wait "$updating" || status=$?
}

# After a refused restore: 1.2.0 stays with its version, 1.1.0 is kept, nothing else was started,
# the failure is left for the updater; then 1.1.0 is installed again for the cases after.
check_refused_restore() {
  local program="$1"
  [ "$status" = 4 ] || fail "the installer ended with status $status, not 4"
  # As the release signed it, or as built into an impatient installer.
  same_program "$program" "$STANDIN_BROKEN" || cmp -s "$program" "$STANDIN_BROKEN" || fail "1.2.0 is not in place"
  same_program "$program.previous" "$STANDIN_NEW" || fail "1.1.0 is no longer kept"
  [ ! -e "$program.old" ] || fail "velquor.exe.old was left behind"
  [ "$(uninstall_value DisplayVersion)" = 1.2.0 ] || fail "DisplayVersion is not 1.2.0"
  [ "$(cat "$record")" = $'[velquor 1.2.0]\n--lang=ar\nplain' ] \
    || { cat "$record" >&2; fail "a program was started after the refused restore"; }
  [ "$(tr -d '\r' <"$(data_folder)/update-pending.txt")" = 1.2.0 ] || fail "the failed update was not recorded"
  wine_run "$dist/1.1.0/Velquor-1.1.0-installer.exe" /S /UPDATE || fail "reinstalling 1.1.0 ended with status $?"
  same_program "$program" "$STANDIN_NEW" || fail "1.1.0 was not installed again"
}

trust_verdict() {
  wine_run "$TRUST_CHECK" "$@" 2>/dev/null | tr -d '\r' || true
}

case "$case_name" in
  prefix_up)
    timeout 60 "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX" "$dist" "$record" "$material"
    mkdir -p "$WINEPREFIX"
    timeout 60 "$WINESERVER" -p >/dev/null 2>&1
    timeout 300 "$WINE" wineboot -i >/dev/null 2>&1 || fail "wineboot did not set up $WINEPREFIX"
    ;;

  prefix_down)
    timeout 60 "$WINESERVER" -k >/dev/null 2>&1 || true
    ;;

  release)
    signing_material "$material" || fail "could not make the test certificates and keys"
    release_files "$SOURCE_DIR" "$WORK_DIR/release-files" "$material/update.pub"
    # Signed no earlier than the test certificate was made: Wine judges a signature without a
    # time stamp at the file's modification time, which the release sets to this time.
    export SOURCE_DATE_EPOCH="$(date +%s)"
    printf 'Faster start.\n"Quoted" notes\tand a tab.\n' >"$WORK_DIR/notes.txt"
    ! timeout 60 "$SOURCE_DIR/scripts/release" 1.0.0 --program "$STANDIN_OLD" --dist "$dist" 2>/dev/null \
      || fail "released without a key"
    [ ! -e "$dist/1.0.0" ] || fail "a refused release left $dist/1.0.0"
    release 1.0.0 --program "$STANDIN_OLD" --dist "$dist" --notes "$WORK_DIR/notes.txt" >/dev/null
    for older in 1.0.0 0.9.9 1.0.0-rc.1; do
      ! release "$older" --program "$STANDIN_OLD" --dist "$dist" 2>/dev/null || fail "released $older after 1.0.0"
    done
    release 1.1.0 --program "$STANDIN_NEW" --dist "$dist" >/dev/null
    release 1.2.0 --program "$STANDIN_BROKEN" --dist "$dist" >/dev/null
    release 1.3.0 --program "$STANDIN_LATER" --dist "$dist" >/dev/null

    folder="$dist/1.0.0"
    authenticode_verified "$folder/Velquor-1.0.0-installer.exe" || fail "the installer's Authenticode signature does not verify"
    for file in Velquor-1.0.0-installer.exe Velquor-1.0.0-installer.zip; do
      minisign -V -H -p "$material/update.pub" -m "$folder/$file" -x "$folder/$file.minisig" -q >/dev/null \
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

    # The same sources, key and certificate again: the same installer and ZIP, byte for byte
    # (the Authenticode signatures carry no time stamp), and so the same minisign signatures.
    sleep 1
    release 1.0.0 --program "$STANDIN_OLD" --dist "$WORK_DIR/dist-again" --notes "$WORK_DIR/notes.txt" >/dev/null
    for file in Velquor-1.0.0-installer.exe Velquor-1.0.0-installer.zip Velquor-1.0.0-installer.exe.minisig; do
      cmp "$folder/$file" "$WORK_DIR/dist-again/1.0.0/$file" || fail "$file differs between two runs"
    done
    rm -rf "$WORK_DIR/dist-again"

    # The same key on a token, its PIN typed once at the prompt on a terminal for all three
    # signatures: the same bytes again.
    signing_token "$material" || fail "could not set up the test token"
    printf -v command '%q ' env VELQUOR_SERVICE_ORIGIN=https://velquor.example "$WORK_DIR/release-files/scripts/release" \
      1.0.0 --program "$STANDIN_OLD" --dist "$WORK_DIR/dist-token" --notes "$WORK_DIR/notes.txt" \
      --key "$material/update.key" --base-url https://downloads.velquor.example/desktop \
      --token-module "$softhsm_module" --token-key "pkcs11:token=velquor-test;object=publisher;type=private" \
      --certificate "$material/chain.pem"
    rm -f "$WORK_DIR/token.txt"
    {
      # Typed once the prompt is there (and the terminal no longer echoes).
      for _ in $(seq 480); do grep -q "PIN of the token" "$WORK_DIR/token.txt" 2>/dev/null && break; sleep 0.25; done
      sleep 0.5
      cat "$material/pin.txt"
    } | timeout 300 script -qfec "$command" "$WORK_DIR/token.txt" >/dev/null \
      || { cat "$WORK_DIR/token.txt" >&2; fail "the release signed on the token failed"; }
    [ "$(grep -c "PIN of the token holding pkcs11:token=velquor-test" "$WORK_DIR/token.txt")" = 1 ] \
      || { cat "$WORK_DIR/token.txt" >&2; fail "the token's PIN was not asked for once"; }
    ! grep -q "$(cat "$material/pin.txt")" "$WORK_DIR/token.txt" || fail "the PIN was shown"
    for file in Velquor-1.0.0-installer.exe Velquor-1.0.0-installer.zip; do
      cmp "$folder/$file" "$WORK_DIR/dist-token/1.0.0/$file" || fail "$file signed on the token differs"
    done
    rm -rf "$WORK_DIR/dist-token"

    # Time-stamped by an authority on a loopback port: each run's bytes differ (the authority's
    # time and nonce), and the signatures verify with their time stamps.
    start_time_stamp_authority "$material" || fail "the test time-stamp authority did not start"
    for run in 1 2; do
      (unset http_proxy HTTP_PROXY; release 1.0.0 --program "$STANDIN_OLD" --dist "$WORK_DIR/dist-stamped-$run" \
        --timestamp-url "$tsa_url") >"$WORK_DIR/stamped.txt" || { kill "$tsa_pid"; fail "the time-stamped release failed"; }
    done
    kill "$tsa_pid"
    grep -q "Authenticode-signed, time-stamped" "$WORK_DIR/stamped.txt" || fail "the release does not say it is time-stamped"
    stamped="$WORK_DIR/dist-stamped-1/1.0.0/Velquor-1.0.0-installer.exe"
    osslsigncode verify -CAfile "$material/ca.pem" -TSA-CAfile "$material/ca.pem" -in "$stamped" >"$WORK_DIR/stamped.txt" 2>&1 \
      && grep -q "Timestamp Server Signature verification: ok" "$WORK_DIR/stamped.txt" \
      || { cat "$WORK_DIR/stamped.txt" >&2; fail "the time-stamped installer does not verify with its time stamp"; }
    ! cmp -s "$stamped" "$WORK_DIR/dist-stamped-2/1.0.0/Velquor-1.0.0-installer.exe" || fail "two time-stamped runs gave the same bytes"
    minisign -V -H -p "$material/update.pub" -m "$stamped" -x "$stamped.minisig" -q >/dev/null \
      || fail "the time-stamped installer's minisign signature does not verify"
    rm -rf "$WORK_DIR"/dist-stamped-*

    # A development release says so in its file names and notes, and may go without Authenticode.
    timeout 300 "$SOURCE_DIR/scripts/release" 1.0.0 --dev --program "$STANDIN_OLD" --dist "$WORK_DIR/dist-dev" \
      --key "$material/update.key" --notes "$WORK_DIR/notes.txt" >"$WORK_DIR/dev.txt" </dev/null \
      || fail "the development release failed"
    grep -q "DEVELOPMENT release" "$WORK_DIR/dev.txt" || fail "the development release does not say so"
    [ -f "$WORK_DIR/dist-dev/1.0.0/Velquor-1.0.0-dev-installer.exe" ] || fail "no Velquor-1.0.0-dev-installer.exe"
    grep -qF '"notes": "Development release for the local dev service, not for customers.\n\nFaster start.' \
      "$WORK_DIR/dist-dev/1.0.0/release.json" || fail "the development release's notes do not say so"
    grep -qF '"url": "https://127.0.0.1:47321/packages/Velquor-1.0.0-dev-installer.exe"' \
      "$WORK_DIR/dist-dev/1.0.0/release.json" || fail "the development release does not point at the dev service"
    ! osslsigncode verify -CAfile "$material/ca.pem" -in "$WORK_DIR/dist-dev/1.0.0/Velquor-1.0.0-dev-installer.exe" \
      >/dev/null 2>&1 || fail "a release without --certificate is Authenticode-signed"
    rm -rf "$WORK_DIR/dist-dev"
    ;;

  first_install)
    installer="$dist/1.0.0/Velquor-1.0.0-installer.exe"
    [ -f "$installer" ] || fail "no installer: run the release case first"
    wine_run "$installer" /S || fail "silent install ended with status $?"
    program="$(installed_program)"
    same_program "$program" "$STANDIN_OLD" || fail "the uninstall entry names $program, which is not the installed program"
    [ "$(uninstall_value DisplayVersion)" = "1.0.0" ] || fail "DisplayVersion is not 1.0.0"
    [ -f "$(dirname "$program")/uninstall.exe" ] || fail "no uninstaller next to the program"
    authenticode_verified "$program" || fail "the installed program's Authenticode signature does not verify"
    authenticode_verified "$(dirname "$program")/uninstall.exe" || fail "the uninstaller's Authenticode signature does not verify"
    [ -n "$(find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Velquor.lnk')" ] || fail "no Start-menu shortcut"
    ;;

  trust)
    program="$(installed_program)"
    windows_program="$(windows_path "$program")"
    [ "$(trust_verdict "$windows_program")" = "untrusted root" ] || fail "Windows trusts a program signed by an unknown authority: $(trust_verdict "$windows_program")"
    [ "$(trust_verdict --trust "$(windows_path "$material/ca.pem")" "$windows_program")" = trusted ] \
      || fail "Windows does not trust the installed program once the test authority is: $(trust_verdict "$windows_program")"
    for file in "$(dirname "$program")/uninstall.exe" "$dist/1.1.0/Velquor-1.1.0-installer.exe"; do
      [ "$(trust_verdict "$(windows_path "$file")")" = trusted ] || fail "Windows does not trust $file: $(trust_verdict "$(windows_path "$file")")"
    done
    [ "$(trust_verdict "$(windows_path "$STANDIN_OLD")")" = unsigned ] || fail "the unsigned stand-in is not reported unsigned"
    cp "$dist/1.1.0/Velquor-1.1.0-installer.exe" "$WORK_DIR/tampered-installer.exe"
    printf 'x' | dd of="$WORK_DIR/tampered-installer.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
    [ "$(trust_verdict "$(windows_path "$WORK_DIR/tampered-installer.exe")")" = "bad signature" ] || fail "a changed installer is not reported as badly signed"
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
    same_program "$program" "$STANDIN_NEW" || fail "the program was not replaced"
    [ "$(uninstall_value DisplayVersion)" = "1.1.0" ] || fail "DisplayVersion is not 1.1.0"
    ;;

  arguments)
    program="$(installed_program)"
    location="$(uninstall_value InstallLocation)"
    rm -f "$record"
    args=('two words' 'say "hi"' 'C:\trailing\' 'C:\two words\\' '/D=C:\evil' '/S' 'x" /D=C:\evil' \
          'x" /S y' 'x\" /D=C:\evil2' 'فلكور – ü' '' '--lang=ar')
    VELQUOR_STANDIN_RECORD="$(windows_path "$record")" \
    VELQUOR_STANDIN_INSTALLER="$(windows_path "$dist/1.1.0/Velquor-1.1.0-installer.exe")" \
      wine_run "$program" "${args[@]}" || fail "the program could not start the installer"
    wait_for_starts 2
    expected="$(printf '[velquor 1.1.0]\n'; printf '%s\n' "${args[@]}"; printf '[velquor 1.1.0]\n'; printf '%s\n' "${args[@]}")"
    [ "$(cat "$record")" = "$expected" ] || { diff <(echo "$expected") "$record" >&2; fail "the arguments changed on the way"; }
    [ "$(uninstall_value InstallLocation)" = "$location" ] || fail "the install folder moved to $(uninstall_value InstallLocation)"
    [ -z "$(find "$WINEPREFIX/drive_c" -maxdepth 1 -iname 'evil*')" ] || fail "something was installed into C:\evil"
    same_program "$program" "$STANDIN_NEW" || fail "the program was not reinstalled in place"
    ;;

  restore)
    program="$(installed_program)"
    data="$(data_folder)"
    rm -f "$record" "$data/update-pending.txt"
    status=0
    VELQUOR_STANDIN_RECORD="$(windows_path "$record")" \
      wine_run "$dist/1.2.0/Velquor-1.2.0-installer.exe" /S /UPDATE /R /ARGS --lang=ar plain || status=$?
    [ "$status" = 3 ] || fail "the installer ended with status $status, not 3"
    wait_for_starts 2
    [ "$(cat "$record")" = $'[velquor 1.2.0]\n--lang=ar\nplain\n[velquor 1.1.0]\n--lang=ar\nplain' ] \
      || { cat "$record" >&2; fail "1.1.0 was not started again with the same arguments after 1.2.0 ended"; }
    same_program "$program" "$STANDIN_NEW" || fail "1.1.0 was not put back"
    [ "$(uninstall_value DisplayVersion)" = "1.1.0" ] || fail "DisplayVersion is not 1.1.0 again"
    [ "$(tr -d '\r' <"$data/update-pending.txt")" = 1.2.0 ] || fail "the failed update was not recorded"
    ;;

  restore_held)
    program="$(installed_program)"
    # Soon impatient with the file in use, so the case stays short.
    impatient_installer 1.2.0 "$STANDIN_BROKEN" "$WORK_DIR/impatient-broken-installer.exe"
    start_failing_update "$WORK_DIR/impatient-broken-installer.exe"
    echo kept >"$WORK_DIR/kept.txt"
    start_keeper "$program" "$(windows_path "$WORK_DIR/kept.txt")"
    finish_failing_update
    stop_keeper
    check_refused_restore "$program"
    ;;

  restore_refused)
    program="$(installed_program)"
    start_failing_update "$dist/1.2.0/Velquor-1.2.0-installer.exe"
    start_keeper "$STANDIN_OLD" "$(uninstall_value InstallLocation)\velquor.exe.previous"
    finish_failing_update
    stop_keeper
    check_refused_restore "$program"
    ;;

  keep_refused)
    program="$(installed_program)"
    cp "$program.previous" "$WORK_DIR/kept-before.exe"
    rm -f "$record"
    start_keeper "$STANDIN_OLD" "$(uninstall_value InstallLocation)\velquor.exe.previous"
    status=0
    VELQUOR_STANDIN_RECORD="$(windows_path "$record")" \
      wine_run "$dist/1.3.0/Velquor-1.3.0-installer.exe" /S /UPDATE /R /ARGS --lang=ar || status=$?
    wait_for_record $'--lang=ar'
    stop_keeper
    [ "$status" = 2 ] || fail "the installer ended with status $status, not 2"
    same_program "$program" "$STANDIN_NEW" || fail "the installed program changed"
    cmp -s "$program.previous" "$WORK_DIR/kept-before.exe" || fail "the copy kept before changed"
    [ ! -e "$program.old" ] || fail "velquor.exe.old was left behind"
    [ "$(cat "$record")" = $'[velquor 1.1.0]\n--lang=ar' ] || { cat "$record" >&2; fail "1.1.0 did not start again"; }
    [ "$(uninstall_value DisplayVersion)" = 1.1.0 ] || fail "DisplayVersion changed"
    ;;

  started_stuck)
    program="$(installed_program)"
    started="$(data_folder)/started.txt"
    echo 1.1.0 >"$started"
    start_keeper "$STANDIN_OLD" '%LOCALAPPDATA%\com.velquor.desktop\started.txt'
    # version, the installer's status, the program installed then, the starts it makes
    for update in 1.2.0:3:"$STANDIN_NEW":2 1.3.0:0:"$STANDIN_LATER":1; do
      IFS=: read -r version expected_status expected_program starts <<<"$update"
      rm -f "$record"
      status=0
      VELQUOR_STANDIN_RECORD="$(windows_path "$record")" \
        wine_run "$dist/$version/Velquor-$version-installer.exe" /S /UPDATE /R /ARGS --lang=ar || status=$?
      [ "$status" = "$expected_status" ] || fail "$version ended the installer with status $status"
      same_program "$program" "$expected_program" || fail "$version: the wrong program is installed"
      wait_for_starts "$starts"
    done
    stop_keeper
    [ "$(cat "$started")" = 1.1.0 ] || fail "started.txt was replaced while it was held"
    rm -f "$started"
    wine_run "$dist/1.1.0/Velquor-1.1.0-installer.exe" /S /UPDATE || fail "reinstalling 1.1.0 ended with status $?"
    ;;

  later)
    program="$(installed_program)"
    rm -f "$record"
    status=0
    VELQUOR_STANDIN_RECORD="$(windows_path "$record")" \
      wine_run "$dist/1.3.0/Velquor-1.3.0-installer.exe" /S /UPDATE /R /ARGS --lang=ar || status=$?
    [ "$status" = 0 ] || fail "the installer ended with status $status"
    wait_for_starts 1
    [ "$(cat "$record")" = $'[velquor 1.3.0]\n--lang=ar' ] || { cat "$record" >&2; fail "1.3.0 did not start"; }
    same_program "$program" "$STANDIN_LATER" || fail "1.3.0 is not installed"
    same_program "$program.previous" "$STANDIN_NEW" || fail "1.1.0 was not kept"
    [ "$(uninstall_value DisplayVersion)" = "1.3.0" ] || fail "DisplayVersion is not 1.3.0"
    [ ! -e "$(data_folder)/started.txt" ] || fail "the installer left started.txt behind"
    ;;

  write_refused)
    program="$(installed_program)"
    cp "$program" "$WORK_DIR/installed-before.exe"
    rm -f "$record"
    # Wine finds a name whatever its case, so a folder VELQUOR.EXE beside the program takes the
    # name velquor.exe once the program has been moved aside: the new one cannot be created, and
    # the old one cannot be moved back (on Windows: a scanner or a policy that refuses both).
    mkdir "$(dirname "$program")/VELQUOR.EXE"
    status=0
    VELQUOR_STANDIN_RECORD="$(windows_path "$record")" \
      wine_run "$dist/1.1.0/Velquor-1.1.0-installer.exe" /S /UPDATE /R /ARGS --lang=ar || status=$?
    rmdir "$(dirname "$program")/VELQUOR.EXE"
    [ "$status" = 5 ] || fail "the installer ended with status $status, not 5"
    [ ! -e "$program" ] || fail "velquor.exe is there"
    cmp -s "$program.old" "$WORK_DIR/installed-before.exe" || fail "the installed program is not left as velquor.exe.old"
    [ ! -e "$record" ] || { cat "$record" >&2; fail "a program was started"; }
    [ "$(uninstall_value DisplayVersion)" = 1.3.0 ] || fail "DisplayVersion changed"
    # What the message asks for.
    wine_run "$dist/1.3.0/Velquor-1.3.0-installer.exe" /S /UPDATE || fail "installing 1.3.0 again ended with status $?"
    same_program "$program" "$STANDIN_LATER" || fail "1.3.0 was not installed again"
    ;;

  restore_lost)
    program="$(installed_program)"
    cp "$program" "$WORK_DIR/installed-before.exe"
    start_failing_update "$dist/1.2.0/Velquor-1.2.0-installer.exe"
    # As in write_refused, once 1.2.0 runs (Wine finds the file itself until the restore moves it).
    mkdir "$(dirname "$program")/VELQUOR.EXE"
    finish_failing_update
    rmdir "$(dirname "$program")/VELQUOR.EXE"
    [ "$status" = 5 ] || fail "the installer ended with status $status, not 5"
    [ ! -e "$program" ] || fail "velquor.exe is there"
    cmp -s "$program.previous" "$WORK_DIR/installed-before.exe" || fail "the program replaced is no longer kept"
    same_program "$program.old" "$STANDIN_BROKEN" || fail "1.2.0 is not left as velquor.exe.old"
    [ "$(cat "$record")" = $'[velquor 1.2.0]\n--lang=ar\nplain' ] \
      || { cat "$record" >&2; fail "a program was started after the refused restore"; }
    [ "$(tr -d '\r' <"$(data_folder)/update-pending.txt")" = 1.2.0 ] || fail "the failed update was not recorded"
    wine_run "$dist/1.3.0/Velquor-1.3.0-installer.exe" /S /UPDATE || fail "installing 1.3.0 again ended with status $?"
    same_program "$program" "$STANDIN_LATER" || fail "1.3.0 was not installed again"
    ;;

  write_cut)
    program="$(installed_program)"
    cp "$program" "$WORK_DIR/installed-before.exe"
    rm -f "$record"
    status=0
    # A limit on the size of the files the installer writes, at half the program: its writing
    # fails half-way as on a full disk (the signal the limit sends is ignored, so the write fails).
    ( trap '' XFSZ
      ulimit -f $(($(stat -c %s "$STANDIN_NEW") / 2048))
      VELQUOR_STANDIN_RECORD="$(windows_path "$record")" \
        wine_run "$dist/1.1.0/Velquor-1.1.0-installer.exe" /S /UPDATE /R /ARGS --lang=ar ) || status=$?
    [ "$status" = 2 ] || fail "the installer ended with status $status, not 2"
    cmp -s "$program" "$WORK_DIR/installed-before.exe" || fail "the installed program was not put back whole"
    [ ! -e "$program.old" ] || fail "velquor.exe.old was left behind"
    wait_for_starts 1
    [ "$(cat "$record")" = $'[velquor 1.3.0]\n--lang=ar' ] || { cat "$record" >&2; fail "1.3.0 did not start again"; }
    [ "$(uninstall_value DisplayVersion)" = 1.3.0 ] || fail "DisplayVersion changed"
    ;;

  start_refused)
    log="$(data_folder)/updater.log"
    rm -f "$log"
    # Cut short on the disk here; on a customer's machine also a policy or a scanner.
    head -c 4096 "$STANDIN_LATER" >"$WORK_DIR/cut-short.exe"
    impatient_installer 1.3.0 "$WORK_DIR/cut-short.exe" "$WORK_DIR/cut-short-installer.exe"
    # installer, its switches, its expected status, the program's starts recorded, log lines
    for run in "$WORK_DIR/cut-short-installer.exe|/S /R|0||1" \
               "$dist/1.2.0/Velquor-1.2.0-installer.exe|/S /UPDATE /R|3|[velquor 1.2.0]|2"; do
      IFS='|' read -r installer switches expected_status expected_record lines <<<"$run"
      rm -f "$record"
      status=0
      # shellcheck disable=SC2086
      VELQUOR_STANDIN_RECORD="$(windows_path "$record")" wine_run "$installer" $switches || status=$?
      [ "$status" = "$expected_status" ] || fail "$installer ended with status $status, not $expected_status"
      cmp -s "$(installed_program)" "$WORK_DIR/cut-short.exe" || fail "$installer: the program refused is not in place"
      [ "$(cat "$record" 2>/dev/null)" = "$expected_record" ] || { cat "$record" >&2; fail "$installer: unexpected starts"; }
      [ "$(grep -cE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z installer 1\.[23]\.0: velquor\.exe could not be started \(Windows error [1-9][0-9]*\)$' "$log")" = "$lines" ] \
        || { cat "$log" >&2; fail "$installer: the failed start is not in updater.log"; }
    done
    grep -q 'installer 1.2.0: ' "$log" || fail "the restore's failed start is not its own"
    wine_run "$dist/1.3.0/Velquor-1.3.0-installer.exe" /S /UPDATE || fail "installing 1.3.0 again ended with status $?"
    ;;

  uninstall_held)
    # Soon impatient, so the case stays short.
    impatient_installer 1.3.0 "$STANDIN_LATER" "$WORK_DIR/impatient-later-installer.exe"
    wine_run "$WORK_DIR/impatient-later-installer.exe" /S /UPDATE || fail "the impatient 1.3.0 ended with status $?"
    program="$(installed_program)"
    location="$(uninstall_value InstallLocation)"
    start_keeper "$STANDIN_OLD" "$location\velquor.exe.previous"
    status=0
    # Run in place (_?=), so that its status is the uninstaller's own, not that of a copy's start.
    wine_run "$(dirname "$program")/uninstall.exe" /S "_?=$location" || status=$?
    stop_keeper
    [ "$status" = 2 ] || fail "the uninstaller ended with status $status, not 2"
    for file in "$program" "$program.previous" "$(dirname "$program")/uninstall.exe"; do
      [ -e "$file" ] || fail "$file was removed"
    done
    [ -n "$(uninstall_value DisplayName)" ] || fail "the uninstall entry was removed"
    ;;

  locked)
    program="$(installed_program)"
    rm -f "$record"
    # An installer that gives up soon, so the case stays short.
    impatient_installer 1.0.0 "$STANDIN_OLD" "$WORK_DIR/impatient-installer.exe"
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
    same_program "$program" "$STANDIN_NEW" || fail "the installed program changed"
    [ "$(cat "$record")" = $'[velquor 1.1.0]\nstill-running\n[velquor 1.1.0]\n--lang=ar' ] || fail "the old version did not start again"
    [ "$(uninstall_value DisplayVersion)" = "1.1.0" ] || fail "DisplayVersion changed"
    ;;

  uninstall)
    program="$(installed_program)"
    folder="$(dirname "$program")"
    data="$(data_folder)"
    mkdir -p "$data" && echo kept >"$data/settings.json"
    timeout 60 "$WINE" "$folder/uninstall.exe" /S || fail "uninstaller ended with status $?"
    # The uninstaller runs on from a copy of itself; wait for it to finish.
    for _ in $(seq 240); do [ -e "$program" ] || break; sleep 0.25; done
    [ ! -e "$program" ] || fail "the program is still installed"
    [ ! -e "$program.previous" ] || fail "the kept previous program is still there"
    for _ in $(seq 40); do [ -z "$(uninstall_value DisplayName)" ] && break; sleep 0.25; done
    [ -z "$(uninstall_value DisplayName)" ] || fail "the uninstall entry is still there"
    [ "$(cat "$data/settings.json")" = kept ] || fail "the user's data was removed"
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
