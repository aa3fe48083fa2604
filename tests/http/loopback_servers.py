#!/usr/bin/env python3
"""Loopback servers for the HTTP client and notification tests, started around one command.

    loopback_servers.py COMMAND ARGS...

Starts, on 127.0.0.1 and ports the system picks:
  VANTORELL_HTTP_PORT          a plain HTTP server with the paths below
  VANTORELL_TLS_PORT           the same paths over TLS, with a self-signed certificate for
                               127.0.0.1 made now by openssl (VANTORELL_TLS_CERT: its DER file,
                               as a Windows path on Wine's Z: drive)
  VANTORELL_TLS_OBSERVER_PORT  a raw TCP server that records whether a client began with a TLS
                               handshake record or with plain text, and closes
  VANTORELL_CLOSED_PORT        a bound port where nothing listens (connections are refused)
then runs the command with those variables set and exits with its exit code.

Paths (GET or POST):
  /formmail.php        checks the form post byte for byte against the expected request (built
                       from the same fields as the test's) and answers 200 "accepted ..." in
                       UTF-8, or 400 with what differed
  /no-blank            a status line without a blank
  /closed              closes the connection without an answer
  /chunked/upper, /chunked/lower
                       a chunked body with chunk sizes in that case
  /no-length           a body without length or chunking, ended by closing the connection
  /reset               a body without length ended by a connection reset
  /chain/N             N > 0: 302 (odd N) or 301 (even N) to /chain/N-1; N = 0: 200 "end"
  /relative/a/b        302 to "c" (no '/'), /relative/a/c: 301 to "/chain/0"
  /no-location         302 without a location
  /always-500/KEY      500 every time
  /500-once/KEY        500 the first time for KEY, then 200 "second time"
  /silent              reads the request and never answers (holds the connection 120 s)
  /notify/...          answers 200 "noted"
  /log                 the request lines seen so far (method, path), one per line, TLS marked
  /count/PREFIX        how many requests had a path starting with PREFIX
  /observed            what the TLS observer saw: one line per connection, "tls" or "plain:..."
  /record              answers 200 "recorded" and keeps the whole request, bytes as they came,
                       in the file VANTORELL_RECORDED_REQUEST (a Windows path on Wine's Z: drive)
"""

import os
import shutil
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

# The crash report's fields, as the Win32 test sends them.
FORM_FIELDS = [
    ("from", "user@example.com"),
    ("subject", "Crash report"),
    ("body", "line 1\r\nline 2 \xe9\r\n"),
    ("headers", "X-Mailer: Vantorell Setup"),
]

lock = threading.Lock()
log = []
observed = []
recorded_request = ""  # the file that /record writes, set by main
counters = {}


def expected_form(host):
    body = b""
    for name, value in FORM_FIELDS:
        body += (b"--AaB03x\r\nContent-Disposition: form-data; name=\"" + name.encode("latin-1") +
                 b"\"\r\n\r\n" + value.encode("latin-1") + b"\r\n")
    body += b"--AaB03x--\r\n"
    return (b"POST /formmail.php HTTP/1.1\r\nHost: " + host.encode() + b"\r\n" +
            b"Content-Type: multipart/form-data; boundary=AaB03x\r\n" +
            b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body + b"\r\n")


class Handler(socketserver.BaseRequestHandler):
    secure = False

    def read_request(self):
        """The request's bytes: the head, and as much body as Content-Length says, plus the
        client's closing CR-LF when it comes within a moment."""
        data = b""
        self.request.settimeout(10)
        while b"\r\n\r\n" not in data:
            piece = self.request.recv(4096)
            if not piece:
                return data
            data += piece
        head, _, rest = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip() or b"0")
        want = length + 2 if head.startswith(b"POST") and not self.secure else length
        self.request.settimeout(0.5 if want > length else 10)
        try:
            while len(rest) < want:
                piece = self.request.recv(4096)
                if not piece:
                    break
                rest += piece
        except socket.timeout:
            pass
        return head + b"\r\n\r\n" + rest

    def send(self, data):
        self.request.sendall(data)

    def answer(self, status, body=b"", headers=b"", length=True):
        # Every connection serves one request: the answer says so, as HTTP/1.1 asks.
        head = b"HTTP/1.1 " + status.encode() + b"\r\nConnection: close\r\n" + headers
        if length:
            head += b"Content-Length: " + str(len(body)).encode() + b"\r\n"
        self.send(head + b"\r\n" + body)

    def handle(self):
        try:
            self.serve()
        except (OSError, ssl.SSLError):
            pass

    def serve(self):
        request = self.read_request()
        if not request:
            return
        line = request.split(b"\r\n", 1)[0].decode("latin-1")
        parts = line.split(" ")
        path = parts[1] if len(parts) > 1 else ""
        with lock:
            log.append(("tls " if self.secure else "") + " ".join(parts[:2]))
        if path == "/formmail.php":
            host_line = [l for l in request.split(b"\r\n") if l.startswith(b"Host: ")]
            host = host_line[0][6:].decode() if host_line else ""
            expected = expected_form(host)
            if self.secure:
                # The internet API writes its own headers; the form itself must be exact.
                ok = (request.startswith(b"POST /formmail.php HTTP/1.1\r\n") and
                      request.endswith(expected[expected.index(b"\r\n\r\n") + 4:-2]) and
                      b"\r\ncontent-type: multipart/form-data; boundary=aab03x\r\n" in
                      request.lower())
            else:
                ok = request == expected
            if ok:
                self.answer("200 OK", "accepted \u00fc \u03a9".encode("utf-8"),
                            b"Content-Type: text/plain; charset=UTF-8\r\n")
            else:
                self.answer("400 Bad Request",
                            b"expected " + repr(expected).encode() + b"\nreceived " +
                            repr(request).encode())
        elif path == "/no-blank":
            self.send(b"HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
        elif path == "/closed":
            return
        elif path.startswith("/chunked/"):
            chunks = [b"First chunk of the body, ", b"x" * 300, b" and the end."]
            out = b""
            for chunk in chunks:
                size = "%x" % len(chunk)
                out += (size.upper() if path.endswith("upper") else size.lower()).encode()
                out += b"\r\n" + chunk + b"\r\n"
            out += b"0\r\n\r\n"
            self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + out)
        elif path == "/no-length":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n")
            for i in range(3):
                self.send(b"piece %d\r\n" % i)
                time.sleep(0.05)
        elif path == "/reset":
            self.send(b"HTTP/1.1 200 OK\r\n\r\nbefore the reset")
            time.sleep(0.2)
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        elif path.startswith("/chain/"):
            n = int(path[len("/chain/"):])
            if n == 0:
                self.answer("200 OK", b"end")
            else:
                status = "302 Found" if n % 2 else "301 Moved Permanently"
                self.answer(status, b"", b"Location: /chain/%d\r\n" % (n - 1))
        elif path == "/relative/a/b":
            self.answer("302 Found", b"", b"Location: c\r\n")
        elif path == "/relative/a/c":
            self.answer("301 Moved Permanently", b"", b"Location: /chain/0\r\n")
        elif path == "/no-location":
            self.answer("302 Found", b"moved somewhere")
        elif path.startswith("/always-500/"):
            self.answer("500 Internal Server Error", b"failed")
        elif path.startswith("/500-once/"):
            with lock:
                seen = counters.get(path, 0)
                counters[path] = seen + 1
            if seen == 0:
                self.answer("500 Internal Server Error", b"failed")
            else:
                self.answer("200 OK", b"second time")
        elif path == "/silent":
            time.sleep(120)
        elif path.startswith("/notify/"):
            self.answer("200 OK", b"noted")
        elif path == "/log":
            with lock:
                text = "".join(l + "\n" for l in log if not l.endswith((" /log", " /observed"))
                               and " /count/" not in l)
            self.answer("200 OK", text.encode("latin-1"))
        elif path.startswith("/count/"):
            prefix = path[len("/count"):]
            with lock:
                n = sum(1 for l in log if l.split(" ")[-1].startswith(prefix))
            self.answer("200 OK", str(n).encode())
        elif path == "/record":
            with open(recorded_request, "wb") as f:
                f.write(request)
            self.answer("200 OK", b"recorded")
        elif path == "/observed":
            with lock:
                text = "".join(o + "\n" for o in observed)
            self.answer("200 OK", text.encode("latin-1"))
        else:
            self.answer("404 Not Found", b"no such path")


class TlsHandler(Handler):
    secure = True
    context = None

    def setup(self):
        self.request = self.context.wrap_socket(self.request, server_side=True)


class ObserverHandler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(10)
        try:
            first = self.request.recv(5)
        except OSError:
            first = b""
        if len(first) >= 3 and first[0] == 0x16 and first[1] == 0x03:
            seen = "tls"
        else:
            seen = "plain:" + first.decode("latin-1", "replace")
        with lock:
            observed.append(seen)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def start(handler):
    server = Server(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    global recorded_request
    work = tempfile.mkdtemp(prefix="vt-http-")
    recorded_request = os.path.join(work, "recorded-request.bin")
    try:
        key, pem, der = (os.path.join(work, n) for n in ("key.pem", "cert.pem", "cert.der"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                        "-out", pem, "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1"],
                       check=True, capture_output=True)
        subprocess.run(["openssl", "x509", "-in", pem, "-outform", "DER", "-out", der],
                       check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(pem, key)
        TlsHandler.context = context

        plain = start(Handler)
        tls = start(TlsHandler)
        observer = start(ObserverHandler)
        closed = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        closed.bind(("127.0.0.1", 0))  # bound, never listening: connections are refused

        env = dict(os.environ)
        env.pop("http_proxy", None)
        env.pop("https_proxy", None)
        env["VANTORELL_HTTP_PORT"] = str(plain.server_address[1])
        env["VANTORELL_TLS_PORT"] = str(tls.server_address[1])
        env["VANTORELL_TLS_OBSERVER_PORT"] = str(observer.server_address[1])
        env["VANTORELL_CLOSED_PORT"] = str(closed.getsockname()[1])
        env["VANTORELL_TLS_CERT"] = "Z:" + der.replace("/", "\\")
        env["VANTORELL_RECORDED_REQUEST"] = "Z:" + recorded_request.replace("/", "\\")
        status = subprocess.run(sys.argv[1:], env=env).returncode
        if status != 0:
            with lock:
                print("loopback servers: requests seen:\n  " + "\n  ".join(log))
                print("loopback servers: TLS observer saw: " + ", ".join(observed))
        return status
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
