#!/usr/bin/env bash
# The exe as users download it: a GUI PE32+, stripped and small, with its
# debug information in a separate file that still resolves our own code.
#   shipped_exe_test.sh SETUP_EXE OBJDUMP NM ADDR2LINE
set -euo pipefail
exe=$1 objdump=$2 nm=$3 addr2line=$4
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
address=$("$nm" "$debug" | awk '$3 == "wWinMain" { print $1 }')
[ -n "$address" ] || fail "the debug file has no symbol wWinMain"
where=$("$addr2line" -f -e "$debug" "0x$address" | tr '\n' ' ')
case "$where" in
  "wWinMain "*win_main.cpp:[0-9]*) echo "setup.exe: $size bytes; wWinMain at 0x$address is $where" ;;
  *) fail "the debug file does not resolve wWinMain at 0x$address: $where" ;;
esac
