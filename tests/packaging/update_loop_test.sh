#!/usr/bin/env bash
# The whole update loop under Wine: velquor.exe 1.1.2, installed by its own installer and running
# on the stand-in WebView2 runtime, finds 1.2.0 (a development release made by scripts/release,
# signed with the build's update key and Authenticode-signed with a test certificate) at the dev
# service, downloads and verifies it, starts its installer and ends; the
# installer replaces the program and starts it, and the program that runs then checks as 1.2.0.
# A tampered 1.2.0, and one signed with another key, leave 1.1.2 installed and running.
#
# Run by scripts/windows-test (Wine prefix, persistent wineserver and display are its own). It
# holds /tmp/velquor-port-47321.lock while it runs, unless its caller already does.
# Environment (from CMake): SOURCE_DIR, WORK_DIR, PROGRAM, STANDIN_FOLDER, DEV_HOME, DEVSERVICE,
# WINE.
set -euo pipefail
export LC_ALL=C.UTF-8

skip() {
  echo "skipped: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

: "${SOURCE_DIR:?}" "${WORK_DIR:?}" "${PROGRAM:?}" "${STANDIN_FOLDER:?}" "${DEV_HOME:?}" "${WINE:?}"
[ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] || skip "needs the Wine prefix and display of scripts/windows-test"
[ -x "${DEVSERVICE:-}" ] || skip "no dev service at ${DEVSERVICE:-?}: build the Linux tree first (scripts/test)"
for tool in makensis minisign zip curl osslsigncode openssl; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/bootstrap installs it)"
done

port=47321  # the origin the program was built for
# The installed program talks to that port alone, so the machine's lock of it is held throughout.
# shellcheck source=../support/port_lock.sh
. "$(dirname "$0")/../support/port_lock.sh"
hold_port_lock "/tmp/velquor-port-$port.lock" "$0" "$@"
key="$DEV_HOME/update.key"
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
service_pid=""
program_pid=""
cleanup() {
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  [ -z "$program_pid" ] || timeout 30 "$WINE" taskkill /F /IM velquor.exe >/dev/null 2>&1 || true
}
trap cleanup EXIT

# shellcheck source=wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
# shellcheck source=test_signing.sh
source "$(dirname "$0")/test_signing.sh"
signing_material "$WORK_DIR/signing" || fail "could not make the test certificates"
signed=(--certificate "$WORK_DIR/signing/publisher.p12" --password-file "$WORK_DIR/signing/password.txt")

requests() {
  curl -sS --max-time 10 --cacert "$DEV_HOME/ca.pem" "https://127.0.0.1:$port/__control/requests"
}

# Waits (bounded) until the dev service has seen a request whose log entry holds the text.
wait_for_request() {
  for _ in $(seq 480); do
    requests 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.25
  done
  requests >&2 || true
  fail "the dev service never saw $1"
}

# The port lies in the system's range for outgoing connections: one that has it as its own end
# holds it until a minute after it ends, and the service is refused it until then (started again
# for up to 75 s, as the end-to-end sessions do).
start_service() {
  local refused_until=$((SECONDS + 75))
  for _ in $(seq 400); do
    "$DEVSERVICE" --home "$DEV_HOME" --port "$port" --release-dir "$1" >"$WORK_DIR/service.log" 2>&1 &
    service_pid=$!
    for _ in $(seq 120); do
      grep -q "listening" "$WORK_DIR/service.log" && return 0
      kill -0 "$service_pid" 2>/dev/null || break
      sleep 0.25
    done
    grep -q "Address already in use" "$WORK_DIR/service.log" && [ "$SECONDS" -lt "$refused_until" ] || break
    wait "$service_pid" 2>/dev/null || true
    sleep 0.25
  done
  cat "$WORK_DIR/service.log" >&2
  fail "the dev service did not start"
}

stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
}

# Starts the installed program on the stand-in runtime; it closes its window once $1 exists.
start_program() {
  local close_flag="$1"
  printf 'await\t%s\nclose\n' "$close_flag" >"$WORK_DIR/page-$(basename "$close_flag").txt"
  WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="Z:${STANDIN_FOLDER//\//\\}" \
  VELQUOR_STANDIN_SCRIPT="$WORK_DIR/page-$(basename "$close_flag").txt" \
  VELQUOR_STANDIN_LOG="$WORK_DIR/standin-$(basename "$close_flag").log" \
    timeout 600 "$WINE" "$(installed_program)" --lang=ar 'C:\My Files\' >"$WORK_DIR/program.log" 2>&1 &
  program_pid=$!
}

# ---- 1.1.2 installed by its installer; 1.2.0 made as every release is ----
timeout 300 "$SOURCE_DIR/scripts/release" 1.1.2 --dev --key "$key" "${signed[@]}" --program "$PROGRAM" \
  --dist "$WORK_DIR/dist-old" >"$WORK_DIR/release-old.log" 2>&1 </dev/null \
  || { cat "$WORK_DIR/release-old.log" >&2; fail "scripts/release 1.1.2"; }
VELQUOR_DEV_HOME="$DEV_HOME" timeout 2400 "$SOURCE_DIR/scripts/release" 1.2.0 --dev --key "$key" "${signed[@]}" \
  --dist "$WORK_DIR/dist" >"$WORK_DIR/release.log" 2>&1 </dev/null \
  || { tail -30 "$WORK_DIR/release.log" >&2; fail "scripts/release 1.2.0"; }
grep -q "stand-in" "$WORK_DIR/release.log" && fail "scripts/release packaged the stand-in, not the program"
timeout 120 "$WINE" "$WORK_DIR/dist-old/1.1.2/Velquor-1.1.2-dev-installer.exe" /S || fail "installing 1.1.2"
signed_copy_of "$WORK_DIR/signing" "$(installed_program)" "$PROGRAM" \
  || fail "1.1.2 is not where its uninstall entry says, Authenticode-signed"

# ---- releases the program must refuse ----
cp -r "$WORK_DIR/dist/1.2.0" "$WORK_DIR/tampered"
printf 'x' >>"$WORK_DIR/tampered/Velquor-1.2.0-dev-installer.exe"
cp -r "$WORK_DIR/dist/1.2.0" "$WORK_DIR/other-key"
minisign -G -W -p "$WORK_DIR/other.pub" -s "$WORK_DIR/other.key" >/dev/null
installer="$WORK_DIR/other-key/Velquor-1.2.0-dev-installer.exe"
minisign -S -s "$WORK_DIR/other.key" -m "$installer" -t "$(printf 'timestamp:0\tversion:1.2.0')" >/dev/null
old_signature="$(base64 -w0 "$WORK_DIR/dist/1.2.0/Velquor-1.2.0-dev-installer.exe.minisig")"
new_signature="$(base64 -w0 "$installer.minisig")"
sed -i "s|$old_signature|$new_signature|" "$WORK_DIR/other-key/release.json"

for refused in tampered other-key; do
  start_service "$WORK_DIR/$refused"
  start_program "$WORK_DIR/close-$refused"
  wait_for_request '"path": "/packages/Velquor-1.2.0-dev-installer.exe"'
  # Verification fails right after the download; a program that installed anyway would end now.
  sleep 5
  kill -0 "$program_pid" 2>/dev/null || fail "$refused: the program ended"
  signed_copy_of "$WORK_DIR/signing" "$(installed_program)" "$PROGRAM" || fail "$refused: the installed program changed"
  [ "$(uninstall_value DisplayVersion)" = 1.1.2 ] || fail "$refused: DisplayVersion changed"
  touch "$WORK_DIR/close-$refused"
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" = 0 ] || fail "$refused: the program ended with status $status"
  stop_service
done

# ---- the real 1.2.0 ----
start_service "$WORK_DIR/dist/1.2.0"
start_program "$WORK_DIR/close-updated"
wait_for_request '"current": "1.1.2"'
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" = 0 ] || fail "1.1.2 ended with status $status after starting the installer"
wait_for_request '"current": "1.2.0"'
[ "$(uninstall_value DisplayVersion)" = 1.2.0 ] || fail "DisplayVersion is not 1.2.0"
osslsigncode verify -CAfile "$WORK_DIR/signing/ca.pem" -in "$(installed_program)" >/dev/null 2>&1 \
  || fail "the installed 1.2.0 is not Authenticode-signed"
touch "$WORK_DIR/close-updated"
timeout 120 "$WINE" "$(dirname "$(installed_program)")/uninstall.exe" /S >/dev/null 2>&1 || true
echo "ok: 1.1.2 updated itself to 1.2.0"
