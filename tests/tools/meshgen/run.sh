#!/usr/bin/env bash
# The committed meshes checked by the Khronos glTF validator (npm gltf-validator), installed from
# the committed lock into the build folder the way the browser tests install theirs.
#   run.sh MODULES_DIR MESH_DIR...
# Exits 77 (the test is skipped) only when npm cannot reach its registry at all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
modules=$(mkdir -p "$1" && cd "$1" && pwd)
shift
for tool in node npm; do
  command -v $tool >/dev/null || { echo "gltf-validator: no $tool on PATH (make deps installs it)" >&2; exit 1; }
done
mkdir -p "$modules"
cp "$here/package.json" "$here/package-lock.json" "$modules/"
if ! cmp -s "$here/package-lock.json" "$modules/.installed-lock" 2>/dev/null; then
  if ! (cd "$modules" && npm ci --no-audit --no-fund --loglevel=error); then
    if ! npm ping --loglevel=error >/dev/null 2>&1; then
      echo "SKIPPED: npm's registry cannot be reached, so gltf-validator cannot be installed" >&2
      exit 77
    fi
    echo "gltf-validator: npm ci failed" >&2
    exit 1
  fi
  cp "$here/package-lock.json" "$modules/.installed-lock"
fi
NODE_PATH="$modules/node_modules" exec node --no-warnings "$here/validate.mjs" "$@"
