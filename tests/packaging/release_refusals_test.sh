#!/usr/bin/env bash
# What scripts/release refuses before it builds anything, each with its message: releases that
# would strand customers (a development program, packages in clear, another key, a program of
# another version, a version older than the published one) and incomplete requests.
#
# Production cases run scripts/release from a copy of the release files whose product key
# (packaging/release-key.pub) is a test key (release_files).
#
# Environment (from CMake): SOURCE_DIR, WORK_DIR, STANDIN_OLD (a 1.0.0 program), DEVSERVICE.
set -euo pipefail
export LC_ALL=C.UTF-8

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

: "${SOURCE_DIR:?}" "${WORK_DIR:?}" "${STANDIN_OLD:?}" "${DEVSERVICE:?}"
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
# shellcheck source=test_signing.sh
source "$(dirname "$0")/test_signing.sh"
signing_material "$WORK_DIR/signing" || fail "could not make the test certificates and keys"
material="$WORK_DIR/signing"
minisign -G -W -p "$WORK_DIR/other.pub" -s "$WORK_DIR/other.key" >/dev/null

# The release files, with the test key as the product's, and without any product key.
release_files "$SOURCE_DIR" "$WORK_DIR/product" "$material/update.pub"
release_files "$SOURCE_DIR" "$WORK_DIR/no-product-key" ""

# The key ids as minisign wrote them into each public key's comment.
key_id() {
  sed -n '1s/^untrusted comment: minisign public key //p' "$1"
}

# The answer customers get today, from the dev service on a free loopback port.
mkdir -p "$WORK_DIR/published"
touch "$WORK_DIR/published/Velquor-1.2.0-installer.exe"
printf '{"version": "v1.2.0", "platforms": {"windows-x86_64": {"url": "https://x.example/Velquor-1.2.0-installer.exe", "signature": "c2ln"}}}\n' \
  >"$WORK_DIR/published/release.json"
printf '{"version": "0.9.0"}\n' >"$WORK_DIR/published-0.9.0.json"
printf '{"name": "1.0.0"}\n' >"$WORK_DIR/published-name.json"
printf '{"notes": "no version"}\n' >"$WORK_DIR/published-none.json"
"$DEVSERVICE" --home "$WORK_DIR/service" --port 0 --release-dir "$WORK_DIR/published" >"$WORK_DIR/service.log" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 120); do
  port="$(sed -n 's|^devservice listening on https://127.0.0.1:\([0-9]*\)$|\1|p' "$WORK_DIR/service.log")"
  [ -n "$port" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.25
done
[ -n "$port" ] || { cat "$WORK_DIR/service.log" >&2; fail "the dev service did not start"; }
published_url="https://127.0.0.1:$port/api/public/desktop-update?current=0.0.0"

origin=VELQUOR_SERVICE_ORIGIN=https://velquor.example
base=(--base-url https://downloads.velquor.example/desktop)
signed=(--certificate "$material/publisher.p12" --password-file "$material/password.txt")
key=(--key "$material/update.key")
echo "not a program" >"$WORK_DIR/notes.exe"
mkdir -p "$WORK_DIR/dist/1.0.0"
echo '{"version": "1.0.0"}' >"$WORK_DIR/dist/1.0.0/release.json"

# One row a refusal: the release files, the environment, the arguments after the version, the
# version, and a text the message must hold.
checked=0
refused() {
  local copy="$1" environment="$2" version="$3" expected="$4"
  shift 4
  local dist="$WORK_DIR/dist-$checked" status=0
  mkdir -p "$dist"
  env -u VELQUOR_SERVICE_ORIGIN CURL_CA_BUNDLE="$WORK_DIR/service/ca.pem" $environment \
    timeout 60 "$WORK_DIR/$copy/scripts/release" "$version" --dist "$dist" "$@" \
    >"$WORK_DIR/out.txt" 2>"$WORK_DIR/err.txt" </dev/null || status=$?
  [ "$status" != 0 ] || fail "released $version $* ($environment)"
  grep -qF -- "$expected" "$WORK_DIR/err.txt" || { cat "$WORK_DIR/err.txt" >&2; fail "$version $*: no \"$expected\""; }
  # Refused before anything was made: no release folder, no build, no installer.
  [ -z "$(ls -A "$dist")" ] || fail "$version $*: left $(ls -A "$dist") in the dist folder"
  ! grep -q "making" "$WORK_DIR/out.txt" || fail "$version $*: built an installer"
  checked=$((checked + 1))
}

refused product "" 1.1.0 "no signing key given" "${base[@]}" "${signed[@]}"
refused product "" 1.1.0 "no VELQUOR_SERVICE_ORIGIN: such a program talks to the local dev service" \
  "${key[@]}" "${base[@]}" "${signed[@]}"
refused product "$origin" 1.1.0 "--dev makes a release for the local dev service, but VELQUOR_SERVICE_ORIGIN names https://velquor.example" \
  --dev "${key[@]}" "${base[@]}" "${signed[@]}"
refused product VELQUOR_SERVICE_ORIGIN=http://velquor.example 1.1.0 "VELQUOR_SERVICE_ORIGIN must be an https origin" \
  "${key[@]}" "${base[@]}" "${signed[@]}"
refused product "$origin" 1.1.0 "a production release needs --base-url" "${key[@]}" "${signed[@]}"
refused product "$origin" 1.1.0 "--base-url must be an https:// URL (the packages must not travel in clear), not \"http://downloads.velquor.example\"" \
  "${key[@]}" --base-url http://downloads.velquor.example "${signed[@]}"
refused product "" 1.1.0 "--base-url must be an https:// URL" --dev "${key[@]}" --base-url http://127.0.0.1:47321/packages
refused no-product-key "$origin" 1.1.0 "the product's release key is not in the repository yet" \
  "${key[@]}" "${base[@]}" "${signed[@]}"
refused product "$origin" 1.1.0 \
  "the signing key $WORK_DIR/other.key (key id $(key_id "$WORK_DIR/other.pub")) is not the product's release key packaging/release-key.pub (key id $(key_id "$material/update.pub"))" \
  --key "$WORK_DIR/other.key" "${base[@]}" "${signed[@]}"
refused product "$origin" 1.1.0 "a production release must be Authenticode-signed" "${key[@]}" "${base[@]}"
refused product "$origin" 1.1.0 "--token-module needs --token-key" "${key[@]}" "${base[@]}" \
  --token-module "$SOURCE_DIR/README.md" --certificate "$material/chain.pem"
refused product "$origin" 1.1.0 "--token-module needs --certificate" "${key[@]}" "${base[@]}" \
  --token-module "$SOURCE_DIR/README.md" --token-key "pkcs11:object=velquor"
refused product "$origin" 1.1.0 "cannot read the certificate $WORK_DIR/missing.p12" "${key[@]}" "${base[@]}" \
  --certificate "$WORK_DIR/missing.p12"
refused product "$origin" 1.1.0 "--program $STANDIN_OLD reports version 1.0.0, not 1.1.0" \
  "${key[@]}" "${base[@]}" "${signed[@]}" --program "$STANDIN_OLD"
refused product "$origin" 1.1.0 "--program $WORK_DIR/notes.exe reports no version (it has no version block)" \
  "${key[@]}" "${base[@]}" "${signed[@]}" --program "$WORK_DIR/notes.exe"
refused product "$origin" 1.1.0 "1.1.0 is not newer than the published release 1.2.0 ($published_url)" \
  "${key[@]}" "${base[@]}" "${signed[@]}" --published "$published_url"
refused product "" 1.1.0 "1.1.0 is not newer than the published release 1.2.0 ($WORK_DIR/published/release.json)" \
  --dev "${key[@]}" --published "$WORK_DIR/published/release.json"
refused product "$origin" 1.0.0 "1.0.0 is not newer than the published release 1.0.0" \
  "${key[@]}" "${base[@]}" "${signed[@]}" --published "$WORK_DIR/published-name.json"
refused product "$origin" 1.1.0 "the published answer $WORK_DIR/published-none.json holds no release version" \
  "${key[@]}" "${base[@]}" "${signed[@]}" --published "$WORK_DIR/published-none.json"
refused product "$origin" 1.1.0 "--published must be an https:// URL or a file, not \"http://127.0.0.1:$port/\"" \
  "${key[@]}" "${base[@]}" "${signed[@]}" --published "http://127.0.0.1:$port/"
refused product "$origin" 1.1.0 "the published answer at https://127.0.0.1:$port/nothing-here came with status 404" \
  "${key[@]}" "${base[@]}" "${signed[@]}" --published "https://127.0.0.1:$port/nothing-here"

# The dist folder's last release still counts.
status=0
env -u VELQUOR_SERVICE_ORIGIN timeout 60 "$WORK_DIR/product/scripts/release" 1.0.0 --dist "$WORK_DIR/dist" \
  --dev "${key[@]}" >/dev/null 2>"$WORK_DIR/err.txt" </dev/null || status=$?
[ "$status" != 0 ] && grep -qF "1.0.0 is not newer than the last release in $WORK_DIR/dist, 1.0.0" "$WORK_DIR/err.txt" \
  || { cat "$WORK_DIR/err.txt" >&2; fail "released 1.0.0 over the dist folder's 1.0.0"; }
checked=$((checked + 1))

# And what passes every check is made: a production release of the program that reports its
# version, newer than the published 0.9.0.
env CURL_CA_BUNDLE="$WORK_DIR/service/ca.pem" "$origin" SOURCE_DATE_EPOCH=1797000000 \
  timeout 120 "$WORK_DIR/product/scripts/release" 1.0.0 --dist "$WORK_DIR/dist-made" "${key[@]}" "${base[@]}" \
  "${signed[@]}" --program "$STANDIN_OLD" --published "$WORK_DIR/published-0.9.0.json" \
  >"$WORK_DIR/out.txt" 2>"$WORK_DIR/err.txt" </dev/null || { cat "$WORK_DIR/err.txt" >&2; fail "the accepted release failed"; }
[ -f "$WORK_DIR/dist-made/1.0.0/Velquor-1.0.0-installer.exe" ] || fail "the accepted release made no installer"

# An endpoint that answers 204 has nothing published yet: that is said, and the release is made.
curl -fsS --max-time 10 --cacert "$WORK_DIR/service/ca.pem" -d "" "https://127.0.0.1:$port/__control/reset" >/dev/null \
  || fail "could not reset the dev service's offer"
env -u VELQUOR_SERVICE_ORIGIN CURL_CA_BUNDLE="$WORK_DIR/service/ca.pem" timeout 120 "$WORK_DIR/product/scripts/release" 1.0.0 \
  --dev --dist "$WORK_DIR/dist-first" "${key[@]}" --program "$STANDIN_OLD" --published "$published_url" \
  >"$WORK_DIR/out.txt" 2>"$WORK_DIR/err.txt" </dev/null || { cat "$WORK_DIR/err.txt" >&2; fail "the first release failed"; }
grep -qF "release: $published_url answers that nothing is published yet" "$WORK_DIR/err.txt" \
  || { cat "$WORK_DIR/err.txt" >&2; fail "a 204 answer was not reported as nothing published"; }
[ -f "$WORK_DIR/dist-first/1.0.0/Velquor-1.0.0-dev-installer.exe" ] || fail "the first release made no installer"
echo "ok: $checked refusals, each with its message, and the release that passes them"
