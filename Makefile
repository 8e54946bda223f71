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
WEB_PACKAGES := emscripten chromium
WEB_OBJ := build/web-obj
WEB_OUT := build/web
export EMSDK_PYTHON ?= /usr/bin/python3
export NODE_PATH ?= /usr/share/nodejs

.PHONY: deps configure build package test test-asan play bench clean web web-deps web-serve test-web fuzz test-tsan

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

package: build
	@$(BUILD)/tools/pack/kestrum-pack --assets assets --out $(PACKAGE)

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

# ThreadSanitizer over the test binaries that run threads (kestrum_test(... THREADS ...)): only
# those are built, so the pass stays short.
TSAN_TESTS := test_engine_io test_engine_routine test_engine_native test_engine_native_jvm test_game_native \
  test_game_native_jvm test_game_bundles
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

web: package web-deps
	@emcmake cmake -S . -B $(WEB_OBJ) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON \
	  -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 $(CMAKE_ARGS) >/dev/null
	@cmake --build $(WEB_OBJ) -j $(JOBS)
	@rm -rf $(WEB_OUT) && mkdir -p $(WEB_OUT)
	@cp app/web/index.html app/web/shell.js $(WEB_OBJ)/app/kestrum.js $(WEB_OBJ)/app/kestrum.wasm $(WEB_OUT)/
	@cp $(PACKAGE) $(WEB_OUT)/kestrum.pkg
	@tools/web/sizes.sh $(WEB_OUT)

web-serve: web
	@echo "serving $(WEB_OUT) on http://127.0.0.1:8080/ (Ctrl-C stops)"
	@python3 tools/web/serve.py $(WEB_OUT) 8080

test-web: web
	@tests/web/run.sh $(WEB_OUT)

clean:
	rm -rf build
