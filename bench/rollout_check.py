#!/usr/bin/env python3
"""Checks the rollout model against the real program: 1,000 real `updater --check` runs, each a
new installation (no .updater-state, so each draws its own share), against a loopback server
whose list carries ROLLOUTHOURS=72 and a PUBLISHED 24 hours ago. The share of runs that answer
"update available" must be the share rollout_model.py predicts (1/3) within 3 points.

Usage: rollout_check.py UPDATER [RUNS]   (UPDATER: the built Linux program, e.g. build/updater)
"""
import concurrent.futures
import datetime
import http.server
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from rollout_model import share_taking  # noqa: E402

HOURS = 72
ELAPSED_HOURS = 24
WORKERS = 8


def serve(root):
    handler = lambda *a: http.server.SimpleHTTPRequestHandler(*a, directory=str(root))
    http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    program = pathlib.Path(sys.argv[1]).resolve()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        (tmp / "www").mkdir()
        published = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(
            hours=ELAPSED_HOURS)
        (tmp / "www" / "list.ini").write_text(
            "[INFO]\nVERSION=2.0\nPUBLISHED=" + published.strftime("%Y-%m-%dT%H:%M:%SZ") +
            f"\nROLLOUTHOURS={HOURS}\n[UPDATEFILE]\nFILE1=http://127.0.0.1:1/a.txt\n")
        server = serve(tmp / "www")
        address = f"http://127.0.0.1:{server.server_address[1]}/list.ini"
        dirs = []
        for w in range(WORKERS):
            d = tmp / f"app{w}"
            d.mkdir()
            shutil.copy(program, d / "updater")
            (d / "Config.ini").write_text(f"[UPDATE]\nLISTADDRESS={address}\n[INFO]\nVERSION=1.0\n")
            dirs.append(d)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

        def one_worker(w):
            taken = 0
            for _ in range(w, runs, WORKERS):
                (dirs[w] / ".updater-state").unlink(missing_ok=True)  # a new installation
                r = subprocess.run([str(dirs[w] / "updater"), "--check"], cwd=dirs[w], env=env,
                                   capture_output=True, text=True, timeout=60)
                if r.returncode not in (0, 2):
                    raise SystemExit(f"--check exited {r.returncode}: {r.stderr}")
                taken += r.returncode == 2
            return taken

        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            taken = sum(pool.map(one_worker, range(WORKERS)))
        server.shutdown()
    predicted = share_taking(HOURS, None, ELAPSED_HOURS)
    measured = taken / runs
    ok = abs(measured - predicted) <= 0.03
    print(f"{runs} real --check runs, ROLLOUTHOURS={HOURS}, published {ELAPSED_HOURS} h ago: "
          f"{measured:.1%} took the release, the model predicts {predicted:.1%}: "
          f"{'within' if ok else 'NOT within'} 3 points")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
