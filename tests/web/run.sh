#!/usr/bin/env bash
# The browser build's tests: puppeteer-core drives Debian's Chromium (WebGL 2 on SwiftShader),
# emulating a phone. The node modules are installed from the committed lock into the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(cd "${1:-build/web}" && pwd)
modules=$(dirname "$web")/web-test
mkdir -p "$modules"
cp "$here/package.json" "$here/package-lock.json" "$modules/"
if ! cmp -s "$here/package-lock.json" "$modules/.installed-lock" 2>/dev/null; then
  (cd "$modules" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$modules/.installed-lock"
fi
chromium=${KESTRUM_CHROMIUM:-$(command -v chromium || true)}
if [ -z "$chromium" ]; then
  echo "test-web: no chromium on PATH (apt-get install chromium, or set KESTRUM_CHROMIUM)" >&2
  exit 1
fi
NODE_PATH="$modules/node_modules" KESTRUM_CHROMIUM="$chromium" \
  node --no-warnings "$here/browser_test.mjs" "$web" "$(dirname "$web")/web-test/out" "$(cd "$(dirname "${2:-build/web-ad/kestrum-ad.html}")" && pwd)/$(basename "${2:-build/web-ad/kestrum-ad.html}")"
