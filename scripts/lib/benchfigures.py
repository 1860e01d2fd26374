"""The benchmark's figures, from the samples that scripts/bench writes as JSON
lines, one object a line:

    {"kind": "run", "small": 10, "mid": 1000, "large": 32767, "limit": 32768, "components": 200,
     "pair_runs": 31, "start_runs": 11, "register_runs": 5, "wine": "...", "cpus": 15,
     "startup_cpus": "14", "every_cpu": "0-14"}
    {"kind": "startup", "folder": "list10", "program": "pelnor", "round": 1,
     "created_ms": ..., "visible_ms": ..., "ready_ms": ..., "peak_ws_kb": ..., "peak_private_kb": ...}
    {"kind": "register", "program": "b2all", "round": 1, "run_ms": ..., "server_cpu_ms": ...}
    {"kind": "silent", "program": "pelnor", "round": 1, "run_ms": ..., "exit_code": 0}
    {"kind": "message", "value": "All selected ..."}
    {"kind": "limit", "status": 0, "ended": "yes", "message": "..."}
    {"kind": "order", "folder": "list10", "expected": "list", "got": "list"}
    {"kind": "session_cpus", "value": "14"}
    {"kind": "desktop", "first": 123, "last": 123}

A run of one program that failed leaves no sample. Every figure is a ratio
against a baseline of the same run; the 10-file start-up is judged on the
median of its paired ratios (the two programs' ready times of one round).

    python3 benchfigures.py SAMPLES.jsonl     prints the table; exit 0 when every target is met
"""

import json
import re
import sys

# Start-up with 10 files: at most 1.10x B1ctl, the same five controls made the
# plainest way, on the median of the paired ratios.
TARGET_START_SMALL = 1.10
# Start-up with the large folder, in either listing order, and the cost of
# each further entry: at most 1.05x the direct way.
TARGET_START_LARGE = 1.05
TARGET_PER_ENTRY = 1.05
# The registration run: at most 1.15x B2 with every server started at once.
TARGET_REGISTER = 1.15
# A silent run, from its start to its end: at most 1.10x B2 starting every
# server at once with no window.
TARGET_SILENT = 1.10
MEMORY_EXTRA_KB = 16 * 1024


def quantile(values, p):
    """The p-quantile, interpolated linearly between neighbours; None for no values."""
    if not values:
        return None
    v = sorted(values)
    h = (len(v) - 1) * p
    lo = int(h)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (h - lo) * (v[hi] - v[lo])


def median(values):
    return quantile(values, 0.5)


def ratio(a, b):
    return a / b if a is not None and b is not None and b > 0 else None


def paired_ratios(samples, folder, numerator, denominator):
    """a/b of each round in which both programs' runs in the folder succeeded."""
    ready = {}
    for s in samples:
        if s["kind"] == "startup" and s["folder"] == folder and "ready_ms" in s:
            ready[(s["program"], s["round"])] = s["ready_ms"]
    rounds = sorted({r for (p, r) in ready if p == numerator} & {r for (p, r) in ready if p == denominator})
    return [ready[(numerator, r)] / ready[(denominator, r)] for r in rounds]


class Figure:
    """One row of the table. ``met`` is True or False against a target, None
    for a figure without one; ``value`` is None when the figure is missing,
    which misses its target."""

    def __init__(self, key, label, value, detail, target=None, at_most=None, met=None):
        self.key, self.label, self.value, self.detail, self.target = key, label, value, detail, target
        if at_most is not None:
            met = value is not None and value <= at_most
        self.met = met

    def __repr__(self):
        return "Figure(%r, %r, met=%r)" % (self.key, self.value, self.met)


class Samples:
    def __init__(self, samples):
        self.all = samples
        runs = [s for s in samples if s["kind"] == "run"]
        self.run = runs[-1] if runs else {}

    def series(self, kind, field, **match):
        return [s[field] for s in self.all
                if s["kind"] == kind and field in s and all(s.get(k) == v for k, v in match.items())]

    def ready(self, program, folder):
        return self.series("startup", "ready_ms", program=program, folder=folder)

    def first(self, kind):
        found = [s for s in self.all if s["kind"] == kind]
        return found[-1] if found else None


def _ms(v):
    return "-" if v is None else "%.0f ms" % v


def _mb(v):
    return "-" if v is None else "%.1f MB" % (v / 1024)


def _r(v):
    return "-" if v is None else "%.3f" % v


def figures(samples):
    """Every figure of a run, in the table's order."""
    s = Samples(samples)
    run = s.run
    small, mid, large = ("list%d" % run.get(k, 0) for k in ("small", "mid", "large"))
    reverse = "reverse%d" % run.get("large", 0)
    out = []

    def paired(key, label, num, den, target=None):
        pairs = paired_ratios(samples, small, num, den)
        detail = "IQR %s-%s, %s / %s" % (_r(quantile(pairs, 0.25)), _r(quantile(pairs, 0.75)),
                                         _ms(median(s.ready(num, small))), _ms(median(s.ready(den, small))))
        out.append(Figure(key, label, median(pairs), detail, "<= %.2f" % target if target else None, target))

    def startup(key, label, folder, baseline, target=None):
        p, b = median(s.ready("pelnor", folder)), median(s.ready(baseline, folder))
        out.append(Figure(key, label, ratio(p, b), "%s / %s" % (_ms(p), _ms(b)),
                          "<= %.2f" % target if target else None, target))

    n_small = run.get("small")
    paired("startup_small_b1ctl", "start-up, %s files vs B1ctl (paired median)" % n_small, "pelnor", "b1ctl",
           TARGET_START_SMALL)
    paired("startup_small_b1", "start-up, %s files vs B1 (paired median)" % n_small, "pelnor", "b1")
    paired("b1ctl_b1", "B1ctl vs B1, %s files (paired median)" % n_small, "b1ctl", "b1")
    if mid != small:
        startup("startup_mid", "start-up, %s files vs B1full" % run.get("mid"), mid, "b1full")
    startup("startup_large", "start-up, %s files in list order vs B1full" % run.get("large"), large, "b1full",
            TARGET_START_LARGE)
    startup("startup_reverse", "start-up, %s files in reverse vs B1full" % run.get("large"), reverse, "b1full",
            TARGET_START_LARGE)

    def per_entry(program):
        lo, hi = median(s.ready(program, mid)), median(s.ready(program, large))
        if lo is None or hi is None:
            return None
        return (hi - lo) * 1000 / (run["large"] - run["mid"])

    p_entry, b_entry = per_entry("pelnor"), per_entry("b1full")
    # On small folders either cost may come out at or below zero, which leaves
    # no meaningful ratio.
    r_entry = ratio(p_entry, b_entry) if p_entry is not None and p_entry > 0 else None
    out.append(Figure("per_entry", "cost per entry, %s->%s files vs B1full" % (run.get("mid"), run.get("large")),
                      r_entry, "%s / %s us" % tuple("-" if v is None else "%.2f" % v for v in (p_entry, b_entry)),
                      "<= %.2f" % TARGET_PER_ENTRY, TARGET_PER_ENTRY))
    startup("startup_large_b1", "start-up, %s files vs B1" % run.get("large"), large, "b1")

    reg = {w: median(s.series("register", "run_ms", program=w)) for w in ("pelnor", "b2all", "b2cap", "b2pool", "b21")}
    cpu = {w: median(s.series("register", "server_cpu_ms", program=w)) for w in ("pelnor", "b2all")}
    out.append(Figure("register", "registration, %s components vs B2 all at once" % run.get("components"),
                      ratio(reg["pelnor"], reg["b2all"]), "%s / %s" % (_ms(reg["pelnor"]), _ms(reg["b2all"])),
                      "<= %.2f" % TARGET_REGISTER, TARGET_REGISTER))
    for key, label in (("b2cap", "registration vs B2 with Pelnor's cap"),
                       ("b2pool", "registration vs B2 as Pelnor starts them"),
                       ("b21", "registration vs B2 one at a time")):
        out.append(Figure("register_" + key, label, ratio(reg["pelnor"], reg[key]),
                          "%s / %s" % (_ms(reg["pelnor"]), _ms(reg[key]))))
    out.append(Figure("register_server_cpu", "wineserver CPU, registration vs B2 all at once",
                      ratio(cpu["pelnor"], cpu["b2all"]), "%s / %s" % (_ms(cpu["pelnor"]), _ms(cpu["b2all"]))))

    sil = {w: median(s.series("silent", "run_ms", program=w)) for w in ("pelnor", "b2silent")}
    out.append(Figure("silent", "silent run, %s components vs B2 all at once" % run.get("components"),
                      ratio(sil["pelnor"], sil["b2silent"]), "%s / %s" % (_ms(sil["pelnor"]), _ms(sil["b2silent"])),
                      "<= %.2f" % TARGET_SILENT, TARGET_SILENT))

    p_mem = median(s.series("startup", "peak_ws_kb", program="pelnor", folder=large))
    b_mem = median(s.series("startup", "peak_ws_kb", program="b1", folder=large))
    out.append(Figure("memory", "peak memory, %s files vs B1 + 16 MB" % run.get("large"),
                      ratio(p_mem, None if b_mem is None else b_mem + MEMORY_EXTRA_KB),
                      "%s / %s + 16 MB" % (_mb(p_mem), _mb(b_mem)), "<= 1.00", 1.0))

    # What the programs did, whatever the time: 1 when it is right, 0 otherwise.
    def functional(key, label, ok, detail, target):
        out.append(Figure(key, label, 1.0 if ok else 0.0, detail, target, met=bool(ok)))

    message = s.first("message")
    functional("registered", "registration: all registered",
               message is not None and message["value"].startswith("All selected OCX Components were Registered"),
               "%s components" % run.get("components"), "message")
    codes = s.series("silent", "exit_code", program="pelnor")
    functional("silent_exit", "silent run: exit code 0", codes and all(c == 0 for c in codes),
               "exit codes %s" % (", ".join(str(c) for c in sorted(set(codes))) or "none"), "0")
    limit = s.first("limit") or {}
    # Digit groups may be written with a separator.
    digits = re.sub(r"(?<=\d)[,. '](?=\d)", "", limit.get("message", ""))
    functional("limit", "%s files: stop message, ends" % run.get("limit"),
               limit.get("status") == 0 and limit.get("ended") == "yes" and str(run.get("limit")) in digits
               and str(run.get("limit", 1) - 1) in digits, "ended=%s" % limit.get("ended", "no"), "message")
    orders = [o for o in samples if o["kind"] == "order"]
    functional("orders", "folders listed in the order made for", orders and all(o["got"] == o["expected"] for o in orders),
               ", ".join("%s=%s" % (o["folder"], o["got"]) for o in orders), "as made")
    cpus = s.first("session_cpus") or {}
    functional("session_cpus", "session on the start-ups' CPUs", cpus.get("value") == run.get("startup_cpus"),
               "CPU %s" % cpus.get("value", "-"), "CPU %s" % run.get("startup_cpus"))
    desktop = s.first("desktop") or {}
    functional("desktop", "one desktop through every run",
               desktop.get("first") is not None and desktop.get("first") == desktop.get("last"),
               "desktop process %s -> %s" % (desktop.get("first"), desktop.get("last")), "the same")
    return out


def spread(samples):
    """(label, values) of every series, for the table of their spread."""
    s = Samples(samples)
    run = s.run
    folders = ["list%d" % run.get("small", 0)]
    if run.get("mid") != run.get("small"):
        folders.append("list%d" % run.get("mid", 0))
    folders += ["list%d" % run.get("large", 0), "reverse%d" % run.get("large", 0)]
    rows = []
    for folder in folders:
        for who in ("pelnor", "b1", "b1full", "b1ctl"):
            values = s.ready(who, folder)
            if values:
                rows.append(("%s, %s" % (who, folder), values))
        for num, den in (("pelnor", "b1"), ("pelnor", "b1full"), ("pelnor", "b1ctl"), ("b1ctl", "b1")):
            pairs = paired_ratios(samples, folder, num, den)
            if pairs:
                rows.append(("%s / %s, %s (pairs)" % (num, den, folder), pairs))
    for who in ("pelnor", "b2all", "b2cap", "b2pool", "b21"):
        rows.append(("%s, registration" % who, s.series("register", "run_ms", program=who)))
        rows.append(("%s, registration, wineserver CPU" % who, s.series("register", "server_cpu_ms", program=who)))
    for who in ("pelnor", "b2silent"):
        rows.append(("%s, silent run" % who, s.series("silent", "run_ms", program=who)))
    return rows


def verdict(f):
    if f.met is None:
        return "(no target)"
    return "met" if f.met else "NOT met"


def table(samples):
    """The whole report as text."""
    s = Samples(samples)
    run = s.run
    lines = ["Pelnor benchmark: %s rounds (%s files), %s (other start-ups) and %s (registration) of alternating runs, "
             "Wine %s, %s CPUs" % (run.get("pair_runs"), run.get("small"), run.get("start_runs"),
                                   run.get("register_runs"), run.get("wine"), run.get("cpus")),
             "Start-ups on CPU %s, registration on CPU %s, one desktop held open throughout"
             % (run.get("startup_cpus"), run.get("every_cpu"))]
    row = "%-46s %7s  %-36s %-13s %s"
    lines.append(row % ("figure", "ratio", "Pelnor / baseline", "target", "verdict"))
    lines.append(row % ("------", "-----", "-----------------", "------", "-------"))
    for f in figures(samples):
        lines.append(row % (f.label, _r(f.value), f.detail, f.target or "-", verdict(f)))
    lines += ["", "Spread of the samples (ready time in ms, paired ratios, wineserver CPU in ms):",
              "%-42s %4s %10s %10s %10s %10s %10s" % ("series", "n", "min", "Q1", "median", "Q3", "max")]
    for label, values in spread(samples):
        if values:
            lines.append("%-42s %4d %s" % (label, len(values),
                                           " ".join("%10.3f" % quantile(values, p) for p in (0, 0.25, 0.5, 0.75, 1))))
        else:
            lines.append("%-42s %4d" % (label, 0))
    lines += ["", "Where the time goes (medians; created = window exists, visible = shown, ready = filled and answering):",
              "%-28s %10s %10s %10s %12s %12s" % ("program, folder", "created", "visible", "ready", "peak WS",
                                                 "peak private")]
    seen = []
    for x in samples:
        if x["kind"] == "startup" and (x["program"], x["folder"]) not in seen:
            seen.append((x["program"], x["folder"]))
    for who, folder in seen:
        m = {k: median(s.series("startup", k, program=who, folder=folder))
             for k in ("created_ms", "visible_ms", "ready_ms", "peak_ws_kb", "peak_private_kb")}
        lines.append("%-28s %10s %10s %10s %12s %12s" % ("%s, %s" % (who, folder), _ms(m["created_ms"]),
                                                         _ms(m["visible_ms"]), _ms(m["ready_ms"]),
                                                         _mb(m["peak_ws_kb"]), _mb(m["peak_private_kb"])))
    message, limit = s.first("message"), s.first("limit") or {}
    lines.append("Pelnor's closing message: %s" % (message["value"] if message else "(none)"))
    lines.append("Stop message with %s files: %s" % (run.get("limit"), limit.get("message") or "(none)"))
    return "\n".join(lines)


def load(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    samples = load(argv[1])
    print(table(samples))
    return 0 if all(f.met is not False for f in figures(samples)) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
