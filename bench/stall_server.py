#!/usr/bin/env python3
"""A loopback HTTP server that misbehaves in one phase of an update run, chosen by the
first part of the path (the list is /MODE/list.ini, naming /MODE/f.bin):

    stall       f.bin sends its headers and a first block, then nothing
    trickle     f.bin comes at 3 KB/s (300 bytes every 100 ms)
    silenthead  the HEAD of the list is never answered
    silentsize  the HEAD of f.bin (the size query) is never answered

Nothing waits longer than STALL_S seconds, or beyond the client going away.

    stall_server.py PORT_FILE LIFETIME_S

Writes the port it got to PORT_FILE and ends by itself after LIFETIME_S seconds.
"""
import http.server
import os
import select
import sys
import threading
import time

STALL_S = 20
FIRST_BLOCK = 4096
ANNOUNCED = 1 << 20
TRICKLE_BYTES = 300
TRICKLE_INTERVAL_S = 0.1
MODES = ("stall", "trickle", "silenthead", "silentsize")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 30  # a silent client cannot hold a handler for longer

    def log_message(self, *args):
        pass

    def route(self):
        """(mode, name) of the request's path, or (None, None)."""
        parts = self.path.strip("/").split("/")
        if len(parts) == 2 and parts[0] in MODES and parts[1] in ("list.ini", "f.bin"):
            return parts[0], parts[1]
        return None, None

    def list_body(self, mode):
        port = self.server.server_address[1]
        return ("[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=http://127.0.0.1:%d/%s/f.bin\n"
                "VERSION1=2.0\n" % (port, mode)).encode()

    def head(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def client_gone(self, seconds):
        """Waits up to `seconds`; true when the client closed (or sent more) meanwhile."""
        readable, _, _ = select.select([self.connection], [], [], seconds)
        return bool(readable)

    def silent(self):
        self.client_gone(STALL_S)
        self.close_connection = True

    def do_HEAD(self):
        mode, name = self.route()
        if mode is None:
            self.send_error(404)
        elif (mode, name) in (("silenthead", "list.ini"), ("silentsize", "f.bin")):
            self.silent()
        else:
            self.head(len(self.list_body(mode)) if name == "list.ini" else ANNOUNCED)

    def do_GET(self):
        mode, name = self.route()
        if mode is None:
            self.send_error(404)
        elif name == "list.ini":
            body = self.list_body(mode)
            self.head(len(body))
            self.wfile.write(body)
        elif mode == "trickle":
            self.head(ANNOUNCED)
            deadline = time.monotonic() + STALL_S
            try:
                while time.monotonic() < deadline and not self.client_gone(TRICKLE_INTERVAL_S):
                    self.wfile.write(b"t" * TRICKLE_BYTES)
                    self.wfile.flush()
            except OSError:
                pass  # the client went away between two pieces
            self.close_connection = True
        else:
            self.head(ANNOUNCED)
            self.wfile.write(b"s" * FIRST_BLOCK)
            self.wfile.flush()
            self.silent()


def main():
    port_file, lifetime = sys.argv[1], float(sys.argv[2])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    # Renamed into place so a reader never sees a half-written port.
    os.rename(port_file + ".tmp", port_file)
    threading.Timer(lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
