# Reading the installed program's place out of a Wine prefix; sourced by the packaging tests,
# which define fail() and set WINE and WINEPREFIX.
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velquor'

# One value of the uninstall entry, e.g. InstallLocation; empty when the entry or value is absent.
uninstall_value() {
  timeout 60 "$WINE" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# The file of this machine behind a Windows path, through the prefix's drive link as winepath -u
# gives it (Wine reads a path through the link as on that drive, C:\..., not as Z:\...\drive_c), and
# without starting Wine for it: a Wine start-up that fails under load prints its error where the path
# should be.
unix_path() {
  local path="$1" drive
  [[ "$path" =~ ^[A-Za-z]: ]] || fail "not a drive path: $path"
  drive="$WINEPREFIX/dosdevices/$(tr '[:upper:]' '[:lower:]' <<<"${path:0:1}"):"
  [ -e "$drive" ] || fail "no drive ${path:0:2} in $WINEPREFIX"
  path="${path:2}"
  echo "$drive${path//\\//}"
}

installed_program() {
  local location
  location="$(uninstall_value InstallLocation)"
  [ -n "$location" ] || fail "no InstallLocation in the uninstall entry"
  echo "$(unix_path "$location")/velquor.exe"
}
