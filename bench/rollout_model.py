#!/usr/bin/env python3
"""What a release costs the server: a model of N installations that each check once a day.

Usage: rollout_model.py [--installations N] [--seed S]

Each installation runs `updater --check` (then `--quiet` when it is let in) once a day at a
local time drawn from a stated distribution, all in one time zone (the worst case for the
server): 70 % start their application in the morning, normal around 09:00 with a standard
deviation of 90 minutes; 30 % at any time of the day, uniformly. The release is published at
08:00 of day 0; the model runs four days.

Every check sends HEAD list and GET list. Without 304s the GET brings the whole list every
time; with 304s (validators of the saved list) it brings only headers while the list is the one
the installation saved. An installation let in fetches the release: one HEAD and one GET per
file. With ROLLOUTHOURS=72 an installation of share s is let in from PUBLISHED + 72 s hours on.

Prints, per case, the peak requests per second and the peak bytes per hour at the server, the
bytes of the four days, the bytes the checks alone cost a day, and when half and 99 % of the
installations run the release.
"""
import argparse
import math
import random

LIST_BYTES = 40 * 1024          # a list of 256 entries, signed: list and .minisig
HEADERS_BYTES = 300             # a HEAD's answer, or a 304
RELEASE_FILES = 20
RELEASE_BYTES = 60 * 1000 ** 2  # what one installation downloads
PUBLISHED = 8 * 3600            # 08:00 of day 0, in seconds since midnight of day 0
DAYS = 4


def daily_check_second(rng):
    """The second of the day at which an installation checks."""
    if rng.random() < 0.7:
        return int(rng.gauss(9 * 3600, 90 * 60)) % 86400
    return rng.randrange(86400)


def share_taking(hours, percent, elapsed_hours):
    """The share of installations a rollout lets in `elapsed_hours` after PUBLISHED: a share s
    is let in once s × hours <= elapsed and while s × 100 < percent."""
    let_in = 1.0
    if hours is not None:
        let_in = 1.0 if hours == 0 else min(1.0, max(0.0, elapsed_hours / hours))
    if percent is not None:
        let_in = min(let_in, percent / 100)
    return let_in


def simulate(n, rollout_hours, with_304, seed):
    rng = random.Random(seed)
    seconds = DAYS * 86400
    requests = [0] * seconds
    bytes_per_hour = [0] * (DAYS * 24)
    updated_at = []
    check_bytes = 0
    list_answer = HEADERS_BYTES if with_304 else LIST_BYTES
    for _ in range(n):
        second = daily_check_second(rng)
        share = rng.random()
        turn = PUBLISHED + (share * rollout_hours * 3600 if rollout_hours else 0)
        saved_new = False  # the installation saved the new list already
        for day in range(DAYS):
            t = day * 86400 + second
            requests[t] += 2
            # The first check after publishing brings the new list whole, 304s or not.
            fresh = t >= PUBLISHED and not saved_new
            answer = HEADERS_BYTES + (LIST_BYTES if fresh else list_answer)
            bytes_per_hour[t // 3600] += answer
            check_bytes += answer
            saved_new = saved_new or t >= PUBLISHED
        # The release: the first check at or after the turn, once per installation.
        first = next((d * 86400 + second for d in range(DAYS)
                      if d * 86400 + second >= max(turn, PUBLISHED)), None)
        if first is not None:
            requests[first] += 2 * RELEASE_FILES
            bytes_per_hour[first // 3600] += RELEASE_BYTES + RELEASE_FILES * 2 * HEADERS_BYTES
            updated_at.append(first)
    updated_at.sort()

    def reached(fraction):
        k = math.ceil(fraction * n) - 1
        return (updated_at[k] - PUBLISHED) / 3600 if k < len(updated_at) else None

    return {
        "peak_rps": max(requests),
        "peak_bytes_hour": max(bytes_per_hour),
        "total_bytes": sum(bytes_per_hour),
        "check_bytes_day": check_bytes / DAYS,
        "half": reached(0.5),
        "p99": reached(0.99),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installations", type=int, default=10 ** 6)
    parser.add_argument("--seed", type=int, default=42)
    args = parser.parse_args()
    print(f"N = {args.installations:,}, one check a day, release of {RELEASE_BYTES / 1e6:.0f} MB"
          f" in {RELEASE_FILES} files, list {LIST_BYTES // 1024} KiB, {DAYS} days\n")
    print("| rollout | 304s | peak requests/s | peak GB/hour | GB in 4 days | checks' GB/day "
          "| 50 % after | 99 % after |")
    print("|---|---|---|---|---|---|---|---|")
    for hours in (None, 72):
        for with_304 in (False, True):
            r = simulate(args.installations, hours, with_304, args.seed)
            fmt = lambda h: "-" if h is None else f"{h:.1f} h"
            print(f"| {'ROLLOUTHOURS=72' if hours else 'none'} | {'yes' if with_304 else 'no'} "
                  f"| {r['peak_rps']:,} | {r['peak_bytes_hour'] / 1e9:,.1f} "
                  f"| {r['total_bytes'] / 1e9:,.0f} | {r['check_bytes_day'] / 1e9:,.2f} "
                  f"| {fmt(r['half'])} | {fmt(r['p99'])} |")


if __name__ == "__main__":
    main()
