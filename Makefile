# Two commands for a new machine: `make play` and `make test`. Everything else is here for them.
PRESET   ?= dev
BUILD    := build/$(PRESET)
PACKAGE  := $(BUILD)/kestrum.pkg
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# LeakSanitizer: memory the GL driver and SDL keep for the life of the process is not ours.
export LSAN_OPTIONS ?= suppressions=$(CURDIR)/.ci/lsan.supp
ifeq ($(PRESET),asan)
# LeakSanitizer's exit-time scan has crashed ("Tracer caught signal 11") on Mesa's rasteriser
# threads; a single-threaded software rasteriser leaves it nothing to trip on, and a test that
# fails is run once more so a crash of the sanitizer itself does not fail the run.
export LP_NUM_THREADS ?= 0
CTEST_ARGS += --repeat until-pass:2
endif

DEB_PACKAGES := build-essential g++ clang cmake ninja-build pkg-config git \
  libsdl2-dev libgles-dev libegl-dev libbullet-dev libglm-dev nlohmann-json3-dev libstb-dev \
  libtinygltf-dev libzip-dev libfreetype-dev libpng-dev libmd-dev libglu1-mesa-dev libgtest-dev libgmock-dev libbenchmark-dev \
  openjdk-17-jdk-headless xvfb xauth libclang-rt-14-dev zlib1g-dev libmeshoptimizer-dev
# node and npm run the glTF validator's test; a node that came with its own npm is kept.
DEB_PACKAGES += $(if $(shell command -v npm 2>/dev/null),,nodejs npm)

# The browser build: emscripten and, for its tests, Chromium. Debian's emscripten (3.1.6) is used
# as it is; its ports would download at build time, so tools/web/build-deps.sh builds the
# third-party libraries from Debian's sources once, into a cache outside the tree.
WEB_PACKAGES := emscripten chromium brotli openssl
WEB_OBJ := build/web-obj
WEB_OUT := build/web
WEB_AD  := build/web-ad/kestrum-ad.html
# The browser's package: the same content, its entries stored plain (the site sends it brotli as
# one stream), the font's near sizes drawn from one atlas and its coverage in 16 levels. The
# options live in one file, which the tests and benchmarks that pack as the browser does read too.
WEB_PACKAGE := build/web-pkg/kestrum.pkg
WEB_PACK_ARGS := $(shell cat tools/web/pack-args)
# Where the playable ad's "PLAY THE FULL GAME" leads (a build setting: the store page of the game).
STORE_URL ?= https://example.com/kestrum
HOST ?= 127.0.0.1
PORT ?= 8080
HTTPS ?= 0
export EMSDK_PYTHON ?= /usr/bin/python3
export NODE_PATH ?= /usr/share/nodejs

.PHONY: deps configure build build-plain package test test-asan play bench clean web web-deps web-serve test-web fuzz test-tsan \
  web-pack web-game web-ad

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -z "$$missing" ]; then echo "deps: all Debian packages present"; exit 0; fi; \
	echo "deps: installing $$missing"; \
	if [ "$$(id -u)" = 0 ]; then \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	elif command -v sudo >/dev/null 2>&1; then \
	  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	else \
	  echo "deps: cannot install packages (not root, no sudo). Run as root:"; \
	  echo "  apt-get install -y $$missing"; exit 1; \
	fi

configure: deps
	@cmake --preset $(PRESET) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# PACK_ARGS: more kestrum-pack options, e.g. PACK_ARGS=--meshopt (meshes stored meshopt-compressed).
package: build
	@$(BUILD)/tools/pack/kestrum-pack --assets assets --out $(PACKAGE) $(PACK_ARGS)

test: package
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 $(CTEST_ARGS)

play: package
	@$(BUILD)/app/kestrum-play.sh $(PACKAGE)

# Every benchmark, each also writing Google Benchmark's JSON beside it (build/<preset>/bench/NAME.json),
# so that runs can be compared (tools/compare.py of Google Benchmark reads these files).
bench: package
	@status=0; for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && [ -f "$$b" ] || continue; \
	  echo "== $$b"; $$b --benchmark_min_time=0.2 --benchmark_out=$(BUILD)/bench/$$(basename $$b).json \
	    --benchmark_out_format=json || status=1; done; exit $$status

# The presets build unity batches, which can hide a file that does not compile on its own (a
# missing include, a type complete only in a neighbour): every file once more, alone, with clang.
# Compiled, not linked or run (the same tests run in the other passes): the compiler's front end
# over every file is the check, and it costs half a build.
build-plain: deps
	@cmake --preset plain $(CMAKE_ARGS) >/dev/null
	@objects=$$(ninja -C build/plain -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p'); \
	  echo "build-plain: $$(echo "$$objects" | wc -l) files, each on its own"; \
	  ninja -C build/plain -j $(JOBS) $$objects

# ThreadSanitizer over the test binaries that run threads (kestrum_test(... THREADS ...)): only
# those are built, so the pass stays short.
TSAN_TESTS := test_engine_io test_engine_audio_threads test_engine_routine test_engine_native test_engine_native_jvm test_game_native \
  test_game_native_jvm test_game_bundles test_engine_decode_ahead
test-tsan: deps
	@cmake --preset tsan $(CMAKE_ARGS) >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target $(TSAN_TESTS)
	@TSAN_OPTIONS="$${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/.ci/tsan.supp}" \
	  ctest --test-dir build/tsan -L threads --output-on-failure -j $(JOBS) --timeout 600

# libFuzzer targets (clang, ASan + UBSan) over every reader of outside input, FUZZ_SECONDS each,
# FUZZ_PARALLEL at once; a crash input is left in build/fuzz/fuzz-out/<target>/crashes/.
FUZZ_SECONDS  ?= 20
FUZZ_PARALLEL ?= 2
fuzz: deps
	@cmake --preset fuzz $(CMAKE_ARGS) >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@fuzz/run.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

web-deps:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(WEB_PACKAGES)"
	@tools/web/build-deps.sh

# The browser build needs its package and the game compiled for the browser, nothing else: of
# the desktop build only the pack tool is built.
web-pack: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kestrum-pack
	@$(BUILD)/tools/pack/kestrum-pack --assets assets --out $(WEB_PACKAGE) $(WEB_PACK_ARGS)

web-game: web-deps
	@emcmake cmake -S . -B $(WEB_OBJ) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON \
	  -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 $(CMAKE_ARGS) >/dev/null
	@cmake --build $(WEB_OBJ) -j $(JOBS) --target kestrum

web: web-pack web-game
	@python3 tools/web/assemble.py site $(WEB_OBJ)/app $(WEB_PACKAGE) $(WEB_OUT) --store-url "$(STORE_URL)"
	@tools/web/sizes.sh $(WEB_OUT)

# One self-contained HTML file for playable-ad slots (no outside request, MRAID when given).
web-ad: web-pack web-game
	@python3 tools/web/assemble.py ad $(WEB_OBJ)/app $(WEB_PACKAGE) $(WEB_AD) --store-url "$(STORE_URL)"
	@size=$$(stat -c %s $(WEB_AD)); if [ $$size -gt 3145728 ]; then \
	  echo "web-ad: $(WEB_AD) is larger than 3 MiB, the largest ad networks take" >&2; exit 1; fi

# HOST=0.0.0.0 reaches a phone on the same network; PORT=N; HTTPS=1 with a self-signed certificate.
web-serve: web
	@python3 tools/web/serve.py $(WEB_OUT) --host $(HOST) --port $(PORT) \
	  $(if $(filter 1 yes true on,$(HTTPS)),--https build/web-cert)

test-web: web web-ad
	@tests/web/run.sh $(WEB_OUT) $(WEB_AD)

clean:
	rm -rf build
