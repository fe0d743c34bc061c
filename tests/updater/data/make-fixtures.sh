#!/bin/sh
# Makes the signature fixtures of the updater tests with the real minisign tool. The throwaway
# secret keys live only in a temporary folder and are deleted at the end; only public keys,
# payloads and signatures are kept.
set -eu
cd "$(dirname "$0")"
secrets=$(mktemp -d)
trap 'rm -rf "$secrets"' EXIT

minisign -G -W -f -p key.pub -s "$secrets/key.key" >/dev/null
minisign -G -W -f -p other.pub -s "$secrets/other.key" >/dev/null

printf 'Velquor test package\n\000\001\002\377 binary tail\n' > payload.bin
: > empty.bin

tab=$(printf '\t')
sign() {  # sign <secret> <payload> <signature file> <trusted comment> [minisign options]
  secret=$1 payload=$2 out=$3 comment=$4
  shift 4
  minisign -S "$@" -s "$secrets/$secret" -m "$payload" -x "$out" -t "$comment" >/dev/null
}

sign key.key payload.bin prehashed.minisig "timestamp:1700000000${tab}version:1.2.0"
sign key.key payload.bin legacy.minisig "timestamp:1700000000${tab}version:1.2.0" -l
sign key.key payload.bin no-version.minisig "timestamp:1700000000${tab}file:payload.bin"
sign key.key payload.bin v-prefix.minisig "timestamp:1700000000${tab}version:v1.2.0"
sign key.key payload.bin two-versions.minisig "timestamp:1700000000${tab}version:1.2.0${tab}version:9.9.9"
sign key.key payload.bin build-metadata.minisig "timestamp:1700000000${tab}version:1.2.0+build.5"
sign key.key payload.bin not-semver.minisig "timestamp:1700000000${tab}version:nightly-42"
sign key.key empty.bin empty.minisig "timestamp:1700000000${tab}version:1.2.0"
sign other.key payload.bin other-key.minisig "timestamp:1700000000${tab}version:1.2.0"

# A package whose first bytes make it an executable installer, under a key of its own, for a whole
# automatic cycle up to the installer's start.
minisign -G -W -f -p installer-key.pub -s "$secrets/installer.key" >/dev/null
printf 'MZ Velquor test installer\n' > installer.exe
sign installer.key installer.exe installer.minisig "timestamp:1700000000${tab}version:1.2.0"

# Tampered copies of real signatures.
# The trusted comment edited after signing (announces another version).
sed '3s/version:1\.2\.0/version:1.2.1/' prehashed.minisig > edited-comment.minisig
# One character of the package signature changed.
awk 'NR == 2 { c = substr($0, 40, 1); $0 = substr($0, 1, 39) (c == "A" ? "B" : "A") substr($0, 41) } { print }' \
  prehashed.minisig > flipped-signature.minisig
# The same signature with CRLF line endings: still valid.
sed 's/$/\r/' prehashed.minisig > crlf.minisig
# A CR and a version field appended to the signed comment: the CR is part of the comment, so the
# global signature no longer matches.
awk 'NR == 3 { $0 = $0 "\rversion:9.9.9" } { print }' no-version.minisig > cr-version.minisig

# 4 MiB of zeros compressed to a few kilobytes: a body that would swell if the client inflated it.
head -c 4194304 /dev/zero | gzip -9 -n > zeros-4mib.gz

echo "fixtures written to $(pwd)"
