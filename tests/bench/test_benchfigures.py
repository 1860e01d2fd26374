"""The benchmark's figures from its samples: quantiles, paired ratios, the
cost per entry, targets and the functional rows.

Run alone: python3 -m unittest -v test_benchfigures (in tests/bench)."""

import contextlib
import io
import json
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts" / "lib"))
import benchfigures as bf  # noqa: E402

RUN = {"kind": "run", "small": 10, "mid": 1000, "large": 32767, "limit": 32768, "components": 200,
       "startup_cpus": "14", "every_cpu": "0-14"}


def startup(folder, program, rnd, ready, **extra):
    return dict({"kind": "startup", "folder": folder, "program": program, "round": rnd, "ready_ms": ready}, **extra)


def good_run():
    """A run in which every figure is there and every target is met."""
    samples = [RUN]
    for r, (p, b, c) in enumerate([(100, 95, 98), (110, 100, 105), (120, 100, 111)], 1):
        samples += [startup("list10", "pelnor", r, p), startup("list10", "b1", r, b), startup("list10", "b1ctl", r, c)]
    for folder, pelnor, b1full in (("list1000", 140, 138), ("list32767", 700, 720), ("reverse32767", 690, 700)):
        samples += [startup(folder, "pelnor", 1, pelnor, peak_ws_kb=30000), startup(folder, "b1full", 1, b1full)]
    samples.append(startup("list32767", "b1", 1, 600, peak_ws_kb=20000))
    for who, ms in (("pelnor", 7000), ("b2all", 7500), ("b2cap", 7400), ("b2pool", 6000), ("b21", 40000)):
        samples.append({"kind": "register", "program": who, "round": 1, "run_ms": ms, "server_cpu_ms": ms / 2})
    for r, (p, b) in enumerate([(5000, 4800), (5200, 4900)], 1):
        samples += [{"kind": "silent", "program": "pelnor", "round": r, "run_ms": p, "exit_code": 0},
                    {"kind": "silent", "program": "b2silent", "round": r, "run_ms": b}]
    samples += [
        {"kind": "message", "value": "All selected OCX Components were Registered successfuly. That's it ... closing!"},
        {"kind": "limit", "status": 0, "ended": "yes",
         "message": "The folder holds 32,768 OCX Components, more than the 32,767 that one list can hold."},
        {"kind": "order", "folder": "list10", "expected": "list", "got": "list"},
        {"kind": "order", "folder": "reverse32767", "expected": "reverse", "got": "reverse"},
        {"kind": "session_cpus", "value": "14"},
        {"kind": "desktop", "first": 4711, "last": 4711},
    ]
    return samples


def by_key(samples):
    return {f.key: f for f in bf.figures(samples)}


class QuantileTest(unittest.TestCase):
    def test_quantiles_interpolate_between_neighbours(self):
        cases = [
            ([5], 0.5, 5), ([1, 2], 0.5, 1.5), ([3, 1, 2], 0.5, 2), ([1, 2, 3, 4], 0.25, 1.75),
            ([1, 2, 3, 4], 0.75, 3.25), ([4, 1, 3, 2], 0, 1), ([4, 1, 3, 2], 1, 4), ([], 0.5, None),
        ]
        for values, p, expected in cases:
            with self.subTest(values=values, p=p):
                self.assertEqual(bf.quantile(values, p), expected)


class PairedRatioTest(unittest.TestCase):
    def test_only_rounds_in_which_both_ran_are_paired(self):
        samples = [startup("list10", "pelnor", 1, 120), startup("list10", "b1", 1, 100),
                   startup("list10", "pelnor", 2, 300),  # b1 failed in round 2
                   startup("list10", "b1", 3, 100), startup("list10", "pelnor", 3, 110),
                   startup("list1000", "b1", 2, 50)]  # another folder
        self.assertEqual(bf.paired_ratios(samples, "list10", "pelnor", "b1"), [1.2, 1.1])

    def test_the_paired_median_is_not_the_ratio_of_medians(self):
        # Rounds drift: a ratio of the two medians would say 1.0.
        samples = [RUN]
        for r, (p, b) in enumerate([(100, 90), (200, 190), (300, 310)], 1):
            samples += [startup("list10", "pelnor", r, p), startup("list10", "b1ctl", r, b),
                        startup("list10", "b1", r, b)]
        f = by_key(samples)["startup_small_b1ctl"]
        self.assertAlmostEqual(f.value, 200 / 190)
        self.assertIn("200 ms / 190 ms", f.detail)


class TargetTest(unittest.TestCase):
    def test_a_good_run_meets_every_target(self):
        figures = bf.figures(good_run())
        self.assertEqual([f.key for f in figures if f.met is False], [])
        self.assertTrue(all(f.value is not None for f in figures), figures)

    def test_the_ten_file_target_is_against_b1ctl_and_b1_has_none(self):
        f = by_key(good_run())
        self.assertEqual((f["startup_small_b1ctl"].target, f["startup_small_b1"].target), ("<= 1.10", None))
        self.assertIsNone(f["startup_small_b1"].met)

    def test_each_target_at_its_bound_and_just_over(self):
        cases = [  # (figure, samples' change, met)
            ("startup_small_b1ctl", {"b1ctl": 100 / 1.10}, True),
            ("startup_small_b1ctl", {"b1ctl": 100 / 1.11}, False),
            ("startup_large", {"b1full": 700 / 1.05}, True),
            ("startup_large", {"b1full": 700 / 1.06}, False),
        ]
        # The silent run: Pelnor's median 5100 ms against B2's.
        for b2, met in ((5100 / 1.10, True), (5100 / 1.11, False)):
            with self.subTest(key="silent", b2=b2):
                samples = good_run()
                for s in samples:
                    if s["kind"] == "silent" and s["program"] == "b2silent":
                        s["run_ms"] = b2
                self.assertEqual(by_key(samples)["silent"].met, met)
        for key, change, met in cases:
            with self.subTest(key=key, change=change):
                samples = good_run()
                for s in samples:
                    folder = "list10" if key == "startup_small_b1ctl" else "list32767"
                    if s["kind"] == "startup" and s["folder"] == folder:
                        if s["program"] == "pelnor":
                            s["ready_ms"] = 100 if folder == "list10" else 700
                        elif s["program"] in change:
                            s["ready_ms"] = change[s["program"]]
                self.assertEqual(by_key(samples)[key].met, met)

    def test_cost_per_entry_between_the_middle_and_the_large_folder(self):
        f = by_key(good_run())["per_entry"]
        # (700 - 140) / 31767 against (720 - 138) / 31767.
        self.assertAlmostEqual(f.value, 560 / 582)
        self.assertIn("17.63 / 18.32 us", f.detail)

    def test_memory_is_against_b1_plus_sixteen_mb(self):
        f = by_key(good_run())["memory"]
        self.assertAlmostEqual(f.value, 30000 / (20000 + 16384))
        self.assertTrue(f.met)

    def test_a_missing_figure_misses_its_target(self):
        samples = [s for s in good_run() if not (s["kind"] == "register" and s["program"] == "b2all")]
        f = by_key(samples)["register"]
        self.assertEqual((f.value, f.met), (None, False))


class FunctionalTest(unittest.TestCase):
    def test_each_functional_row_fails_on_its_fault(self):
        def replace(kind, **fields):
            def change(samples):
                for s in samples:
                    if s["kind"] == kind:
                        s.update(fields)
                return samples
            return change

        def drop(kind):
            return lambda samples: [s for s in samples if s["kind"] != kind]

        cases = [
            ("registered", replace("message", value="2 of 200 selected OCX Components could not be registered:")),
            ("registered", drop("message")),
            ("limit", replace("limit", ended="no")),
            ("limit", replace("limit", status=1)),
            ("limit", replace("limit", message="The folder holds too many OCX Components.")),
            ("orders", replace("order", got="mixed")),
            ("orders", drop("order")),
            ("session_cpus", replace("session_cpus", value="0-14")),
            ("desktop", replace("desktop", last=4712)),
            ("desktop", drop("desktop")),
            ("silent_exit", replace("silent", exit_code=1603)),
            ("silent_exit", drop("silent")),
        ]
        for key, fault in cases:
            with self.subTest(key=key, fault=fault):
                self.assertTrue(by_key(good_run())[key].met)
                self.assertFalse(by_key(fault(good_run()))[key].met)

    def test_digit_groups_in_the_stop_message_may_have_any_separator(self):
        for message in ("32768 ... 32767", "32,768 ... 32,767", "32.768 ... 32.767", "32 768 ... 32 767"):
            with self.subTest(message=message):
                samples = good_run()
                next(s for s in samples if s["kind"] == "limit")["message"] = message
                self.assertTrue(by_key(samples)["limit"].met)


class TableTest(unittest.TestCase):
    def test_the_table_has_a_row_per_figure_and_the_verdicts(self):
        samples = good_run()
        samples.append({"kind": "order", "folder": "limit", "expected": "list", "got": "mixed"})
        text = bf.table(samples)
        for f in bf.figures(samples):
            self.assertIn(f.label, text)
        self.assertRegex(text, r"folders listed in the order made for +0\.000 .* NOT met")
        self.assertRegex(text, r"start-up, 10 files vs B1 \(paired median\) +1\.\d{3} .* \(no target\)")
        self.assertIn("pelnor / b1ctl, list10 (pairs)", text)


    def test_the_exit_status_says_whether_every_target_was_met(self):
        missed = good_run()
        next(s for s in missed if s["kind"] == "desktop")["last"] = 1
        for samples, status in ((good_run(), 0), (missed, 1)):
            with self.subTest(status=status), tempfile.NamedTemporaryFile("w", suffix=".jsonl") as f:
                f.write("".join(json.dumps(s) + "\n" for s in samples))
                f.flush()
                with contextlib.redirect_stdout(io.StringIO()) as out:
                    self.assertEqual(bf.main(["benchfigures.py", f.name]), status)
                self.assertIn("one desktop through every run", out.getvalue())


if __name__ == "__main__":
    unittest.main()
