#!/usr/bin/env bash
# The Windows test environment of one build tree: a fresh Wine prefix, a
# private X display and a Czech locale, all under HOME (the first argument).
#   wine-env.sh up HOME     boot the prefix, start Xvfb, write HOME/env
#   wine-env.sh down HOME   stop Wine and the display
# The display and the wineserver also stop by themselves after a while, so
# nothing outlives a run that was cut short.
set -euo pipefail
action=$1
home=$2
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=$home/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LANG=C.UTF-8

stop() {
  if [ -f "$home/env" ]; then
    # shellcheck disable=SC1091
    . "$home/env"
    [ -n "${KEEPER_PID:-}" ] && kill -- "-$KEEPER_PID" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    [ -n "${XVFB_PID:-}" ] && kill -- "-$XVFB_PID" 2>/dev/null || true
    rm -f "$home/env"
  fi
}

case "$action" in
up)
  stop
  mkdir -p "$home"
  rm -rf "$WINEPREFIX"
  # The Czech locale for the tests that check what a Czech user sees.
  if [ ! -d "$home/locale/cs_CZ.UTF-8" ]; then
    mkdir -p "$home/locale"
    localedef -i cs_CZ -f UTF-8 "$home/locale/cs_CZ.UTF-8" 2>/dev/null || \
      [ -d "$home/locale/cs_CZ.UTF-8" ]
  fi
  display=""
  for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
  setsid timeout 2h Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  DISPLAY=$display xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=$display
  # Never inside $(...) or a pipe: Wine's helpers would keep the descriptor open.
  wineboot -i >"$home/wineboot.log" 2>&1
  # Wine links the user's Documents, Desktop, ... to $HOME; the tests' files
  # belong in the prefix, not in the home of whoever runs them.
  for link in "$WINEPREFIX/drive_c/users/"*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  cp "$here/setup.reg" "$home/setup.reg"
  wine reg import 'Z:'"$(echo "$home/setup.reg" | tr / '\\')" >>"$home/wineboot.log" 2>&1
  wineserver -w </dev/null >/dev/null 2>&1
  # One idle Windows process keeps the wineserver and Wine's services warm for
  # the whole run, so each test starts in a tenth of a second. It waits for a
  # key on a pipe that never delivers one, and gives up after two hours.
  setsid bash -c 'sleep 7200 | wine cmd /c pause' </dev/null >/dev/null 2>&1 &
  keeper_pid=$!
  printf 'DISPLAY=%s\nXVFB_PID=%s\nKEEPER_PID=%s\n' "$display" "$xvfb_pid" "$keeper_pid" \
    >"$home/env"
  ;;
down)
  stop
  ;;
*)
  echo "usage: $0 up|down HOME" >&2
  exit 2
  ;;
esac
