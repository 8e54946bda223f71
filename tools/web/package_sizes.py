#!/usr/bin/env python3
"""Where a package's bytes go: its entries grouped (bundles, meshes, sounds, the rest), each group's
plain size and its size brotli-compressed on its own, the figure a group adds to a first visit.

  package_sizes.py PACKAGE
"""
import shutil
import struct
import subprocess
import sys
import zipfile


def bundle_name(data):
    """A scrambled bundle's load path: its key is whatever turns the first byte into the magic's."""
    if len(data) < 16:
        return None
    key = data[0] ^ ord("K")
    head = bytes(b ^ key for b in data[:4096])
    if head[:4] != b"KBDL":
        return None
    (length,) = struct.unpack_from("<I", head, 12)
    if length > len(head) - 16:
        return None
    return head[16:16 + length].decode("utf-8", "replace")


def group_of(name, data):
    if name.startswith("assets/AssetBundles/") and name.endswith(".kestrum"):
        return "bundle " + (bundle_name(data) or name.rsplit("/", 1)[-1])
    for prefix, group in (("resources/meshes/", "meshes"), ("resources/sounds/", "sounds")):
        if name.startswith(prefix):
            return group
    return "tables, templates, scenes"


def brotli_size(data):
    if shutil.which("brotli") is None:
        return -1
    out = subprocess.run(["brotli", "-c", "-q", "11"], input=data, capture_output=True, check=True).stdout
    return len(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        archive = zipfile.ZipFile(sys.argv[1])
    except (OSError, zipfile.BadZipFile) as e:
        sys.exit(f"package_sizes: {sys.argv[1]}: not a package ({e})")
    groups = {}
    with archive:
        for info in archive.infolist():
            data = archive.read(info)
            groups.setdefault(group_of(info.filename, data), []).append(data)
    rows = sorted(((name, sum(map(len, parts)), brotli_size(b"".join(parts)), len(parts))
                   for name, parts in groups.items()), key=lambda r: -r[2])
    for name, plain, br, count in rows:
        print(f"web:   {name:<56} {plain:10d} {br:10d} brotli ({count} entries)")


if __name__ == "__main__":
    main()
