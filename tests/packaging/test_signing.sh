# Throwaway signing material for the packaging tests (sourced, bash): a code-signing authority
# with one publisher certificate, as a PKCS#12 file and as a PEM chain, and a minisign key pair;
# a copy of the release files whose product key is a test key; and a check of a signed program.
#
#   signing_material DIR   makes, once, in DIR:
#     ca.pem                      the test authority (the file osslsigncode verify -CAfile takes)
#     publisher.p12, password.txt the publisher's key and chain, and the PKCS#12 file's password
#     publisher.key, chain.pem    the same key unencrypted, and the chain (publisher, authority)
#     update.key, update.pub      a minisign key pair without a password
#     tsa.pem, tsa.key, tsa.cnf   a time-stamp authority's certificate (by the same authority),
#                                 its key, and the openssl ts configuration that uses them

signing_material() {
  local dir="$1"
  [ -f "$dir/.complete" ] && return 0
  mkdir -p "$dir"
  cat >"$dir/extensions.cnf" <<'EOF'
[publisher]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[time_stamping]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
EOF
  cat >"$dir/tsa.cnf" <<EOF
[tsa]
default_tsa = test_tsa
[test_tsa]
serial = $dir/tsa-serial
crypto_device = builtin
signer_cert = $dir/tsa.pem
certs = $dir/ca.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
  (
    cd "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 \
      -subj "/CN=Velquor Packaging Test Authority" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -keyout publisher.key -out publisher.csr \
      -subj "/CN=Velquor Test Publisher/O=Velquor" 2>/dev/null
    openssl x509 -req -in publisher.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days 30 \
      -extfile extensions.cnf -extensions publisher -out publisher.pem 2>/dev/null
    cat publisher.pem ca.pem >chain.pem
    openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Velquor Test Time Stamps" 2>/dev/null
    openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 3 -days 30 \
      -extfile extensions.cnf -extensions time_stamping -out tsa.pem 2>/dev/null
    echo 01 >tsa-serial
    printf 'test password\n' >password.txt
    openssl pkcs12 -export -inkey publisher.key -in publisher.pem -certfile ca.pem \
      -out publisher.p12 -passout file:password.txt
    minisign -G -W -f -p update.pub -s update.key >/dev/null
  ) || return 1
  touch "$dir/.complete"
}

# Copies what scripts/release uses from the checkout SOURCE into DIR, with PRODUCT_KEY (a minisign
# public key file) as the product's release key, or none when it is empty. A production release
# made there is checked against that key; the checkout's own is never replaced.
release_files() {
  local source="$1" dir="$2" product_key="$3"
  rm -rf "$dir"
  mkdir -p "$dir/scripts" "$dir/src/context/assets/icons"
  cp "$source/scripts/release" "$dir/scripts/"
  cp -r "$source/packaging" "$dir/"
  rm -f "$dir/packaging/release-key.pub"
  [ -z "$product_key" ] || cp "$product_key" "$dir/packaging/release-key.pub"
  cp "$source/src/context/assets/icons/icon.ico" "$dir/src/context/assets/icons/"
}

# Whether FILE is PROGRAM Authenticode-signed by the test publisher: its signature verifies
# against the test authority of DIR, and its signed digest (every byte but the signature and the
# checksum) is that of PROGRAM signed here.
signed_copy_of() {
  local dir="$1" file="$2" program="$3" copy
  copy="$(mktemp)"
  osslsigncode sign -pkcs12 "$dir/publisher.p12" -readpass "$dir/password.txt" -h sha256 -time 0 \
    -in "$program" -out "$copy.exe" >/dev/null 2>&1 || { rm -f "$copy" "$copy.exe"; return 1; }
  local expected actual
  expected="$(osslsigncode verify -CAfile "$dir/ca.pem" -in "$copy.exe" 2>/dev/null | sed -n 's/^Calculated message digest : //p')"
  actual="$(osslsigncode verify -CAfile "$dir/ca.pem" -in "$file" 2>/dev/null | sed -n 's/^Calculated message digest : //p')"
  rm -f "$copy" "$copy.exe"
  [ -n "$actual" ] && [ "$actual" = "$expected" ]
}

# The publisher's key on a software token (SoftHSM), as a hardware token would hold it:
#   signing_token DIR   exports SOFTHSM2_CONF; the token's PKCS#11 module is $softhsm_module, the key
#                       pkcs11:token=velquor-test;object=publisher;type=private, its PIN in DIR/pin.txt
softhsm_module=/usr/lib/softhsm/libsofthsm2.so
signing_token() {
  local dir="$1"
  [ -r "$softhsm_module" ] || { echo "no SoftHSM module at $softhsm_module (scripts/bootstrap installs softhsm2)" >&2; return 1; }
  export SOFTHSM2_CONF="$dir/token/softhsm2.conf"
  if [ ! -f "$dir/token/.complete" ]; then
    rm -rf "$dir/token"
    mkdir -p "$dir/token/objects"
    printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$dir/token/objects" >"$SOFTHSM2_CONF"
    printf '123456\n' >"$dir/pin.txt"
    softhsm2-util --init-token --free --label velquor-test --pin 123456 --so-pin 12345678 >/dev/null &&
      softhsm2-util --import "$dir/publisher.key" --token velquor-test --label publisher --id 01 --pin 123456 >/dev/null \
      || return 1
    touch "$dir/token/.complete"
  fi
}

# Starts the test time-stamp authority of DIR on a free loopback port: sets tsa_pid and tsa_url.
start_time_stamp_authority() {
  local dir="$1" log="$1/tsa.log"
  python3 "$(dirname "${BASH_SOURCE[0]}")/time_stamp_authority.py" "$dir/tsa.cnf" >"$log" 2>&1 &
  tsa_pid=$!
  tsa_url=""
  for _ in $(seq 120); do
    tsa_url="$(sed -n 's/^listening on //p' "$log")"
    [ -n "$tsa_url" ] && return 0
    kill -0 "$tsa_pid" 2>/dev/null || break
    sleep 0.25
  done
  cat "$log" >&2
  return 1
}
