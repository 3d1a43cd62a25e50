#!/usr/bin/env python3
"""Turns bench/run's raw figures into a table of medians and one "bench:" line per case.

    summarize.py RESULTS_TXT WORK_EVENT_JSON

RESULTS_TXT holds "CASE KEY VALUE" lines; the JSON is Google Benchmark's output.
Exits 3 when a goal is missed.
"""
import collections
import json
import os
import statistics
import sys

MIB = 1024.0
# A patched run's phases, as bench/log_phases.py splits them.
PHASES = ("list", "digest", "sizes", "download", "decode", "flush", "cleanup")
PATCH_RUNS = {"patch": "patched", "noted": "noted patched"}


def load(path):
    values = collections.defaultdict(list)
    with open(path) as f:
        for line in f:
            case, key, value = line.split()
            values[(case, key)].append(float(value))
    return values


def work_events(path):
    """Median ns per event of each benchmark, by name."""
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        # With one repetition there is no median aggregate, only the run itself.
        if b.get("aggregate_name", "median") == "median":
            name = b["run_name"].split("/")[0]
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            out[name] = b["real_time"] * scale
    return out


class Report:
    def __init__(self, values):
        self.values = values
        self.rows = []
        self.lines = []
        self.missed = []

    def med(self, case, key):
        return statistics.median(self.values[(case, key)])

    def most(self, case, key):
        return max(self.values[(case, key)])

    def goal(self, name, ok):
        if not ok:
            self.missed.append(name)
        return "yes" if ok else "MISSED"

    def compare(self, case, label, limit):
        up, ref = self.med(case, "updater_seconds"), self.med(case, "curl_fsync_s")
        plain = self.med(case, "curl_s")
        ratio = up / ref
        met = self.goal(case, ratio <= limit)
        self.rows.append((label, "%.3f s" % up, "curl+fsync %.3f s (curl %.3f s)" % (ref, plain),
                          "%.2f" % ratio, "<= %.2f" % limit, met))
        parts = ["updater_s=%.4f" % up, "curl_s=%.4f" % plain, "curl_fsync_s=%.4f" % ref,
                 "ratio_vs_curl_without_fsync=%.2f" % (up / plain)]
        for key in ("check_s", "sizes_s", "download_s", "finish_s", "events"):
            parts.append("%s=%g" % (key, round(self.med(case, "updater_" + key), 4)))
        if (case, "hidden_seconds") in self.values:
            parts.append("hidden_s=%.4f" % self.med(case, "hidden_seconds"))
        self.lines.append("bench: %s ratio=%.2f %s goal<=%.2f met=%s"
                          % (case, ratio, " ".join(parts), limit, met))

    def hashed(self, limit):
        """A 1 GiB run with SIZEn/SHA256n against a plain one made in turn with it."""
        hashed = self.med("large_file_hashed", "updater_seconds")
        plain = self.med("large_file_paired", "updater_seconds")
        ratio = hashed / plain
        met = self.goal("large_file_hashed", ratio <= limit)
        self.rows.append(("large_file_hashed: 1 x 1 GiB, SIZE1/SHA2561", "%.3f s" % hashed,
                          "plain list %.3f s" % plain, "%.2f" % ratio, "<= %.2f" % limit, met))
        self.lines.append("bench: large_file_hashed ratio=%.3f hashed_s=%.4f plain_s=%.4f "
                          "hashed_download_s=%.4f plain_download_s=%.4f goal<=%.2f met=%s"
                          % (ratio, hashed, plain, self.med("large_file_hashed", "updater_download_s"),
                             self.med("large_file_paired", "updater_download_s"), limit, met))

    def extra_s(self, case):
        return self.med(case, "updater_seconds") - self.med(case, "curl_fsync_s")

    def report(self, case, label):
        """A case against curl+fsync with no goal of its own: a scaling point."""
        up, ref = self.med(case, "updater_seconds"), self.med(case, "curl_fsync_s")
        self.rows.append((label, "%.3f s" % up, "curl+fsync %.3f s (curl %.3f s)"
                          % (ref, self.med(case, "curl_s")), "%.2f" % (up / ref), "report", "-"))
        self.lines.append("bench: %s ratio=%.2f updater_s=%.4f curl_fsync_s=%.4f extra_s=%.4f"
                          % (case, up / ref, up, ref, up - ref))

    def floor(self, limit):
        """large_file against the longer of writing 1 GiB with fsync and receiving it."""
        up = self.med("large_file", "updater_seconds")
        dd, net = self.med("floor", "dd_s"), self.med("floor", "curl_null_s")
        ratio = up / max(dd, net)
        met = self.goal("floor", ratio <= limit)
        self.rows.append(("large_file against the machine's floor", "%.3f s" % up,
                          "dd+fsync %.3f s, curl to /dev/null %.3f s" % (dd, net),
                          "%.2f" % ratio, "<= %.2f" % limit, met))
        self.lines.append("bench: floor ratio=%.3f updater_s=%.4f dd_fsync_s=%.4f "
                          "curl_null_s=%.4f goal<=%.2f met=%s" % (ratio, up, dd, net, limit, met))

    def scaling(self):
        """What each file and each GiB costs beyond curl+fsync."""
        per_file = (self.extra_s("many_small") - self.extra_s("many_small_64")) / (256 - 64)
        per_gib = (self.extra_s("large_file") - self.extra_s("mid_file")) / (1 - 1 / 16.0)
        self.rows.append(("scaling beyond curl+fsync", "%.2f ms per file, %.3f s per GiB"
                          % (per_file * 1e3, per_gib), "64 vs 256 files, 64 MiB vs 1 GiB",
                          "-", "report", "-"))
        self.lines.append("bench: scaling ratio=1 ms_per_file=%.3f s_per_gib=%.4f"
                          % (per_file * 1e3, per_gib))

    def delta(self, time_limit, bytes_limit):
        """The release with 3 files changed against the whole release."""
        full_s, delta_s = self.med("release", "updater_seconds"), self.med("release_delta", "updater_seconds")
        full_b = self.med("release", "updater_served_bytes")
        delta_b = self.med("release_delta", "updater_served_bytes")
        less_time, fewer_bytes = full_s / delta_s, full_b / delta_b
        met = self.goal("release_delta", less_time >= time_limit and fewer_bytes >= bytes_limit)
        self.rows.append(("release_delta: 3 of 251 files changed", "%.3f s, %.0f bytes served"
                          % (delta_s, delta_b), "whole release %.3f s, %.0f bytes" % (full_s, full_b),
                          "%.1fx less time, %.0fx fewer bytes" % (less_time, fewer_bytes),
                          ">= %dx, >= %dx" % (time_limit, bytes_limit), met))
        self.lines.append("bench: release_delta ratio=%.4f delta_s=%.4f full_s=%.4f "
                          "less_time=%.1f delta_bytes=%d full_bytes=%d fewer_bytes=%.0f "
                          "check_s=%.4f sizes_s=%.4f download_s=%.4f finish_s=%.4f "
                          "goal_time>=%d goal_bytes>=%d met=%s"
                          % (delta_s / full_s, delta_s, full_s, less_time, delta_b, full_b,
                             fewer_bytes, self.med("release_delta", "updater_check_s"),
                             self.med("release_delta", "updater_sizes_s"),
                             self.med("release_delta", "updater_download_s"),
                             self.med("release_delta", "updater_finish_s"),
                             time_limit, bytes_limit, met))

    def resume(self, limit):
        """A run that continues a 1 GiB download cut 900 MiB in, against a whole hashed run."""
        resumed = self.med("resume", "updater_seconds")
        whole = self.med("large_file_hashed", "updater_seconds")
        ratio = resumed / whole
        met = self.goal("resume", ratio <= limit)
        self.rows.append(("resume: 1 GiB cut 900 MiB in", "%.3f s, %.0f MiB served"
                          % (resumed, self.med("resume", "updater_served_bytes") / MIB / MIB),
                          "whole hashed run %.3f s" % whole, "%.2f" % ratio, "<= %.2f" % limit, met))
        self.lines.append("bench: resume ratio=%.3f resumed_s=%.4f whole_s=%.4f cut_bytes=%d "
                          "served_bytes=%d sizes_s=%.4f download_s=%.4f finish_s=%.4f goal<=%.2f met=%s"
                          % (ratio, resumed, whole, self.med("resume", "cut_bytes"),
                             self.med("resume", "updater_served_bytes"),
                             self.med("resume", "updater_sizes_s"),
                             self.med("resume", "updater_download_s"),
                             self.med("resume", "updater_finish_s"), limit, met))

    def max_rate(self, target_s, tolerance):
        """A 4 MiB file capped at MAXRATE=200: the cap, not the machine, sets the time."""
        took = self.med("max_rate", "updater_seconds")
        met = self.goal("max_rate", abs(took - target_s) <= target_s * tolerance)
        self.rows.append(("max_rate: 4 MiB at MAXRATE=200", "%.3f s" % took, "-",
                          "%.2f" % (took / target_s),
                          "%.0f s +- %d %%" % (target_s, tolerance * 100), met))
        self.lines.append("bench: max_rate ratio=%.3f seconds=%.3f goal_s=%.0f tolerance=%.2f "
                          "met=%s" % (took / target_s, took, target_s, tolerance, met))

    def memory(self):
        big = self.med("large_file", "updater_maxrss_kib") / MIB
        mid = self.med("mid_file", "updater_maxrss_kib") / MIB
        diff = big - mid
        met = self.goal("memory", abs(diff) <= 5.0)
        self.rows.append(("memory: peak RSS", "1 GiB run %.1f MiB, 64 MiB run %.1f MiB" % (big, mid),
                          "-", "%+.1f MiB" % diff, "within 5 MiB", met))
        self.lines.append("bench: memory ratio=%.3f rss_1gib_mib=%.1f rss_64mib_mib=%.1f "
                          "diff_mib=%+.1f goal_mib=5 met=%s" % (big / mid, big, mid, diff, met))

    def patches(self, kind, label, bytes_limit, goals):
        """A changed file moved as a patch against moving it whole; `goals` says whether the
        time and memory goals hold for this program or are only reported."""
        case = "release_patch_" + kind
        med = lambda key: self.med(case, key)
        file_b, patch_b = med("file_bytes"), med("patch_bytes")
        whole_b, patched_b = med("fast_whole_served_bytes"), med("fast_patch_served_bytes")
        fast_w, fast_p = med("fast_whole_seconds"), med("fast_patch_seconds")
        capped_w, capped_p = med("capped_whole_seconds"), med("capped_patch_seconds")
        zstd_s = med("zstd_s")
        rss_w = med("fast_whole_maxrss_kib") / MIB
        rss_p = med("fast_patch_maxrss_kib") / MIB
        # From the log of each patched run: the decode, hashed as written, to NAME.bak flushed
        # and swapped in; and the run over an installation whose note gives the digest.
        decoded, noted = med("fast_patch_log_decoded_s"), med("fast_noted_seconds")
        capped_n = med("capped_noted_seconds")
        checks = [
            ("bytes", "%.0f bytes served" % patched_b, "whole file %.0f bytes" % whole_b,
             "%.4f" % (patched_b / whole_b), "<= %.2f" % bytes_limit,
             patched_b / whole_b <= bytes_limit),
            ("run on loopback", "%.3f s" % fast_p, "whole file %.3f s" % fast_w,
             "%.2f" % (fast_p / fast_w), "report", None),
            ("run at MAXRATE=10000", "%.3f s" % capped_p, "whole file %.3f s" % capped_w,
             "%.3f" % (capped_p / capped_w), "<= 0.15", capped_p / capped_w <= 0.15),
            ("patched run against zstd -d", "%.3f s" % fast_p,
             "zstd -d --patch-from + fsync %.3f s" % zstd_s, "%.2f" % (fast_p / zstd_s),
             "report", None),
            ("decode against zstd -d", "%.3f s" % decoded,
             "zstd -d --patch-from + fsync %.3f s" % zstd_s, "%.2f" % (decoded / zstd_s),
             "<= 1.20", decoded / zstd_s <= 1.20),
            ("run on loopback, installed file noted", "%.3f s" % noted,
             "whole file %.3f s" % fast_w, "%.2f" % (noted / fast_w), "report", None),
            ("run at MAXRATE=10000, installed file noted", "%.3f s" % capped_n,
             "whole file %.3f s" % capped_w, "%.3f" % (capped_n / capped_w), "report", None),
            ("peak RSS", "%.1f MiB" % rss_p, "whole file %.1f MiB" % rss_w,
             "%+.1f MiB" % (rss_p - rss_w), "<= +16 MiB", rss_p - rss_w <= 16.0),
        ]
        self.rows.append(("%s: patch of the file" % label, "%.0f bytes" % patch_b,
                          "file %.0f bytes" % file_b, "%.4f" % (patch_b / file_b), "report", "-"))
        for run in ("patch", "noted"):
            phases = ", ".join("%s %.3f" % (phase, med("fast_%s_log_%s_s" % (run, phase)))
                               for phase in PHASES)
            self.rows.append(("%s: phases of the %s run, s" % (label, PATCH_RUNS[run]), phases,
                              "-", "-", "report", "-"))
        parts = []
        for i, (what, mine, ref, ratio, goal, ok) in enumerate(checks):
            counted = ok is not None and (i == 0 or goals)
            met = self.goal("%s %s" % (case, what), ok) if counted else "-"
            shown = goal if counted or ok is None else "report (%s)" % goal
            self.rows.append(("%s: %s" % (label, what), mine, ref, ratio, shown, met))
            parts.append("%s=%s" % (what.replace(" ", "_").replace("=", ""), ratio))
        self.lines.append("bench: %s file_bytes=%d patch_bytes=%d publish_s=%.2f whole_bytes=%d "
                          "patch_served_bytes=%d fast_whole_s=%.4f fast_patch_s=%.4f "
                          "capped_whole_s=%.4f capped_patch_s=%.4f zstd_s=%.4f rss_whole_mib=%.1f "
                          "rss_patch_mib=%.1f decoded_s=%.4f noted_s=%.4f digest_s=%.4f %s"
                          % (case, file_b, patch_b, med("publish_s"), whole_b, patched_b, fast_w,
                             fast_p, capped_w, capped_p, zstd_s, rss_w, rss_p, decoded, noted,
                             med("fast_patch_log_digest_s"), " ".join(parts)))

    def cancel(self, case, label, limit_ms):
        med, worst = self.med(case, "latency_ms"), self.most(case, "latency_ms")
        met = self.goal(case, worst <= limit_ms)
        self.rows.append((label, "%.1f ms (max %.1f ms)" % (med, worst), "-",
                          "-", "<= %d ms" % limit_ms, met))
        self.lines.append("bench: %s ratio=%.3f latency_ms=%.1f max_ms=%.1f goal_ms=%d met=%s"
                          % (case, worst / limit_ms, med, worst, limit_ms, met))

    def latency(self, case, label, p99_ms, max_ms):
        """How late a 5 ms timer fired: the worst run's p99 and the worst firing of all runs."""
        p99, worst = self.most(case, "p99_ms"), self.most(case, "max_ms")
        met = self.goal(case, p99 <= p99_ms and worst <= max_ms)
        samples = sum(self.values[(case, "samples")])
        self.rows.append((label, "p99 %.1f ms, max %.1f ms" % (p99, worst),
                          "%d firings" % samples, "-",
                          "p99 <= %d ms, max <= %d ms" % (p99_ms, max_ms), met))
        self.lines.append("bench: %s ratio=%.3f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f samples=%d "
                          "goal_p99_ms=%d goal_max_ms=%d met=%s"
                          % (case, max(p99 / p99_ms, worst / max_ms),
                             self.med(case, "p50_ms"), p99, worst, samples, p99_ms, max_ms, met))

    def work(self, events):
        ns = events["BM_WorkEvent"]
        stalled = events.get("BM_WorkEventStalled", float("nan"))
        self.rows.append(("work event (window up)", "%.1f us/event, %.0f events/s" % (ns / 1e3, 1e9 / ns),
                          "stalled: %.1f us/event" % (stalled / 1e3), "-", "report", "-"))
        self.lines.append("bench: work_event ratio=1 ns_per_event=%.0f events_per_s=%.0f "
                          "stalled_ns_per_event=%.0f" % (ns, 1e9 / ns, stalled))

    def breakdown(self, case):
        keys = ("check_s", "sizes_s", "download_s", "finish_s")
        parts = ["%s %.3f s" % (k[:-2], self.med(case, "updater_" + k)) for k in keys]
        return "%s, updater phases (medians): %s" % (case, ", ".join(parts))

    def extra(self, case):
        """What the updater spends beyond curl+fsync, by cause."""
        up, ref = self.med(case, "updater_seconds"), self.med(case, "curl_fsync_s")
        paint = up - self.med(case, "hidden_seconds")
        heads = self.med(case, "updater_sizes_s")
        finish = self.med(case, "updater_finish_s")
        rest = (up - ref) - paint - heads - finish
        return ("%s, beyond curl+fsync: %.3f s = painting the window %.3f s (vs. a hidden "
                "window) + HEAD per file %.3f s + swaps and clean-up %.3f s + other %.3f s"
                % (case, up - ref, paint, heads, finish, rest))

    def print(self, ran):
        head = ("case", "updater", "reference", "ratio", "goal", "met")
        widths = [max(len(r[i]) for r in self.rows + [head]) for i in range(len(head))]
        line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
        print(line(head))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))
        print()
        for case in ("large_file", "many_small", "many_small_64", "release"):
            if case in ran:
                print(self.breakdown(case))
        for case in ("many_small", "many_small_64"):
            if case in ran:
                print(self.extra(case))
        print()
        for l in self.lines:
            print(l)


def main():
    values = load(sys.argv[1])
    ran = {case for case, _ in values}
    report = Report(values)
    # BENCH_CASES may have chosen a few cases; report those that ran.
    if "large_file" in ran:
        report.compare("large_file", "large_file: 1 x 1 GiB", 0.55)
    if {"large_file", "floor"} <= ran:
        report.floor(1.30)
    if "large_file_hashed" in ran:
        report.hashed(1.10)
    if {"large_file_hashed", "resume"} <= ran:
        report.resume(0.20)
    if "many_small" in ran:
        report.compare("many_small", "many_small: 256 x 4 KiB", 0.80)
    if "release" in ran:
        report.compare("release", "release: 251 files, 220 MiB", 0.80)
    if {"release", "release_delta"} <= ran:
        report.delta(20, 50)
    if "mid_file" in ran:
        report.report("mid_file", "mid_file: 1 x 64 MiB")
    if "many_small_64" in ran:
        report.compare("many_small_64", "many_small_64: 64 x 4 KiB", 0.80)
    if {"large_file", "mid_file", "many_small", "many_small_64"} <= ran:
        report.scaling()
    if {"large_file", "mid_file"} <= ran:
        report.memory()
    if "max_rate" in ran:
        report.max_rate(20.0, 0.15)
    if "release_patch_prog" in ran:
        report.patches("prog", "release_patch, 120 MiB program", 0.05, True)
    if "release_patch_updater" in ran:
        report.patches("updater", "release_patch, rebuilt updater", 0.25, False)
    if len(sys.argv) > 2 and os.path.exists(sys.argv[2]):
        report.work(work_events(sys.argv[2]))
    for case, label in (("latency_fast", "event latency, fast transfer"),
                        ("latency_trickle", "event latency, 3 KB/s trickle"),
                        ("latency_stalled", "event latency, stalled body"),
                        ("latency_silent_head", "event latency, HEAD never answered"),
                        ("latency_decode", "event latency, patch decoded"),
                        ("latency_decoded", "event latency, decode to the run's end")):
        if case in ran:
            report.latency(case, label, 20, 50)
    for case, label in (("cancel_fast", "cancel latency, fast transfer"),
                        ("cancel_trickle", "cancel latency, 3 KB/s trickle"),
                        ("cancel_stalled", "cancel latency, stalled body"),
                        ("cancel_silent_head", "cancel latency, HEAD never answered"),
                        ("cancel_silent_size", "cancel latency, size query never answered"),
                        ("cancel_decode", "cancel latency, patch decoded"),
                        ("close_decode", "close (关闭) latency, patch decoded")):
        if case in ran:
            report.cancel(case, label, 100)
    report.print(ran)
    if report.missed:
        print("bench: goals missed: " + ", ".join(report.missed))
        sys.exit(3)


if __name__ == "__main__":
    main()
