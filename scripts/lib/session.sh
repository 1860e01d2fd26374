# The Wine session that the benchmark measures in: its desktop kept open, and
# the CPUs that its processes may run on. Sourced by scripts/bench; needs
# WINEPREFIX set.

# The CPUs that process $1 may use, as taskset lists them ("0-14").
cpus_of() {
  sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null
}

# Those of this shell, and the last of them.
allowed_cpus() {
  cpus_of self
}
last_allowed_cpu() {
  allowed_cpus | tr ',' '\n' | tail -n1 | sed 's/.*-//'
}

# The processes of this prefix's session: the wineserver and every Wine
# program, known by the prefix in their environment.
session_pids() {
  local proc
  for proc in /proc/[0-9]*; do
    case "$(readlink "$proc/exe" 2>/dev/null)" in */wine*) ;; *) continue ;; esac
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "${proc#/proc/}"
  done
  return 0
}

# Moves the session's processes, every thread of them, and the processes
# given after the list, to the CPUs of the list $1. What they start later
# inherits it; a process that has ended meanwhile is passed over.
move_session() {
  local cpus=$1 pid
  shift
  for pid in $(session_pids) "$@"; do
    taskset -a -p -c "$cpus" "$pid" >/dev/null 2>&1 || true
  done
}

# The CPU lists that the session's processes, and those given, may run on,
# each list once.
session_cpu_lists() {
  local pid
  for pid in $(session_pids) "$@"; do cpus_of "$pid"; done | sort -u | tr '\n' ' ' | sed 's/ $//'
}

# The program that draws the session's desktop; nothing while there is none.
desktop_pid() {
  local pid
  for pid in $(session_pids); do
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qi 'explorer\.exe /desktop'; then
      echo "$pid"
      return 0
    fi
  done
}

# Wine ends the desktop soon after the last program that uses it, and each
# program started afterwards pays for a new one while it runs, which a
# Windows machine never does. The launcher's "hold" keeps one open until
# the descriptor 8 of this shell, the write end of the FIFO $1, is closed
# (at the latest when the shell ends). Its output goes to the file $2.
# Waits up to 30 s for the desktop; fails when it does not come.
hold_desktop() {
  local fifo=$1 log=$2 launcher=$3 _
  mkfifo "$fifo"
  wine "$launcher" hold <"$fifo" >"$log" 2>&1 &
  exec 8>"$fifo"
  for _ in $(seq 300); do
    if grep -q '^held=1' "$log" 2>/dev/null && [ -n "$(desktop_pid)" ]; then return 0; fi
    sleep 0.1
  done
  return 1
}

release_desktop() {
  exec 8>&-
}
