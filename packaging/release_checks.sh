# What scripts/release reads from outside before it builds anything: minisign public keys, the
# version a Windows program reports, the published update answer (sourced, bash; the caller
# defines fail()).

# The key line of a minisign public key file: base64 of the algorithm, the key id and the key.
minisign_key_line() {
  local line
  line="$(sed -n 2p "$1" | tr -d '\r')"
  [[ "$line" =~ ^[A-Za-z0-9+/]{56}$ ]] || return 1
  [ "$(printf '%s' "$line" | base64 -d 2>/dev/null | wc -c)" = 42 ] || return 1
  echo "$line"
}

# The key id as minisign prints it: the 8 id bytes as one little-endian number, in hex without
# leading zeros.
minisign_key_id() {
  local line
  line="$(minisign_key_line "$1")" || { echo "(not a minisign public key)"; return; }
  printf '%s' "$line" | base64 -d | od -An -tx1 -j2 -N8 | tr -d ' \n' |
    sed 's/../& /g' | awk '{ for (i = NF; i > 0; i--) printf "%s", toupper($i); print "" }' |
    sed 's/^0*\(.\)/\1/'
}

# The ProductVersion of a Windows program's version block; empty when it has none.
program_version() {
  exiftool -q -q -s3 -ProductVersion "$1" 2>/dev/null | tr -d '\r'
}

# The version of the release answer published at an https:// URL, or held in a file, with the
# leading "v"s the program's updater also drops. "none" when the URL answers 204 (nothing
# published for that query yet).
published_version() {
  local source="$1" answer status
  answer="$(mktemp)"
  if [[ "$source" == *://* ]]; then
    [[ "$source" =~ ^https://[^[:space:]]+$ ]] || { rm -f "$answer"; fail "--published must be an https:// URL or a file, not \"$source\""; }
    status="$(curl -sS --proto =https --max-time 30 --max-filesize 1048576 -o "$answer" -w '%{http_code}' -- "$source")" \
      || { rm -f "$answer"; fail "cannot read the published answer at $source"; }
    if [ "$status" = 204 ]; then
      rm -f "$answer"
      echo none
      return
    fi
    [ "$status" = 200 ] || { rm -f "$answer"; fail "the published answer at $source came with status $status, not 200"; }
  else
    [ -f "$source" ] && [ -r "$source" ] || { rm -f "$answer"; fail "cannot read the published answer $source"; }
    cp "$source" "$answer"
  fi
  local version
  version="$(jq -er 'if type == "object" then (.version // .name) else empty end | strings' "$answer" 2>/dev/null)" \
    || { rm -f "$answer"; fail "the published answer $source holds no release version"; }
  rm -f "$answer"
  while [[ "$version" == v* ]]; do version="${version#v}"; done
  is_semver "$version" || fail "the published answer $source names \"$version\", which is not a version"
  echo "$version"
}
