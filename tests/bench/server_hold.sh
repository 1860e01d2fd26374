#!/usr/bin/env bash
# The benchmark's hold on its wineserver. Its lookup must find this prefix's
# server and no other prefix's. The server it finds must be the persistent
# one it started, also when another server of the prefix is still
# running at the start (as after the prefix's creation). Otherwise the server
# found ends a few seconds later, every run starts one of its own, and the
# wineserver's CPU time cannot be measured.
set -uo pipefail
source_dir=$1
build_dir=$2
export WINEPREFIX=$build_dir/tests/bench/server-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# shellcheck source=../../scripts/lib/wineserver.sh
source "$source_dir/scripts/lib/wineserver.sh"
other=$build_dir/tests/bench/other-prefix
log=$(mktemp)
trap 'wineserver -k >/dev/null 2>&1; WINEPREFIX=$other wineserver -k >/dev/null 2>&1; rm -f "$log"' EXIT

failures=0
# Each failure comes with the servers as they are then, since CI keeps no prefix.
fail() { echo "FAIL: $*"; describe_wineservers; failures=$((failures + 1)); }

mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
fi

# A process that has ended stays a zombie until its parent (for a server, the
# machine's init) collects it.
running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}
# Its lock is freed on the way out, so a process may still be ending just after it.
ends_soon() {
  local _
  for _ in $(seq 50); do running "$1" || return 0; sleep 0.1; done
  return 1
}

# Each case begins with no server of the prefix: a program of the case before
# that was still starting when its server was ended starts a server again, and
# a killed run of this test may have left one.
clear_prefix() {
  local _
  for _ in 1 2 3; do
    wineserver -k >/dev/null 2>&1 </dev/null
    wineserver -w
    sleep 1
    [ -z "$(find_wineserver_pid)" ] && return 0
  done
  fail "a server of the prefix is still running before the case: $(find_wineserver_pid)"
}

# The lookup, by the lock as a rule and by what the server process holds where
# no lock can be read: with another prefix's server running (a server needs no
# initialised prefix), it finds nothing until this prefix's server runs, and
# then the process that Wine's own "-k" for this prefix ends.
mkdir -p "$other"
eval "locked_$(declare -f lock_owner)"
lock_owner() { [ "$lookup_by" = process ] || locked_lock_owner "$@"; }
for lookup_by in lock process; do
  clear_prefix
  WINEPREFIX=$other wineserver -k >/dev/null 2>&1 </dev/null
  WINEPREFIX=$other wineserver -w
  WINEPREFIX=$other wineserver -p >"$log" 2>&1 </dev/null || fail "by $lookup_by: the other prefix's server did not start"
  other_pid=$(WINEPREFIX=$other find_wineserver_pid)
  [ -n "$other_pid" ] || fail "by $lookup_by: the other prefix's server was not found"
  found=$(find_wineserver_pid)
  [ -z "$found" ] || fail "by $lookup_by: $found was found while only the other prefix's server ($other_pid) runs"
  wineserver -p >"$log" 2>&1 </dev/null || fail "by $lookup_by: this prefix's server did not start"
  pid=$(find_wineserver_pid)
  if [ -z "$pid" ] || [ "$pid" = "$other_pid" ]; then
    fail "by $lookup_by: this prefix's server was not found (found '$pid', the other's is $other_pid)"
  else
    wineserver -k >/dev/null 2>&1
    wineserver -w
    ends_soon "$pid" || fail "by $lookup_by: the server found ($pid) still runs after this prefix's was ended"
    running "$other_pid" || fail "by $lookup_by: the other prefix's server ended with this one"
  fi
  WINEPREFIX=$other wineserver -k >/dev/null 2>&1
  WINEPREFIX=$other wineserver -w
done
lookup_by=lock

# After a hold (case `what`): the server found serves the prefix still after
# the time in which a server without clients ends, so it was started to persist.
check_held() {
  local what=$1 pid
  pid=$(wait_for_wineserver_pid)
  if [ -z "$pid" ]; then fail "$what: no server of the prefix found"; return; fi
  sleep 5
  running "$pid" || fail "$what: the server found ($pid) ended within 5 s"
  [ "$(find_wineserver_pid)" = "$pid" ] || fail "$what: another server ($(find_wineserver_pid)) serves the prefix now"
}

cases=("no server runs" "a server that is ending runs" "a server that does not end runs")
for what in "${cases[@]}"; do
  clear_prefix
  case "$what" in
    "a server that is ending runs")
      # A program's server ends by itself a few seconds after its last client.
      wine cmd /c exit >/dev/null 2>&1 </dev/null ;;
    "a server that does not end runs")
      # Left by a run that was killed: persistent, and never ending by itself.
      wineserver -p >"$log" 2>&1 </dev/null || fail "$what: its start failed with $?: $(cat "$log")" ;;
  esac
  if [ "$what" != "no server runs" ] && [ -z "$(wait_for_wineserver_pid)" ]; then
    fail "$what: no such server to begin with"
  fi
  if hold_wineserver "$log"; then check_held "$what"; else fail "$what: no start succeeded: $(cat "$log")"; fi
done

[ "$failures" = 0 ] && echo "server hold: all cases passed"
exit $((failures > 0))
