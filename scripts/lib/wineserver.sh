# Holding the wineserver of $WINEPREFIX for a whole series of runs. Sourced by
# scripts/bench; needs WINEPREFIX set.

# The folder that this prefix's server works in: named after the prefix's
# device and inode, in hexadecimal (the shell's printf takes 64-bit numbers).
wineserver_folder() {
  # shellcheck disable=SC2046  # two numbers, split on purpose
  printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX")
}

# The lock files that a server of this prefix may hold: upstream Wine keeps its
# folder in /tmp/.wine-UID, Debian's in a random folder (in $TMPDIR or /tmp)
# named in the prefix's file "wineserver".
wineserver_lock_files() {
  local folder named base
  folder=$(wineserver_folder)
  named=$(cat "$WINEPREFIX/wineserver" 2>/dev/null)
  for base in "/tmp/.wine-$(id -u)" ${named:+"${TMPDIR:-/tmp}/$named" "/tmp/$named"}; do
    [ -f "$base/$folder/lock" ] && echo "$base/$folder/lock"
  done | sort -u
}

# The PID that holds the write lock on the file $1, from /proc/locks, which
# names the file by major:minor:inode (glibc's split of the device number).
lock_owner() {
  local dev ino major minor
  read -r dev ino < <(stat -c '%d %i' "$1" 2>/dev/null) || return 0
  major=$(( ((dev >> 8) & 0xfff) | ((dev >> 32) & 0xfffff000) ))
  minor=$(( (dev & 0xff) | ((dev >> 12) & 0xffffff00) ))
  awk -v want="$(printf '%02x:%02x:%d' "$major" "$minor" "$ino")" \
    '$2 == "POSIX" && $4 == "WRITE" && $6 == want { print $5; exit }' /proc/locks
}

is_wineserver() {
  case "$(readlink "/proc/$1/exe" 2>/dev/null)" in */wineserver*) return 0 ;; esac
  return 1
}

# Whether the wineserver $1 is this prefix's by what it holds: it works in the
# prefix's server folder, or keeps the prefix folder itself open.
serves_prefix() {
  local fd prefix
  [ "$(basename "$(readlink "/proc/$1/cwd" 2>/dev/null)")" = "$(wineserver_folder)" ] && return 0
  prefix=$(realpath "$WINEPREFIX")
  for fd in /proc/"$1"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$prefix" ] && return 0
  done
  return 1
}

# The PID of the server that serves this prefix now; nothing when none runs.
# It is the holder of the prefix's lock, as for Wine's own "-k" and "-w"; where
# no lock can be read, the wineserver process that serves the prefix.
find_wineserver_pid() {
  local lock pid proc
  for lock in $(wineserver_lock_files); do
    pid=$(lock_owner "$lock")
    if [ -n "$pid" ] && is_wineserver "$pid"; then echo "$pid"; return 0; fi
  done
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    if is_wineserver "$pid" && serves_prefix "$pid"; then echo "$pid"; return 0; fi
  done
}

# The same, waiting up to 5 s for a server that is starting.
wait_for_wineserver_pid() {
  local pid _
  for _ in $(seq 50); do
    pid=$(find_wineserver_pid)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    sleep 0.1
  done
}

# For a report when the server is not where it should be: who holds this
# prefix's lock, and every wineserver process with its folder and state.
describe_wineservers() {
  local proc lock pid
  echo "  server folder $(wineserver_folder), named base '$(cat "$WINEPREFIX/wineserver" 2>/dev/null)'"
  for lock in $(wineserver_lock_files); do echo "  $lock held by '$(lock_owner "$lock")'"; done
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    is_wineserver "$pid" || continue
    echo "  wineserver $pid: in $(readlink "$proc/cwd" 2>&1), state $(awk '{print $3}' "$proc/stat" 2>/dev/null)$(serves_prefix "$pid" && echo ", serves this prefix")"
  done
}

# Starts a persistent server for the prefix, its output going to the file $1,
# so that it holds no pipe of the caller's open. While another server of the
# prefix runs the start fails, and each program started afterwards would pay
# for a server of its own. Such a server usually ends by itself a few
# seconds later (the prefix's creation leaves one), so the start waits for it
# and is tried again; one that does not end (itself persistent, or serving
# programs left running) is ended, with its programs. Fails when no start
# succeeds.
hold_wineserver() {
  local log=$1 attempt
  for attempt in 1 2 3; do
    wineserver -p >"$log" 2>&1 </dev/null && return 0
    timeout 10 wineserver -w >/dev/null 2>&1 </dev/null || true
  done
  wineserver -k >/dev/null 2>&1 </dev/null || true
  timeout 10 wineserver -w >/dev/null 2>&1 </dev/null || true
  wineserver -p >"$log" 2>&1 </dev/null
}
