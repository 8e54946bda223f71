#!/usr/bin/env python3
"""Serves the browser build: python3 tools/web/serve.py FOLDER [--host H] [--port N] [--https CERT_DIR].

Files are sent as `make web` precompressed them: FILE.br to browsers that take brotli, FILE.gz to
those that take gzip, FILE itself otherwise, with Content-Encoding, Vary and the plain file's type.
Loopback only unless told otherwise (--host 0.0.0.0 reaches a phone on the same network). With
--https, TLS with a self-signed certificate that openssl makes in CERT_DIR on first use (a service
worker, and so the offline start and the home-screen install, needs a secure context on a phone).

Cross-origin isolated (COOP and COEP headers), so the page's clock ticks in microseconds rather than
the coarse steps browsers give other pages, and the game's own frame figures are worth reading.
"""
import argparse
import functools
import http.server
import os
import socket
import ssl
import subprocess
import sys
import urllib.parse

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
         ".pkg": "application/octet-stream", ".webmanifest": "application/manifest+json", ".png": "image/png",
         ".json": "application/json"}


def accepts(header, coding):
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() == coding:
            q = params.strip()
            return not (q.startswith("q=") and float(q[2:] or 0) == 0)
    return False


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, *args, folder, **kwargs):
        self.folder = folder
        super().__init__(*args, **kwargs)

    def do_HEAD(self):
        self.send(body=False)

    def do_GET(self):
        self.send(body=True)

    def send(self, body):
        path = urllib.parse.urlparse(self.path).path
        name = "index.html" if path in ("", "/") else path.lstrip("/")
        # One level of plain names: nothing outside the folder, no compressed copy asked for by name.
        if "/" in name or name.startswith(".") or name.endswith((".gz", ".br")):
            return self.error(404)
        plain = os.path.join(self.folder, name)
        if not os.path.isfile(plain):
            return self.error(404)
        encoding, file = None, plain
        ask = self.headers.get("Accept-Encoding")
        if accepts(ask, "br") and os.path.isfile(plain + ".br"):
            encoding, file = "br", plain + ".br"
        elif accepts(ask, "gzip") and os.path.isfile(plain + ".gz"):
            encoding, file = "gzip", plain + ".gz"
        with open(file, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(name)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(len(data)))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.end_headers()
        if body:
            self.wfile.write(data)

    def error(self, code):
        self.send_response(code)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, fmt, *args):
        sys.stderr.write("web-serve: " + (fmt % args) + "\n")


def certificate(folder, host):
    """A self-signed certificate for this machine's names, made once by openssl."""
    os.makedirs(folder, exist_ok=True)
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    if not (os.path.isfile(cert) and os.path.isfile(key)):
        names = {"DNS:localhost", "IP:127.0.0.1", "DNS:" + socket.gethostname()}
        if host not in ("0.0.0.0", "127.0.0.1", "::", ""):
            names.add(("IP:" if host.replace(".", "").isdigit() else "DNS:") + host)
        try:
            for addr in socket.gethostbyname_ex(socket.gethostname())[2]:
                names.add("IP:" + addr)
        except OSError:
            pass
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "365",
                        "-subj", "/CN=Kestrum local server", "-addext", "subjectAltName=" + ",".join(sorted(names)),
                        "-keyout", key, "-out", cert], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        print(f"web-serve: made a self-signed certificate {cert} for {', '.join(sorted(names))}", flush=True)
    return cert, key


def main():
    p = argparse.ArgumentParser()
    p.add_argument("folder", nargs="?", default="build/web")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=8080)
    p.add_argument("--https", metavar="CERT_DIR")
    args = p.parse_args()
    if not 0 <= args.port <= 65535:
        sys.exit(f"web-serve: port {args.port} is not a port number")
    handler = functools.partial(Handler, folder=os.path.abspath(args.folder))
    server = http.server.ThreadingHTTPServer((args.host, args.port), handler)
    scheme = "http"
    if args.https:
        cert, key = certificate(args.https, args.host)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    port = server.server_address[1]
    shown = "127.0.0.1" if args.host in ("0.0.0.0", "") else args.host
    print(f"serving {args.folder} on {scheme}://{shown}:{port}/ (Ctrl-C stops)", flush=True)
    if args.host in ("0.0.0.0", "::"):
        print("web-serve: reachable from other machines on this network at this machine's address", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
