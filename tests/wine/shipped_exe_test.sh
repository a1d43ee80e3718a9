#!/usr/bin/env bash
# The exe as users download it: a GUI PE32+, stripped and small, with its
# debug information in a separate file that still resolves our own code.
#   shipped_exe_test.sh SETUP_EXE OBJCOPY OBJDUMP NM ADDR2LINE
set -euo pipefail
exe=$1 objcopy=$2 objdump=$3 nm=$4 addr2line=$5
fail() { echo "FAIL: $*" >&2; exit 1; }

file -b "$exe" | grep -q '^PE32+ executable (GUI) x86-64' || fail "not a GUI PE32+: $(file -b "$exe")"
size=$(stat -c %s "$exe")
[ "$size" -lt $((1024 * 1024)) ] || fail "setup.exe is $size bytes, not under 1 MiB"
sections=$("$objdump" -h "$exe")
if grep -q ' \.debug' <<<"$sections"; then
  fail "setup.exe carries debug sections: $(grep -o '\.debug[a-z_]*' <<<"$sections" | tr '\n' ' ')"
fi
grep -q ' \.gnu_debuglink' <<<"$sections" || fail "setup.exe has no link to its debug file"

debug=$exe.debug
[ -f "$debug" ] || fail "no debug file $debug"
# The link names the debug file and carries its CRC-32, as a debugger checks.
link=$(mktemp) copy=$(mktemp)
trap 'rm -f "$link" "$copy"' EXIT
"$objcopy" --dump-section .gnu_debuglink="$link" "$exe" "$copy" 2>/dev/null \
  || : >"$link"
python3 - "$link" "$debug" <<'PY' || fail "the debug link does not name and match $(basename "$debug")"
import os, struct, sys, zlib
link = open(sys.argv[1], "rb").read()
name = link.split(b"\0", 1)[0].decode()
at = (len(name) + 1 + 3) // 4 * 4  # the CRC follows the name, aligned to 4
crc, = struct.unpack("<I", link[at:at + 4]) if len(link) >= at + 4 else (None,)
data = open(sys.argv[2], "rb").read()
sys.exit(0 if name == os.path.basename(sys.argv[2]) and crc == zlib.crc32(data) else 1)
PY
address=$("$nm" "$debug" | awk '$3 == "wWinMain" { print $1 }')
[ -n "$address" ] || fail "the debug file has no symbol wWinMain"
where=$("$addr2line" -f -e "$debug" "0x$address" | tr '\n' ' ')
case "$where" in
  "wWinMain "*win_main.cpp:[0-9]*) echo "setup.exe: $size bytes; wWinMain at 0x$address is $where" ;;
  *) fail "the debug file does not resolve wWinMain at 0x$address: $where" ;;
esac
