# Holding the wineserver of $WINEPREFIX for a whole series of runs. Sourced by
# scripts/bench; needs WINEPREFIX set.

# The folder that this prefix's server works in: named after the prefix's
# device and inode, in hexadecimal (the shell's printf takes 64-bit numbers).
wineserver_folder() {
  # shellcheck disable=SC2046  # two numbers, split on purpose
  printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX")
}

# The PID of the server that serves this prefix now; nothing when none runs.
find_wineserver_pid() {
  local folder proc
  folder=$(wineserver_folder)
  for proc in /proc/[0-9]*; do
    case "$(readlink "$proc/exe" 2>/dev/null)" in
      */wineserver*)
        if [ "$(basename "$(readlink "$proc/cwd" 2>/dev/null)")" = "$folder" ]; then
          echo "${proc#/proc/}"
          return 0
        fi ;;
    esac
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
