#!/usr/bin/env bash
# The benchmark's hold on its wineserver: the server it finds must be the
# persistent one it started, also when another server of the prefix is still
# running at the start (as after the prefix's creation). Otherwise the server
# found ends a few seconds later, every run starts one of its own, and the
# wineserver's CPU time cannot be measured.
set -uo pipefail
source_dir=$1
build_dir=$2
export WINEPREFIX=$build_dir/tests/bench/server-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# shellcheck source=../../scripts/lib/wineserver.sh
source "$source_dir/scripts/lib/wineserver.sh"
log=$(mktemp)
trap 'wineserver -k >/dev/null 2>&1; rm -f "$log"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
fi

# After a hold (case `what`): the server found serves the prefix still after
# the time in which a server without clients ends, so it was started to persist.
check_held() {
  local what=$1 pid
  pid=$(find_wineserver_pid)
  if [ -z "$pid" ]; then fail "$what: no server of the prefix found"; return; fi
  sleep 5
  [ -r "/proc/$pid/stat" ] || fail "$what: the server found ($pid) ended within 5 s"
  [ "$(find_wineserver_pid)" = "$pid" ] || fail "$what: another server ($(find_wineserver_pid)) serves the prefix now"
  wineserver -k >/dev/null 2>&1
  wineserver -w
}

cases=("no server runs" "a server that is ending runs" "a server that does not end runs")
for what in "${cases[@]}"; do
  case "$what" in
    "a server that is ending runs")
      # A program's server ends by itself a few seconds after its last client.
      wine cmd /c exit >/dev/null 2>&1 </dev/null ;;
    "a server that does not end runs")
      # Left by a run that was killed: persistent, and never ending by itself.
      wineserver -p >/dev/null 2>&1 </dev/null ;;
  esac
  if [ "$what" != "no server runs" ] && [ -z "$(find_wineserver_pid)" ]; then
    fail "$what: no such server to begin with"
  fi
  if hold_wineserver "$log"; then check_held "$what"; else fail "$what: no start succeeded: $(cat "$log")"; fi
done

[ "$failures" = 0 ] && echo "server hold: all cases passed"
exit $((failures > 0))
