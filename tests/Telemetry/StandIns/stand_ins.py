#!/usr/bin/env python3
"""Runs a command beside two stand-ins on 127.0.0.1 and stops them after it.

  stand_ins.py RECORD_DIR COMMAND [ARGS...]

- an HTTP recorder: answers every request with 204 and writes its request
  line and headers to RECORD_DIR/http-N.txt; the same behind TLS with the
  certificate below;
- an SMTP sink that offers STARTTLS with a certificate made for this run
  (for "localhost"); it writes the envelope and the DATA of every mail to
  RECORD_DIR/mail-N.txt, and "tls" or "plain" for how the mail came.

The command sees VELUNARS_TEST_HTTP_PORT, VELUNARS_TEST_HTTPS_PORT,
VELUNARS_TEST_SMTP_PORT, VELUNARS_TEST_RECORDS (the record folder as a
Windows path) and
VELUNARS_TEST_CERT (the certificate, PEM, as a Windows path).
"""
import os
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading

record_dir = os.path.abspath(sys.argv[1])
command = sys.argv[2:]
os.makedirs(record_dir, exist_ok=True)
counter_lock = threading.Lock()
counter = [0]


def next_path(kind):
    with counter_lock:
        counter[0] += 1
        return os.path.join(record_dir, "%s-%d.txt" % (kind, counter[0]))


def write_record(kind, data):
    # Written under another name first, so readers never see half a record.
    path = next_path(kind)
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.rename(path + ".part", path)


class HttpRecorder(socketserver.StreamRequestHandler):
    def handle(self):
        while True:
            head = b""
            while True:
                line = self.rfile.readline(65536)
                if not line:
                    return
                head += line
                if line in (b"\r\n", b"\n"):
                    break
            length = 0
            for line in head.split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":", 1)[1].strip() or 0)
            body = self.rfile.read(length) if length else b""
            write_record("http", head + body)
            self.wfile.write(b"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            self.wfile.flush()
            return


class HttpsRecorder(HttpRecorder):
    """The HTTP recorder behind TLS with the run's certificate."""

    def setup(self):
        self.request = server_context.wrap_socket(self.request, server_side=True)
        super().setup()


class SmtpSink(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text.encode() + b"\r\n")
        self.wfile.flush()

    def handle(self):
        tls = False
        envelope = []
        self.send("220 localhost stand-in")
        while True:
            line = self.rfile.readline(65536)
            if not line:
                return
            verb = line.strip().split(b" ")[0].upper()
            if verb in (b"EHLO", b"HELO"):
                self.wfile.write(b"250-localhost\r\n" + (b"" if tls else b"250-STARTTLS\r\n") + b"250 8BITMIME\r\n")
                self.wfile.flush()
            elif verb == b"STARTTLS" and not tls:
                self.send("220 go ahead")
                self.request = server_context.wrap_socket(self.request, server_side=True)
                self.rfile = self.request.makefile("rb")
                self.wfile = self.request.makefile("wb")
                tls = True
                envelope = []
            elif verb in (b"MAIL", b"RCPT"):
                envelope.append(line)
                self.send("250 ok")
            elif verb == b"DATA":
                self.send("354 end with .")
                data = b""
                while True:
                    part = self.rfile.readline(1 << 20)
                    if not part or part == b".\r\n":
                        break
                    data += part
                write_record("mail", (b"tls" if tls else b"plain") + b"\r\n" + b"".join(envelope) + b"\r\n" + data)
                self.send("250 queued")
            elif verb == b"QUIT":
                self.send("221 bye")
                return
            else:
                self.send("250 ok")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that refuses the certificate ends the handshake: some tests want exactly that.
        if not isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
            super().handle_error(request, client_address)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


work = tempfile.mkdtemp(prefix="stand-ins-")
cert = os.path.join(work, "localhost.pem")
key = os.path.join(work, "localhost.key")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                "-addext", "subjectAltName=DNS:localhost", "-addext", "basicConstraints=critical,CA:TRUE",
                "-keyout", key, "-out", cert], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
server_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
server_context.load_cert_chain(cert, key)

http = Server(("127.0.0.1", 0), HttpRecorder)
https = Server(("127.0.0.1", 0), HttpsRecorder)
smtp = Server(("127.0.0.1", 0), SmtpSink)
for server in (http, https, smtp):
    threading.Thread(target=server.serve_forever, daemon=True).start()

env = dict(os.environ)
for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
    env.pop(name, None)
env["VELUNARS_TEST_HTTP_PORT"] = str(http.server_address[1])
env["VELUNARS_TEST_HTTPS_PORT"] = str(https.server_address[1])
env["VELUNARS_TEST_SMTP_PORT"] = str(smtp.server_address[1])
env["VELUNARS_TEST_RECORDS"] = windows_path(record_dir)
env["VELUNARS_TEST_CERT"] = windows_path(cert)
try:
    result = subprocess.run(command, env=env).returncode
finally:
    http.shutdown()
    https.shutdown()
    smtp.shutdown()
    for path in (cert, key):
        os.remove(path)
    os.rmdir(work)
sys.exit(result)
