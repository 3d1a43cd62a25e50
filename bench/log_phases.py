#!/usr/bin/env python3
"""Splits one patched run into its phases from the times of its LOGFILE lines.

    log_phases.py LOGFILE NAME

Prints one line of key=value figures in seconds, for bench/patch_case.sh (each key begins
with log_, apart from the driver's own figures):
  log_list_s      run started -> the versions compared (HEAD and GET of the list)
  log_digest_s    -> the patch chosen: the installed file's digest (read, or from its note)
  log_sizes_s     -> the file's size query answered
  log_download_s  -> the patch's GET ended
  log_decode_s    -> NAME.bak decoded, hashed as written and drained to the file
  log_flush_s     -> NAME.bak flushed and swapped in (one rename)
  log_decoded_s   decode + flush: the decode against zstd -d --patch-from + fsync
  log_cleanup_s   -> the run's end (the previous copy removed)
The log's clock counts milliseconds, so each figure is good to a millisecond or two.
"""
import datetime
import sys


def stamped(path):
    """(seconds, text) for each line of the log."""
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            when = datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
            out.append((when.timestamp(), line[24:].rstrip("\n")))
    return out


def first(lines, test, after, what):
    """The time of the first line from index `after` on that passes `test`, and its index."""
    for i in range(after, len(lines)):
        if test(lines[i][1]):
            return lines[i][0], i
    sys.exit("log_phases.py: no line for %s" % what)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    lines, name = stamped(sys.argv[1]), sys.argv[2]
    marks = [
        ("start", lambda t: t.startswith("run started")),
        ("list", lambda t: t.startswith("versions: ")),
        ("digest", lambda t: t.startswith("patch for %s: " % name)),
        ("sizes", lambda t: t.startswith("HEAD ") and " size " in t),
        ("download", lambda t: t.startswith("GET ") and t.endswith(", whole")),
        ("decode", lambda t: t.startswith("%s: patch, " % name)),
        ("flush", lambda t: t == "replaced " + name),
        ("cleanup", lambda t: t.startswith("run ended: ")),
    ]
    at, times = 0, []
    for what, test in marks:
        when, at = first(lines, test, at, what)
        times.append(when)
    figures = {"log_%s_s" % what: times[i] - times[i - 1] for i, (what, _) in enumerate(marks) if i}
    figures["log_decoded_s"] = figures["log_decode_s"] + figures["log_flush_s"]
    print(" ".join("%s=%.3f" % kv for kv in figures.items()))


if __name__ == "__main__":
    main()
