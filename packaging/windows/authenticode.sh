#!/usr/bin/env bash
# Signs one Windows file in place with an Authenticode signature (SHA-256), with the code-signing
# certificate scripts/release was given. makensis runs it too (!uninstfinalize), on the uninstaller
# before the installer embeds it.
#
#   packaging/windows/authenticode.sh FILE
#
# Environment (scripts/release sets it):
#   AUTHENTICODE_PKCS12          a PKCS#12 file holding the key and its certificate chain, or
#   AUTHENTICODE_TOKEN_MODULE    the PKCS#11 module of a hardware token holding the key, with
#   AUTHENTICODE_TOKEN_KEY       the key on it (a PKCS#11 URI such as pkcs11:object=velquor;type=private),
#   AUTHENTICODE_CERTIFICATES    the certificate chain, a PEM file (leaf first), and optionally
#   AUTHENTICODE_TOKEN_ENGINE    the OpenSSL engine that speaks PKCS#11 (default: osslsigncode's)
#   AUTHENTICODE_SECRET_FD       an open descriptor holding the password or PIN; read once, here
#   AUTHENTICODE_TIMESTAMP_URL   an RFC 3161 time-stamp authority (optional)
#   AUTHENTICODE_TIME            the signing time (Unix time) written when there is no time stamp,
#                                so that the same file and certificate give the same signed bytes
#   AUTHENTICODE_DESCRIPTION     the name Windows shows for the signed program
set -euo pipefail
file="$1"

fail() {
  echo "authenticode: $*" >&2
  exit 1
}

[ -f "$file" ] || fail "no file $file"
arguments=(sign -h sha256)
if [ -n "${AUTHENTICODE_PKCS12:-}" ]; then
  arguments+=(-pkcs12 "$AUTHENTICODE_PKCS12")
elif [ -n "${AUTHENTICODE_TOKEN_MODULE:-}" ]; then
  [ -n "${AUTHENTICODE_TOKEN_KEY:-}" ] && [ -n "${AUTHENTICODE_CERTIFICATES:-}" ] \
    || fail "a token needs its key (AUTHENTICODE_TOKEN_KEY) and the certificate chain (AUTHENTICODE_CERTIFICATES)"
  [ -z "${AUTHENTICODE_TOKEN_ENGINE:-}" ] || arguments+=(-pkcs11engine "$AUTHENTICODE_TOKEN_ENGINE")
  arguments+=(-pkcs11module "$AUTHENTICODE_TOKEN_MODULE" -key "$AUTHENTICODE_TOKEN_KEY"
              -certs "$AUTHENTICODE_CERTIFICATES")
else
  fail "no certificate: AUTHENTICODE_PKCS12 or AUTHENTICODE_TOKEN_MODULE must be set"
fi
[ -z "${AUTHENTICODE_SECRET_FD:-}" ] || arguments+=(-readpass "/dev/fd/$AUTHENTICODE_SECRET_FD")
[ -z "${AUTHENTICODE_DESCRIPTION:-}" ] || arguments+=(-n "$AUTHENTICODE_DESCRIPTION")
if [ -n "${AUTHENTICODE_TIMESTAMP_URL:-}" ]; then
  # The authority's answer carries its own time and a fresh nonce: signed bytes differ per run.
  arguments+=(-ts "$AUTHENTICODE_TIMESTAMP_URL")
else
  [[ "${AUTHENTICODE_TIME:-}" =~ ^[0-9]+$ ]] || fail "AUTHENTICODE_TIME must be a Unix time"
  arguments+=(-time "$AUTHENTICODE_TIME")
fi

signed="$file.signed"
rm -f "$signed"
# osslsigncode writes its result to standard output: the caller's output is its own.
if ! osslsigncode "${arguments[@]}" -in "$file" -out "$signed" >&2; then
  rm -f "$signed"
  fail "osslsigncode could not sign $file"
fi
mv -f "$signed" "$file"
