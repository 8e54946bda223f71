#!/usr/bin/env python3
"""tools/web/serve.py and tools/web/assemble.py on a made-up build: python3 web_tools_test.py SOURCE_DIR."""
import base64
import gzip
import http.client
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "..")
TOOLS = os.path.join(SOURCE, "tools", "web")


def load(name):
    spec = importlib.util.spec_from_file_location(name, os.path.join(TOOLS, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


serve = load("serve")


class Serve(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        for name, data in (("kestrum.wasm", b"plain"), ("kestrum.wasm.br", b"brotli"), ("kestrum.wasm.gz", b"gzip"),
                           ("index.html", b"<html>"), ("secret.txt", b"no")):
            with open(os.path.join(cls.dir, name), "wb") as f:
                f.write(data)
        import functools
        handler = functools.partial(serve.Handler, folder=cls.dir)
        cls.server = serve.http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.port = cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.dir)

    def get(self, path, encoding=None, method="GET"):
        c = http.client.HTTPConnection("127.0.0.1", self.port)
        c.request(method, path, headers={"Accept-Encoding": encoding} if encoding else {})
        r = c.getresponse()
        body = r.read()
        c.close()
        return r, body

    def test_precompressed_copy_by_what_the_browser_takes(self):
        for accept, body, coding in (("gzip, deflate, br", b"brotli", "br"), ("gzip", b"gzip", "gzip"),
                                     ("br;q=0, gzip", b"gzip", "gzip"), (None, b"plain", None),
                                     ("identity", b"plain", None)):
            r, got = self.get("/kestrum.wasm", accept)
            self.assertEqual((r.status, got, r.getheader("Content-Encoding")), (200, body, coding), accept)
            self.assertEqual(r.getheader("Content-Type"), "application/wasm")
            self.assertEqual(r.getheader("Vary"), "Accept-Encoding")
            self.assertEqual(int(r.getheader("Content-Length")), len(body))

    def test_the_page_and_head(self):
        r, body = self.get("/")
        self.assertEqual((r.status, body), (200, b"<html>"))
        self.assertTrue(r.getheader("Content-Type").startswith("text/html"))
        r, body = self.get("/index.html", method="HEAD")
        self.assertEqual((r.status, body, r.getheader("Content-Length")), (200, b"", "6"))

    def test_nothing_outside_the_folder_nor_a_copy_by_name(self):
        for path in ("/../Makefile", "/%2e%2e/Makefile", "/sub/index.html", "/kestrum.wasm.br", "/.hidden",
                     "/missing.js"):
            r, _ = self.get(path)
            self.assertEqual(r.status, 404, path)


class Assemble(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.obj = os.path.join(self.dir, "obj")
        os.makedirs(self.obj)
        for name, data in (("kestrum.wasm", b"\0asm" + bytes(5000)), ("kestrum.js", b"var Module;")):
            with open(os.path.join(self.obj, name), "wb") as f:
                f.write(data)
        self.pkg = os.path.join(self.dir, "kestrum.pkg")
        with open(self.pkg, "wb") as f:
            f.write(b"PK" + bytes(3000))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_tool(self, *args):
        subprocess.run([sys.executable, os.path.join(TOOLS, "assemble.py"), *args], check=True,
                       stdout=subprocess.DEVNULL)

    def test_site_is_stamped_and_every_file_has_its_copies(self):
        if shutil.which("brotli") is None:
            self.skipTest("no brotli")
        out = os.path.join(self.dir, "site")
        self.run_tool("site", self.obj, self.pkg, out, "--store-url", "https://store.example/k")
        with open(os.path.join(out, "index.html")) as f:
            page = f.read()
        build = json.loads(page.split('<script id="kestrum-build" type="application/json">')[1].split("</script>")[0])
        self.assertEqual(build["sizes"], {"kestrum.wasm": 5004, "kestrum.pkg": 3002})
        self.assertEqual(build["storeUrl"], "https://store.example/k")
        self.assertNotIn('src="shell.js"', page)
        with open(os.path.join(out, "sw.js")) as f:
            sw = f.read()
        self.assertIn(json.dumps(build["version"]), sw)
        self.assertNotIn("@VERSION@", sw)
        with open(os.path.join(out, "manifest.webmanifest")) as f:
            manifest = json.load(f)
        self.assertEqual((manifest["display"], manifest["orientation"]), ("fullscreen", "portrait"))
        for name in ("index.html", "kestrum.js", "kestrum.wasm", "kestrum.pkg", "sw.js"):
            with open(os.path.join(out, name + ".gz"), "rb") as f, open(os.path.join(out, name), "rb") as g:
                self.assertEqual(gzip.decompress(f.read()), g.read(), name)
            self.assertTrue(os.path.isfile(os.path.join(out, name + ".br")), name)
        # A new build is a new cache.
        with open(os.path.join(self.obj, "kestrum.js"), "ab") as f:
            f.write(b"//")
        self.run_tool("site", self.obj, self.pkg, out)
        with open(os.path.join(out, "sw.js")) as f:
            self.assertNotIn(json.dumps(build["version"]), f.read())

    def test_the_ad_is_one_file_that_asks_for_nothing(self):
        out = os.path.join(self.dir, "ad", "kestrum-ad.html")
        self.run_tool("ad", self.obj, self.pkg, out, "--store-url", "https://store.example/k")
        with open(out) as f:
            page = f.read()
        for outside in ('src="', "href=", "manifest"):
            self.assertNotIn(outside, page.replace('href="data:,"', ""))
        build = json.loads(page.split('<script id="kestrum-build" type="application/json">')[1].split("</script>")[0])
        self.assertTrue(build["ad"])
        self.assertEqual(build["storeUrl"], "https://store.example/k")
        wasm = page.split('<script id="kestrum-wasm" type="application/octet-stream">')[1].split("</script>")[0]
        self.assertEqual(gzip.decompress(base64.b64decode(wasm)), b"\0asm" + bytes(5000))
        self.assertIn("PLAY THE FULL GAME", page)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=1).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if result.skipped and not result.testsRun - len(result.skipped) else 0)
