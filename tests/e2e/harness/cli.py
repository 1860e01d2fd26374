"""The harness's command line, for ctest and for the benchmark's shell script:

    harness setup            starts a session and records it in the state file
    harness cleanup          stops what the recorded session started
    harness wine PROGRAM...  runs a Windows program to its end in the session
    harness env              the recorded session's DISPLAY and WINEPREFIX, as shell lines
    harness wineserver-pid   the PID of the prefix's wineserver
    harness desktop-pid      the PID of the program drawing Wine's desktop
    harness move-session CPUS [PID...]
                             puts every process of the session (Xvfb included),
                             each thread of them, and the PIDs given, on CPUS
                             (a taskset list); what they start later inherits it
    harness session-cpus     the CPU lists the session's processes may run on

Where the files are comes from the environment (see the package's docstring).
"""

import shlex
import subprocess
import sys
from pathlib import Path

from .config import BUILD, STATE_FILE, HarnessError, log
from .session import Session, desktop_pid, session, session_pids, wineserver_pid


def _recorded():
    s = Session.load()
    if s is None:
        raise HarnessError("no session recorded in %s" % STATE_FILE)
    return s


def _session_and_xvfb(s):
    return session_pids(s.prefix) + ([s.xvfb[0]] if s.xvfb else [])


def _cpus_of(pid):
    try:
        for line in Path("/proc/%d/status" % pid).read_text().splitlines():
            if line.startswith("Cpus_allowed_list:"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return None


def main(argv):
    command, args = (argv[1], argv[2:]) if len(argv) > 1 else ("", [])
    if command == "setup" and not args:
        BUILD.mkdir(parents=True, exist_ok=True)
        STATE_FILE.parent.mkdir(parents=True, exist_ok=True)
        old = Session.load()
        if old is not None:
            log("stopping what an earlier run left: %s" % STATE_FILE)
            old.stop()
            STATE_FILE.unlink()
        s = Session.start()
        s.save()
        log("display %s, prefix %s" % (s.display, s.prefix))
        return 0
    if command == "cleanup" and not args:
        s = Session.load()
        if s is None:
            log("nothing recorded to clean up")
            return 0
        s.stop()
        STATE_FILE.unlink()
        return 0
    if command == "wine" and args:
        # Output and exit status passed on.
        result = session().run_wine(args, timeout=600)
        sys.stdout.write(result.stdout)
        sys.stderr.write(result.stderr)
        return result.returncode
    if command == "env" and not args:
        s = _recorded()
        for name in ("DISPLAY", "WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"):
            print("export %s=%s" % (name, shlex.quote(s.env()[name])))
        return 0
    if command in ("wineserver-pid", "desktop-pid") and not args:
        s = _recorded()
        pid = wineserver_pid(s.prefix) if command == "wineserver-pid" else desktop_pid(s.prefix)
        if pid is None:
            return 1
        print(pid)
        return 0
    if command == "move-session" and args:
        for pid in _session_and_xvfb(_recorded()) + [int(a) for a in args[1:]]:
            subprocess.run(["taskset", "-a", "-p", "-c", args[0], str(pid)], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return 0
    if command == "session-cpus" and not args:
        lists = {_cpus_of(pid) for pid in _session_and_xvfb(_recorded())} - {None}
        print(" ".join(sorted(lists)))
        return 0
    print(__doc__, file=sys.stderr)
    return 2
