#!/usr/bin/env bash
# The browser build's size, file by file, plain and gzipped (what a server sends compressed).
set -euo pipefail
dir=$1
total=0
gztotal=0
printf 'web: %-14s %10s %10s\n' file bytes gzipped
for f in "$dir"/*; do
  size=$(stat -c %s "$f")
  gz=$(gzip -9 -c "$f" | wc -c)
  total=$((total + size))
  gztotal=$((gztotal + gz))
  printf 'web: %-14s %10d %10d\n' "$(basename "$f")" "$size" "$gz"
done
awk -v t="$total" -v g="$gztotal" \
  'BEGIN { printf "web: %-14s %10d %10d (%.2f MiB, %.2f MiB gzipped)\n", "total", t, g, t / 1048576, g / 1048576 }'
limit=$((8 * 1048576))
if [ "$total" -gt "$limit" ]; then
  echo "web: the build is larger than 8 MiB" >&2
  exit 1
fi
