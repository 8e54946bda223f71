#!/usr/bin/env bash
# Builds the third-party libraries of the browser build with emscripten, once, outside the source tree.
# Emscripten's own ports download at build time, which this machine's closed network cannot; Debian's
# source packages are the same versions the desktop build links, so both builds run the same library code.
#
#   tools/web/build-deps.sh [DIR]      (default: $KESTRUM_WEB_DEPS or ~/.cache/kestrum/web-deps)
#
# Every library is compiled with the game's code-generation flags (cmake/web/deps.flags: objects built
# with JavaScript exceptions and with wasm exceptions do not link together), and the cache is keyed by
# them: DIR/flags-<hash of the flags>/prefix holds the result (include/, lib/), so a cache built with
# other flags is never taken for this one; cmake/Web.cmake finds the same folder by the same hash.
# A library already built (its stamp file in the key's stamps/) is skipped, so a second run costs
# nothing. The sources, apt's source lists, lists and cache are shared by every key and live inside
# DIR, so the machine's own apt state is untouched and no root is needed.
#
#   tools/web/build-deps.sh --prefix [DIR]   prints the prefix folder for the current flags, builds nothing
set -euo pipefail

print_prefix=0
if [ "${1:-}" = --prefix ]; then
  print_prefix=1
  shift
fi
DIR=${1:-${KESTRUM_WEB_DEPS:-$HOME/.cache/kestrum/web-deps}}
FLAGS_FILE=$(cd "$(dirname "$0")/../../cmake/web" && pwd)/deps.flags
# One line of flags; the key hashes it exactly as cmake/Web.cmake does (string(SHA256) of the
# file's first line, without its line end).
FLAGS=$(head -n 1 "$FLAGS_FILE")
KEY=flags-$(printf '%s' "$FLAGS" | sha256sum | cut -c1-16)
PREFIX=$DIR/$KEY/prefix
STAMPS=$DIR/$KEY/stamps
BUILD=$DIR/$KEY/build
if [ $print_prefix = 1 ]; then
  echo "$PREFIX"
  exit 0
fi
read -r -a CFLAGS_ARR <<<"$FLAGS"
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Pinned to the versions of Debian 12's packages; a different version is refused rather than built.
SDL2_VERSION=2.26.5+dfsg-1
BULLET_VERSION=3.24+dfsg-2
# zlib: the main suite's source (the security suite's pool is not mirrored here); the same code
# but for a fix in a function (inflateGetHeader's extra field) that the package reader never calls.
ZLIB_VERSION=1:1.2.13.dfsg-1
LIBZIP_VERSION=1.7.3-1
LIBGLU_VERSION=9.0.2-1.1
LIBMD_VERSION=1.0.4-2
MESHOPTIMIZER_VERSION=0.18+dfsg-2

export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

mkdir -p "$DIR"/{src,apt/lists/partial,apt/cache,apt/sources.list.d} "$STAMPS" "$BUILD" "$PREFIX"/{include,lib}
# One build of the cache at a time: a second one (another worktree, a second `make web`) waits
# here for the first to finish, then finds every library stamped and builds nothing.
exec 9>"$DIR/.lock"
if ! flock -n 9; then
  echo "web-deps: another build of $DIR is running; waiting for it" >&2
  flock 9
fi
echo "$FLAGS" >"$DIR/$KEY/flags"  # which flags this key stands for, for a reader of the cache
APT_OPTS=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$DIR/apt/sources.list.d"
  -o "Dir::State::Lists=$DIR/apt/lists" -o "Dir::Cache=$DIR/apt/cache" -o Debug::NoLocking=1)

log() { echo "web-deps: $*"; }

fetch_sources() {
  if [ ! -f "$DIR/apt/sources.list.d/debian-src.sources" ]; then
    cat >"$DIR/apt/sources.list.d/debian-src.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get "${APT_OPTS[@]}" update -qq
  fi
}

# Where the mirror has a source's upstream tarball but not Debian's packaging part (libglu's diff.gz
# is missing here), the upstream tarball alone is unpacked, once its SHA-256 matches the .dsc.
orig_only() {
  local orig sum
  orig=$(ls ./*.orig.tar.* 2>/dev/null | head -1)
  [ -n "$orig" ] || return 1
  sum=$(sha256sum "$orig" | cut -d' ' -f1)
  grep -q "$sum $(stat -c %s "$orig") $(basename "$orig")" ./*.dsc || return 1
  echo "web-deps: $(basename "$orig"): upstream source only (Debian's packaging part is not on the mirror)" >&2
  mkdir unpacked && tar -xf "$orig" -C unpacked --strip-components=1
}

# source NAME VERSION -> prints the unpacked source folder
source_of() {
  local name=$1 version=$2 out="$DIR/src/$1"
  if [ ! -d "$out" ]; then
    fetch_sources
    rm -rf "$out.tmp" && mkdir -p "$out.tmp"
    (cd "$out.tmp" && { apt-get "${APT_OPTS[@]}" source -qq --download-only "$name=$version" >&2 || true; } &&
      if compgen -G "./*.debian.tar.*" >/dev/null || compgen -G "./*.diff.gz" >/dev/null; then
        dpkg-source --no-check -x ./*.dsc unpacked >/dev/null
      else
        orig_only
      fi) ||
      { echo "web-deps: cannot fetch the source of $name $version" >&2; return 1; }
    mv "$out.tmp/unpacked" "$out"
    rm -rf "$out.tmp"
  fi
  echo "$out"
}

built() { [ -f "$STAMPS/$1" ]; }
stamp() { touch "$STAMPS/$1"; }

build_sdl2() {
  built sdl2 && return 0
  local src
  src=$(source_of libsdl2 "$SDL2_VERSION")
  log "SDL2 $SDL2_VERSION"
  emcmake cmake -S "$src" -B "$BUILD/sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_TESTS=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF >/dev/null
  cmake --build "$BUILD/sdl2" -j "$JOBS" >/dev/null
  cmake --install "$BUILD/sdl2" >/dev/null
  stamp sdl2
}

build_bullet() {
  built bullet && return 0
  local src
  src=$(source_of bullet "$BULLET_VERSION")
  log "Bullet $BULLET_VERSION"
  emcmake cmake -S "$src" -B "$BUILD/bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF >/dev/null
  cmake --build "$BUILD/bullet" -j "$JOBS" \
    --target BulletDynamics BulletCollision LinearMath >/dev/null
  mkdir -p "$PREFIX/include/bullet"
  (cd "$src/src" && find . -name '*.h' -exec cp --parents {} "$PREFIX/include/bullet/" \;)
  find "$BUILD/bullet" -name 'lib*.a' \( -name 'libBulletDynamics.a' -o -name 'libBulletCollision.a' \
    -o -name 'libLinearMath.a' \) -exec cp {} "$PREFIX/lib/" \;
  stamp bullet
}

# zlib's own CMake file wants sources Debian's dfsg tarball leaves out: its C files are built directly.
build_zlib() {
  built zlib && return 0
  local src
  src=$(source_of zlib "$ZLIB_VERSION")
  log "zlib $ZLIB_VERSION"
  local out="$BUILD/zlib" objs=()
  mkdir -p "$out"
  cp "$src/zconf.h.in" "$out/zconf.h"  # the plain configuration, as zlib's own Makefile makes it
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
    trees uncompr zutil; do
    emcc -O2 "${CFLAGS_ARR[@]}" -c "$src/$f.c" -I"$out" -I"$src" -DHAVE_UNISTD_H -o "$out/$f.o"
    objs+=("$out/$f.o")
  done
  emar rcs "$PREFIX/lib/libz.a" "${objs[@]}"
  cp "$src/zlib.h" "$out/zconf.h" "$PREFIX/include/"
  stamp zlib
}

build_libzip() {
  built libzip && return 0
  local src
  src=$(source_of libzip "$LIBZIP_VERSION")
  log "libzip $LIBZIP_VERSION"
  emcmake cmake -S "$src" -B "$BUILD/libzip" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" -DBUILD_SHARED_LIBS=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DZLIB_INCLUDE_DIR="$PREFIX/include" \
    -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
    `# CMake's size checks misread wasm objects; emscripten's off_t is 64 bits, size_t 32` \
    -DHAVE_SIZEOF_OFF_T=TRUE -DSIZEOF_OFF_T=8 -DHAVE_SIZEOF_SIZE_T=TRUE -DSIZEOF_SIZE_T=4 >/dev/null
  cmake --build "$BUILD/libzip" -j "$JOBS" >/dev/null
  cmake --install "$BUILD/libzip" >/dev/null
  stamp libzip
}

# Only the tessellator of libGLU: the cutter's caps need gluTess*, nothing else of GLU.
build_glu_tess() {
  built glutess && return 0
  local src
  src=$(source_of libglu "$LIBGLU_VERSION")
  log "GLU tessellator $LIBGLU_VERSION"
  local out="$BUILD/glutess" objs=()
  mkdir -p "$out" "$PREFIX/include/GL"
  # priorityq-heap.c is included by priorityq.c, not built on its own.
  for f in "$src"/src/libtess/{dict,geom,memalloc,mesh,normal,priorityq,render,sweep,tess,tessmono}.c; do
    emcc -O2 "${CFLAGS_ARR[@]}" -c "$f" -I"$src/include" -I"$src/src/include" -DNDEBUG -o "$out/$(basename "$f" .c).o"
    objs+=("$out/$(basename "$f" .c).o")
  done
  emar rcs "$PREFIX/lib/libGLUtess.a" "${objs[@]}"
  cp "$src/include/GL/glu.h" "$PREFIX/include/GL/"
  stamp glutess
}

build_libmd() {
  built libmd && return 0
  local src
  src=$(source_of libmd "$LIBMD_VERSION")
  log "libmd $LIBMD_VERSION (SHA-1)"
  local out="$BUILD/libmd"
  mkdir -p "$out"
  # sha1.c asks only for a config.h; it needs nothing from it.
  : >"$out/config.h"
  emcc -O2 "${CFLAGS_ARR[@]}" -c "$src/src/sha1.c" -I"$out" -I"$src/include" -o "$out/sha1.o"
  emar rcs "$PREFIX/lib/libmd.a" "$out/sha1.o"
  cp "$src/include/sha1.h" "$PREFIX/include/"
  stamp libmd
}

# Only meshoptimizer's decoders: the game reads EXT_meshopt_compression, it never encodes.
build_meshoptimizer() {
  built meshoptimizer && return 0
  local src
  src=$(source_of meshoptimizer "$MESHOPTIMIZER_VERSION")
  log "meshoptimizer $MESHOPTIMIZER_VERSION (decoders)"
  local out="$BUILD/meshoptimizer" objs=()
  mkdir -p "$out"
  for f in vertexcodec indexcodec vertexfilter; do
    emcc -O2 "${CFLAGS_ARR[@]}" -c "$src/src/$f.cpp" -DNDEBUG -o "$out/$f.o"
    objs+=("$out/$f.o")
  done
  emar rcs "$PREFIX/lib/libmeshoptimizer.a" "${objs[@]}"
  cp "$src/src/meshoptimizer.h" "$PREFIX/include/"
  stamp meshoptimizer
}

build_sdl2
build_bullet
build_zlib
build_libzip
build_glu_tess
build_libmd
build_meshoptimizer
log "done: $PREFIX"
