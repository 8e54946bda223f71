#!/usr/bin/env bash
# The browser build's size, file by file: plain, gzipped and brotli (what web-serve sends), and
# what a first visit carries on the wire (each file once, brotli).
set -euo pipefail
dir=$1
total=0 gztotal=0 brtotal=0
printf 'web: %-22s %10s %10s %10s\n' file bytes gzip brotli
for f in "$dir"/*; do
  case $f in *.gz|*.br) continue ;; esac
  size=$(stat -c %s "$f")
  gz=$size br=$size
  [ -f "$f.gz" ] && gz=$(stat -c %s "$f.gz")
  [ -f "$f.br" ] && br=$(stat -c %s "$f.br")
  total=$((total + size)) gztotal=$((gztotal + gz)) brtotal=$((brtotal + br))
  printf 'web: %-22s %10d %10d %10d\n' "$(basename "$f")" "$size" "$gz" "$br"
done
awk -v t="$total" -v g="$gztotal" -v b="$brtotal" 'BEGIN { printf "web: %-22s %10d %10d %10d (%.2f MiB; on the wire %.2f MB brotli)\n", "total", t, g, b, t / 1048576, b / 1e6 }'
if [ -f "$dir/kestrum.pkg" ]; then
  echo "web: kestrum.pkg by part (each part brotli on its own):"
  python3 "$(dirname "$0")/package_sizes.py" "$dir/kestrum.pkg"
fi
# The first visit's budget on the wire: 1.3 MB brotli. Said, not enforced: the build stays usable.
if [ "$brtotal" -gt 1300000 ]; then
  echo "web: warning: a first visit carries $brtotal bytes brotli, over the budget of 1300000" >&2
fi
limit=$((8 * 1048576))
if [ "$total" -gt "$limit" ]; then
  echo "web: the build is larger than 8 MiB" >&2
  exit 1
fi
