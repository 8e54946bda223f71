#!/usr/bin/env python3
"""Puts the browser build together from the compiled game and the package.

  assemble.py site OBJ PACKAGE OUT [--store-url URL]
      OUT/: index.html (the build stamped in), shell.js, kestrum.js, kestrum.wasm, kestrum.pkg,
      manifest.webmanifest, sw.js (its cache named by the build's version), icons, and beside
      every file a .gz and a .br that a server can send as they are.
  assemble.py ad OBJ PACKAGE OUT_FILE [--store-url URL]
      One self-contained HTML file: the page, its script, the game's code and its package inlined
      (gzip, base64), no outside request; for ad networks' playable-ad slots.
"""
import argparse
import base64
import gzip
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
APP_WEB = os.path.join(HERE, "..", "..", "app", "web")
DEFAULT_STORE_URL = "https://example.com/kestrum"
COMPRESSED = (".html", ".js", ".wasm", ".pkg", ".webmanifest", ".json", ".png")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def png(size, rgb_back, rgb_fore):
    """A square icon: the game's colours, a blade-like diagonal band on a plain ground."""
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            d = abs((x - y) - size * 0.05) / size
            inside = d < 0.09 and size * 0.18 < x < size * 0.86
            row += bytes(rgb_fore if inside else rgb_back)
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def stamp(html, build):
    marker = '<script id="kestrum-build" type="application/json">{}</script>'
    if marker not in html:
        sys.exit("assemble: index.html has no build marker")
    return html.replace(marker, '<script id="kestrum-build" type="application/json">' +
                        json.dumps(build, separators=(",", ":")) + "</script>")


def brotli(path):
    if shutil.which("brotli") is None:
        sys.exit("assemble: no brotli on PATH (apt-get install brotli)")
    subprocess.run(["brotli", "-f", "-q", "11", "-o", path + ".br", path], check=True)


def site(args):
    out = args.out
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    wasm = read(os.path.join(args.obj, "kestrum.wasm"))
    js = read(os.path.join(args.obj, "kestrum.js"))
    pkg = read(args.package)
    shell = read(os.path.join(APP_WEB, "shell.js"))
    html = read(os.path.join(APP_WEB, "index.html")).decode()
    version = hashlib.sha256(wasm + js + pkg + shell + html.encode()).hexdigest()[:12]
    build = {"version": version, "sizes": {"kestrum.wasm": len(wasm), "kestrum.pkg": len(pkg)},
             "storeUrl": args.store_url}
    # The page's script inside the page: one round trip less before both downloads start.
    page = stamp(html, build).replace('<script src="shell.js"></script>', "<script>\n" + shell.decode() + "\n</script>")
    # Both downloads start as the head arrives, before the rest of the page is parsed; the page's
    # fetch() of each takes over the preloaded response (same URL, mode and credentials).
    preload = "".join(f'<link rel="preload" href="{name}" as="fetch" crossorigin>\n'
                      for name in ("kestrum.wasm", "kestrum.pkg"))
    page = page.replace('<link rel="manifest"', preload + '<link rel="manifest"', 1)
    files = {
        "index.html": page.encode(),
        "kestrum.js": js,
        "kestrum.wasm": wasm,
        "kestrum.pkg": pkg,
        "icon-192.png": png(192, (16, 20, 24), (242, 179, 61)),
        "icon-512.png": png(512, (16, 20, 24), (242, 179, 61)),
    }
    manifest = {
        "name": "Kestrum", "short_name": "Kestrum", "start_url": "./index.html", "scope": "./",
        "display": "fullscreen", "orientation": "portrait", "background_color": "#101418",
        "theme_color": "#101418",
        "icons": [{"src": "icon-192.png", "sizes": "192x192", "type": "image/png", "purpose": "any"},
                  {"src": "icon-512.png", "sizes": "512x512", "type": "image/png", "purpose": "any maskable"}],
    }
    files["manifest.webmanifest"] = (json.dumps(manifest, indent=2) + "\n").encode()
    sw = read(os.path.join(APP_WEB, "sw.js")).decode()
    cached = ["./", "index.html", "kestrum.js", "kestrum.wasm", "kestrum.pkg", "manifest.webmanifest",
              "icon-192.png", "icon-512.png"]
    sw = sw.replace('"@VERSION@"', json.dumps(version)).replace('["@FILES@"]', json.dumps(cached))
    files["sw.js"] = sw.encode()
    for name, data in files.items():
        path = os.path.join(out, name)
        write(path, data)
        if name.endswith(COMPRESSED):
            write(path + ".gz", gzip.compress(data, 9, mtime=0))
            brotli(path)


def ad(args):
    wasm = read(os.path.join(args.obj, "kestrum.wasm"))
    js = read(os.path.join(args.obj, "kestrum.js")).decode()
    pkg = read(args.package)
    shell = read(os.path.join(APP_WEB, "shell.js")).decode()
    html = read(os.path.join(APP_WEB, "index.html")).decode()
    build = {"version": hashlib.sha256(wasm + pkg).hexdigest()[:12], "ad": True, "compressed": True,
             "storeUrl": args.store_url, "sizes": {"kestrum.wasm": len(wasm), "kestrum.pkg": len(pkg)},
             "inline": {"kestrum.wasm": "kestrum-wasm", "kestrum.pkg": "kestrum-pkg"}}
    html = stamp(html, build)
    # No manifest, no outside file: everything is in the page.
    html = html.replace('<link rel="manifest" href="manifest.webmanifest">\n', "")
    blobs = "".join(
        f'<script id="{tag}" type="application/octet-stream">{base64.b64encode(gzip.compress(data, 9, mtime=0)).decode()}</script>\n'
        for tag, data in (("kestrum-wasm", wasm), ("kestrum-pkg", pkg)))
    # "</script" inside an inlined script would end it early.
    for name, text in (("shell.js", shell), ("kestrum.js", js)):
        if "</script" in text.lower():
            sys.exit(f"assemble: {name} holds '</script', which cannot be inlined")
    html = html.replace('<script src="shell.js"></script>', blobs + "<script>\n" + shell + "\n</script>")
    html = html.replace('<script async src="kestrum.js"></script>', "<script>\n" + js + "\n</script>")
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    write(args.out, html.encode())
    print(f"web-ad: {args.out}: {len(html.encode())} bytes ({len(html.encode()) / 1048576:.2f} MiB)")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["site", "ad"])
    p.add_argument("obj")
    p.add_argument("package")
    p.add_argument("out")
    p.add_argument("--store-url", default=os.environ.get("KESTRUM_STORE_URL") or DEFAULT_STORE_URL)
    args = p.parse_args()
    (site if args.mode == "site" else ad)(args)


if __name__ == "__main__":
    main()
