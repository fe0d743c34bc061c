# Version and JSON text helpers of scripts/release (sourced, bash).
#
# Versions are ordered as the program's updater orders them, so that "newer than the last
# release" here means the installed programs will take it: major, minor, patch; a pre-release
# below its release; then build metadata, none lowest.

semver_identifier='(0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)'
semver_pattern="^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-${semver_identifier}(\.${semver_identifier})*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$"

is_semver() {
  [[ "$1" =~ $semver_pattern ]]
}

# Prints -1, 0 or 1 as the number a is below, equal to or above the number b; any length.
compare_numbers() {
  local a="${1#"${1%%[!0]*}"}" b="${2#"${2%%[!0]*}"}"
  if [ "${#a}" -ne "${#b}" ]; then
    [ "${#a}" -lt "${#b}" ] && echo -1 || echo 1
  elif [[ "$a" < "$b" ]]; then echo -1
  elif [[ "$a" > "$b" ]]; then echo 1
  else echo 0
  fi
}

# Dot-separated identifier lists: numeric ones as numbers and below alphanumeric ones,
# alphanumeric ones in ASCII order, a list below a longer one that starts with it.
compare_identifiers() {
  local -a a b
  IFS=. read -r -a a <<<"$1"
  IFS=. read -r -a b <<<"$2"
  local i x y
  for ((i = 0; i < ${#a[@]} && i < ${#b[@]}; i++)); do
    x="${a[i]}" y="${b[i]}"
    if [[ "$x" =~ ^[0-9]+$ && "$y" =~ ^[0-9]+$ ]]; then
      local c; c="$(compare_numbers "$x" "$y")"
      [ "$c" = 0 ] || { echo "$c"; return; }
    elif [[ "$x" =~ ^[0-9]+$ ]]; then echo -1; return
    elif [[ "$y" =~ ^[0-9]+$ ]]; then echo 1; return
    elif [[ "$x" < "$y" ]]; then echo -1; return
    elif [[ "$x" > "$y" ]]; then echo 1; return
    fi
  done
  if [ "${#a[@]}" -lt "${#b[@]}" ]; then echo -1
  elif [ "${#a[@]}" -gt "${#b[@]}" ]; then echo 1
  else echo 0
  fi
}

# Prints -1, 0 or 1 as version a is older than, the same as or newer than version b.
compare_versions() {
  local a="$1" b="$2"
  local a_build="" b_build=""
  [[ "$a" == *+* ]] && a_build="${a#*+}" && a="${a%%+*}"
  [[ "$b" == *+* ]] && b_build="${b#*+}" && b="${b%%+*}"
  local a_pre="" b_pre=""
  [[ "$a" == *-* ]] && a_pre="${a#*-}" && a="${a%%-*}"
  [[ "$b" == *-* ]] && b_pre="${b#*-}" && b="${b%%-*}"
  local -a x y
  IFS=. read -r -a x <<<"$a"
  IFS=. read -r -a y <<<"$b"
  local i c
  for i in 0 1 2; do
    c="$(compare_numbers "${x[i]}" "${y[i]}")"
    [ "$c" = 0 ] || { echo "$c"; return; }
  done
  if [ -n "$a_pre" ] || [ -n "$b_pre" ]; then
    if [ -z "$a_pre" ]; then echo 1; return; fi
    if [ -z "$b_pre" ]; then echo -1; return; fi
    c="$(compare_identifiers "$a_pre" "$b_pre")"
    [ "$c" = 0 ] || { echo "$c"; return; }
  fi
  if [ -z "$a_build" ] && [ -z "$b_build" ]; then echo 0
  elif [ -z "$a_build" ]; then echo -1
  elif [ -z "$b_build" ]; then echo 1
  else compare_identifiers "$a_build" "$b_build"
  fi
}

# The newest version among the release folders (those holding a release.json) of a dist folder.
last_release() {
  local newest="" folder name
  for folder in "$1"/*/; do
    [ -f "$folder/release.json" ] || continue
    name="$(basename "$folder")"
    is_semver "$name" || continue
    if [ -z "$newest" ] || [ "$(compare_versions "$name" "$newest")" -gt 0 ]; then
      newest="$name"
    fi
  done
  echo "$newest"
}

# major.minor.patch.0 for the Windows version block, whose four parts are 16-bit numbers.
numeric_version() {
  local core="${1%%[-+]*}"
  local -a parts
  IFS=. read -r -a parts <<<"$core"
  local part
  for part in "${parts[@]}"; do
    [ "${#part}" -le 5 ] && [ "$part" -le 65535 ] || return 1
  done
  echo "$core.0"
}

# The text as a JSON string. Refuses text that is not UTF-8 or holds control characters other
# than line feeds, carriage returns and tabs.
json_string() {
  local text="$1"
  printf '%s' "$text" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || return 1
  if [[ "$text" =~ [$'\x01'-$'\x08'$'\x0b'$'\x0c'$'\x0e'-$'\x1f'$'\x7f'] ]]; then
    return 1
  fi
  text="${text//\\/\\\\}"
  text="${text//\"/\\\"}"
  text="${text//$'\n'/\\n}"
  text="${text//$'\r'/\\r}"
  text="${text//$'\t'/\\t}"
  printf '"%s"' "$text"
}
