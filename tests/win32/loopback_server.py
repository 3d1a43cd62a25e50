#!/usr/bin/env python3
"""The loopback HTTP server for the Windows tests under Wine.

start: loopback_server.py start PORT_FILE PID_FILE SITE_DIR [TLS_PORT_FILE CERT KEY] --
listens on 127.0.0.1 only, writes its port (and that of the same server behind TLS), goes
into the background and ends itself after 600 s at the latest. Files under SITE_DIR are
served at /site/PATH (from byte N on for "Range: bytes=N-"), at /slow/PATH a kilobyte
every 50 ms, and at /private/PATH only with the user and password of /auth. As a proxy, it
carries requests for any host, and for GUARDED_HOST only with PROXY_USER's credentials.
stop:  loopback_server.py stop PID_FILE
"""
import base64
import http.server
import os
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

LIFETIME = 600  # seconds: no server outlives a forgotten test run for long
SILENCE = 20    # seconds a silent or stalling answer waits; every test waits less
SITE = None     # the directory /site/, /slow/ and /signed/ serve
SIGNER = os.environ.get("LOOPBACK_SIGNER_KEY")  # minisign's key for /signed/NAME.minisig
# Basic credentials: the server's for /auth and /private/, the proxy's for GUARDED_HOST.
SERVER_USER, SERVER_PASSWORD = "alice", "s3cret p@ss:w%rd"
PROXY_USER, PROXY_PASSWORD = "bob", "pr0xy pw"
GUARDED_HOST = "guarded.example.invalid"


def basic(user, password):
    return "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()


def payload(size):
    return bytes(i % 251 for i in range(size))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.route(head=True)

    def do_GET(self):
        self.route(head=False)

    def answer(self, status, body=b"", headers=(), head=False):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def site_file(self, relative):
        """The bytes of a file under SITE, or None; never a name outside it."""
        if SITE is None:
            return None
        root = os.path.realpath(SITE)
        name = os.path.realpath(os.path.join(root, urllib.parse.unquote(relative)))
        if not name.startswith(root + os.sep) or not os.path.isfile(name):
            return None
        with open(name, "rb") as f:
            return f.read()

    def ranged(self, body, head):
        """The whole body, or from byte N on for "Range: bytes=N-" (416 past its end)."""
        wanted = self.headers.get("Range", "")
        if not wanted.startswith("bytes=") or not wanted.endswith("-"):
            return self.answer(200, body, head=head)
        start = int(wanted[len("bytes="):-1])
        if start >= len(body):
            return self.answer(416, b"", [("Content-Range", "bytes */%d" % len(body))], head=head)
        rest = body[start:]
        return self.answer(206, rest, [("Content-Range", "bytes %d-%d/%d" % (
            start, len(body) - 1, len(body)))], head=head)

    def slowly(self, body, head):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if head:
            return
        for start in range(0, len(body), 1024):
            self.wfile.write(body[start:start + 1024])
            self.wfile.flush()
            time.sleep(0.05)

    def signature(self, relative):
        """minisign's signature of a file under SITE, made now with the signer key, or None."""
        body = self.site_file(relative)
        if body is None or not SIGNER:
            return None
        with tempfile.TemporaryDirectory() as work:
            signed = os.path.join(work, "signed")
            with open(signed, "wb") as f:
                f.write(body)
            subprocess.run(["minisign", "-S", "-s", SIGNER, "-m", signed, "-t", "test release"],
                           check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           timeout=10)
            with open(signed + ".minisig", "rb") as f:
                return f.read()

    def challenge(self, status, header, head):
        """401 or 407 with a challenge for the basic scheme; its body is never the file."""
        return self.answer(status, b"credentials needed", [(header, 'Basic realm="loopback"')],
                           head=head)

    def route(self, head):
        if self.path.startswith("http://"):  # asked for through this server as a proxy
            host = urllib.parse.urlsplit(self.path).hostname
            wanted = basic(PROXY_USER, PROXY_PASSWORD)
            if host == GUARDED_HOST and self.headers.get("Proxy-Authorization") != wanted:
                return self.challenge(407, "Proxy-Authenticate", head)
            if urllib.parse.urlsplit(self.path).path == "/auth":
                if self.headers.get("Authorization") != basic(SERVER_USER, SERVER_PASSWORD):
                    return self.challenge(401, "WWW-Authenticate", head)
            return self.answer(200, b"proxied " + self.path.encode(), head=head)
        if self.path == "/auth" or self.path.startswith("/private/"):
            if self.headers.get("Authorization") != basic(SERVER_USER, SERVER_PASSWORD):
                return self.challenge(401, "WWW-Authenticate", head)
            if self.path == "/auth":
                return self.answer(200, b"authorized", head=head)
            body = self.site_file(self.path[len("/private/"):].partition("?")[0])
            if body is None:
                return self.answer(404, b"not here", head=head)
            return self.answer(200, body, head=head)
        if self.path.startswith("/signed/"):
            relative = self.path[len("/signed/"):].partition("?")[0]
            if relative.endswith(".minisig"):
                body = self.signature(relative[:-len(".minisig")])
            else:
                body = self.site_file(relative)
            if body is None:
                return self.answer(404, b"not here", head=head)
            return self.answer(200, body, head=head)
        for prefix in ("/site/", "/slow/"):
            if self.path.startswith(prefix):
                body = self.site_file(self.path[len(prefix):].partition("?")[0])
                if body is None:
                    return self.answer(404, b"not here", head=head)
                if prefix == "/slow/":
                    return self.slowly(body, head)
                return self.ranged(body, head)
        path, _, query = self.path.partition("?")
        if path == "/file":
            return self.answer(200, payload(int(query or "1000")), head=head)
        if path == "/redirect":
            return self.answer(302, b"", [("Location", "/file?10")], head=head)
        if path == "/missing":
            return self.answer(404, b"not here", head=head)
        if path == "/set-cookie":
            return self.answer(200, b"set", [("Set-Cookie", "session=%s; Path=/" % query)], head=head)
        if path == "/echo-target":
            return self.answer(200, self.path.encode(), head=head)
        if path == "/echo-cookie":
            return self.answer(200, (self.headers.get("Cookie") or "").encode(), head=head)
        if path == "/silent":
            time.sleep(SILENCE)
            self.close_connection = True
            return None
        if path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(payload(1000))
            self.wfile.flush()
            time.sleep(SILENCE)
            self.close_connection = True
            return None
        return self.answer(404, b"unknown path", head=head)


def listen():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    return server


def write_port(port_file, server):
    with open(port_file + ".new", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".new", port_file)


def start(port_file, pid_file, site, tls=None):
    global SITE
    SITE = site
    server = listen()
    secure = None
    if tls:
        secure = listen()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[1], tls[2])
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for name in (port_file, pid_file) + ((tls[0],) if tls else ()):
        if os.path.exists(name):
            os.remove(name)
    if os.fork() > 0:
        deadline = time.time() + 10
        while time.time() < deadline and not os.path.exists(port_file):
            time.sleep(0.05)
        sys.exit(0 if os.path.exists(port_file) else 1)
    os.setsid()
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    with open(pid_file, "w") as f:
        f.write(str(os.getpid()))
    if secure:
        threading.Thread(target=secure.serve_forever, daemon=True).start()
        write_port(tls[0], secure)
    write_port(port_file, server)
    threading.Timer(LIFETIME, lambda: os._exit(0)).start()
    server.serve_forever()


def stop(pid_file):
    try:
        with open(pid_file) as f:
            os.kill(int(f.read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass


if __name__ == "__main__":
    if sys.argv[1] == "start":
        start(sys.argv[2], sys.argv[3], sys.argv[4],
              tuple(sys.argv[5:8]) if len(sys.argv) >= 8 else None)
    else:
        stop(sys.argv[2])
