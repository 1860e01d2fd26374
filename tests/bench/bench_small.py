"""A small run of scripts/bench: every figure must come out with a value, and
the functional figures, which say what the programs did whatever the time,
must be met. Timing figures are not judged: with a few runs on small folders
their ratios are noise.

Usage: bench_small.py SOURCE_DIR BUILD_DIR"""

import subprocess
import sys
from pathlib import Path

source_dir, build_dir = Path(sys.argv[1]), Path(sys.argv[2])
sys.path.insert(0, str(source_dir / "scripts" / "lib"))
import benchfigures  # noqa: E402

FUNCTIONAL = {"registered", "silent_exit", "limit", "orders", "session_cpus", "desktop"}
# On folders this small either cost per entry may come out at or below zero,
# which leaves no ratio; both costs must still be there.
MAY_HAVE_NO_RATIO = {"per_entry"}

out_dir = build_dir / "tests" / "bench"
out_dir.mkdir(parents=True, exist_ok=True)
samples_path = out_dir / "bench_small.jsonl"
status = subprocess.run([str(source_dir / "scripts" / "bench"), "--small", "--no-build", "--build-dir", str(build_dir),
                         "--prefix", str(out_dir / "prefix"), "--samples", str(samples_path)],
                        stdin=subprocess.DEVNULL).returncode
# 1 only says that a target was missed; which one is checked below.
if status > 1:
    print("FAIL: the benchmark did not run (status %d)" % status)
    sys.exit(1)

figures = benchfigures.figures(benchfigures.load(samples_path))
failures = []
for f in figures:
    if f.key in MAY_HAVE_NO_RATIO:
        if "-" in f.detail.split():
            failures.append("no costs for %r: %s" % (f.label, f.detail))
    elif f.value is None:
        failures.append("no figure for %r" % f.label)
    if f.key in FUNCTIONAL and not f.met:
        failures.append("%r is not met: %s" % (f.label, f.detail))
missing = FUNCTIONAL - {f.key for f in figures}
failures += ["no functional figure %r" % k for k in sorted(missing)]
for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
