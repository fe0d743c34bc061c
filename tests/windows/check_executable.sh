#!/bin/sh
# The form of velquor.exe: a graphical program (no console) that imports only DLLs Windows ships
# and carries icon group 32512, a version block and a manifest declaring per-monitor DPI awareness.
#   check_executable.sh <objdump> <velquor.exe>
set -u
objdump="$1"
exe="$2"
headers="$("$objdump" -p "$exe")" || exit 1
status=0
fail() {
  echo "check_executable: $*" >&2
  status=1
}

echo "$headers" | grep -q "^Subsystem[[:space:]]*00000002" || fail "not the Windows GUI subsystem"

system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll shlwapi.dll shcore.dll
 msvcrt.dll ws2_32.dll mswsock.dll crypt32.dll secur32.dll bcrypt.dll normaliz.dll comctl32.dll uuid.dll
 iphlpapi.dll version.dll winhttp.dll "
for dll in $(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'); do
  case "$system_dlls" in
    *" $dll "*|*" $dll
"*) ;;
    *) fail "imports $dll, which Windows does not ship" ;;
  esac
done

# The resource directory: type 14 (icon group) holding id 32512 (0x7f00), type 16 (version) and
# type 24 (manifest).
resources="$(echo "$headers" | sed -n '/Resource Directory/,$p')"
for entry in "ID: 0x00000e" "ID: 0x000010" "ID: 0x000018" "ID: 0x007f00"; do
  echo "$resources" | grep -qi "Entry: $entry" || fail "no resource entry $entry"
done
# Per-monitor DPI awareness comes from the manifest, before any window exists.
grep -aq '<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>' "$exe" || fail "the manifest declares no PerMonitorV2 DPI awareness"
[ "$status" -eq 0 ] && echo "velquor.exe: GUI subsystem, system DLLs only, icon group 32512, version block, manifest with PerMonitorV2"
exit "$status"
