#!/usr/bin/env bash
# The browser's game frame against the native one, the same level played the same way, side by
# side: level 1 by the autoplay at 60 fps, natively headless with each frame on its turn of the
# wall clock (--paced, as the page's animation frames come) and back to back, and in headless
# Chromium (a 90 x 160 page at pixel ratio 1), alternating, RUNS times each; prints every run's
# frame_us_median, physics_us_median and bullet_us_median, and the medians and their ratios.
#
#   tools/web/side_by_side.sh [WEB_FOLDER] [RUNS]     (defaults: build/web, 3; after make web)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=${1:-build/web}
runs=${2:-3}
build=${KESTRUM_BUILD:-build/dev}
case $runs in '' | *[!0-9]* | 0) echo "side_by_side: RUNS must be a whole number above 0, not '$runs'" >&2; exit 2 ;; esac
for f in "$build/app/kestrum" "$build/kestrum.pkg" "$web/kestrum.wasm"; do
  [ -e "$f" ] || { echo "side_by_side: no $f (make package, make web)" >&2; exit 2; }
done
modules=$(dirname "$(cd "$web" && pwd)")/web-test/node_modules
[ -d "$modules/puppeteer-core" ] || { echo "side_by_side: no puppeteer-core in $modules (make test-web installs it)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

FIGURES='["frame_us_median", "physics_us_median", "bullet_us_median"]'
native() {  # $1: extra flags; prints the figures, comma-separated
  local d
  d=$(mktemp -d -p "$tmp")
  "$build/app/kestrum" --package "$build/kestrum.pkg" --data-dir "$d/data" --headless --autoplay --levels 1 \
    --fps 60 $1 --report "$d/r.json" >/dev/null 2>&1
  python3 -c 'import json,sys; r = json.load(open(sys.argv[1])); print(",".join(str(r[k]) for k in json.loads(sys.argv[2])))' \
    "$d/r.json" "$FIGURES"
}
browser() {
  NODE_PATH=$modules node "$here/profile.mjs" "$web" 0 |
    python3 -c 'import json,sys
for l in sys.stdin:
    if l.startswith("profile: report "):
        r = json.loads(l[len("profile: report "):])
        print(",".join(str(r[k]) for k in json.loads(sys.argv[1])))' "$FIGURES"
}

paced=() back=() web_=()
for i in $(seq "$runs"); do
  paced+=("$(native --paced)")
  web_+=("$(browser)")
  back+=("$(native "")")
  echo "side_by_side: run $i (frame,physics,bullet us): native paced ${paced[-1]}, browser ${web_[-1]}, native back to back ${back[-1]}"
done
python3 - "${paced[*]}" "${web_[*]}" "${back[*]}" <<'PY'
import statistics, sys
names = ("frame_us_median", "physics_us_median", "bullet_us_median")
runs = [[[float(x) for x in run.split(",")] for run in a.split()] for a in sys.argv[1:4]]
for i, name in enumerate(names):
    paced, web, back = (statistics.median(run[i] for run in r) for r in runs)
    print(f"side_by_side: {name} medians: browser {web:.0f} us, native paced {paced:.0f} us "
          f"({web / paced:.2f}x), native back to back {back:.0f} us ({web / back:.2f}x)")
PY
