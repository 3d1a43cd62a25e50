#!/usr/bin/env python3
"""Serves a directory over HTTP on 127.0.0.1 for the end-to-end test and the demo.

Binds an ephemeral port, writes it to PORT_FILE, and appends one line per request
("METHOD PATH") to LOG_FILE. Stops by itself after LIFETIME seconds. While the file that
SERVE_CLOCK_FILE names holds a time in seconds, the answers' Date says that time.
"""
import functools
import os
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None
    clock_path = os.environ.get("SERVE_CLOCK_FILE")

    def date_time_string(self, timestamp=None):
        if timestamp is None and self.clock_path and os.path.exists(self.clock_path):
            with open(self.clock_path, encoding="utf-8") as clock:
                timestamp = float(clock.read())
        return super().date_time_string(timestamp)

    def log_request(self, code="-", size="-"):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path} {code}\n")


def main():
    root, port_file, log_file, lifetime = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    Handler.log_path = log_file
    handler = functools.partial(Handler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    with open(port_file + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    threading.Timer(lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
