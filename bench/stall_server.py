#!/usr/bin/env python3
"""A loopback HTTP server whose one file stalls: it sends the headers and a first block,
then nothing until the client goes away (at most STALL_S seconds).

    stall_server.py PORT_FILE LIFETIME_S

Serves /list.ini (a newer update list naming /stall.bin) and /stall.bin; writes the port it
got to PORT_FILE and ends by itself after LIFETIME_S seconds.
"""
import http.server
import os
import select
import sys
import threading

STALL_S = 20
FIRST_BLOCK = 4096
ANNOUNCED = 1 << 20


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 30  # a silent client cannot hold a handler for longer

    def log_message(self, *args):
        pass

    def list_body(self):
        port = self.server.server_address[1]
        return ("[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=http://127.0.0.1:%d/stall.bin\n"
                "VERSION1=2.0\n" % port).encode()

    def head(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def do_HEAD(self):
        if self.path == "/list.ini":
            self.head(len(self.list_body()))
        elif self.path == "/stall.bin":
            self.head(ANNOUNCED)
        else:
            self.send_error(404)

    def do_GET(self):
        if self.path == "/list.ini":
            body = self.list_body()
            self.head(len(body))
            self.wfile.write(body)
        elif self.path == "/stall.bin":
            self.head(ANNOUNCED)
            self.wfile.write(b"s" * FIRST_BLOCK)
            self.wfile.flush()
            # Readable means the client closed (or sent more): stop stalling then.
            select.select([self.connection], [], [], STALL_S)
            self.close_connection = True
        else:
            self.send_error(404)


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
