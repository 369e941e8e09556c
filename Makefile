# make run   - set up this machine, build Velmora and start it
# make test  - set up this machine, build optimised and with sanitizers, run every test
#              (OPTIMISED_UNIT_TESTS=0: the unit tests of the sanitizer build only)
# make bench - build optimised and run the benchmarks (never part of CI)
# make soak  - build optimised and drive it through a day of use by X input (bench/soak.mjs)
# make fuzz  - fuzz every reader of outside data for FUZZ_SECONDS each (60) under ASan and UBSan
# make deps  - install the Debian packages and web dependencies

JOBS ?= $(shell nproc)
# What `make run` starts, and the unit tests of that very build: one tree, so
# what is tested is what users run.
BUILD_RELEASE := build/release
# The same sources and tests under AddressSanitizer and UBSan.
BUILD_TEST := build/asan
CMAKE_GEN := -G Ninja

export CCACHE_DIR ?= $(HOME)/.cache/velmora-ccache
export CCACHE_MAXSIZE ?= 15G
# Clones in other folders share cached objects: paths inside the checkout are
# hashed relative to it (debug info keeps the first path).
export CCACHE_NOHASHDIR ?= 1
export CCACHE_BASEDIR ?= $(CURDIR)

.PHONY: deps run test layers-test bench soak fuzz build build-release-test build-test release-configure web-build web-test cpp-test \
	cpp-release-test cpp-asan-test e2e-test testbed clean

deps:
	@scripts/install-deps

# A tree configured before it held the tests is configured again with them.
release-configure:
	@grep -qs '^VELMORA_TESTS:BOOL=ON' $(BUILD_RELEASE)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD_RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=ON

$(BUILD_TEST)/build.ninja:
	cmake -S . -B $(BUILD_TEST) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON

web-build: deps
	cd web && npm run build

# Only what `make run` starts: velmora and the helper programs beside it.
build: deps release-configure web-build
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target velmora

build-release-test: deps release-configure
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

build-test: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS)

run: build
	scripts/install-desktop-entry $(CURDIR)/$(BUILD_RELEASE)/bin/velmora
	$(BUILD_RELEASE)/bin/velmora $(ARGS)

# The unit tests of the optimised tree, the one `make run` starts, then the same
# tests under the sanitizers. The optimised tree's product objects are the ones
# the end-to-end tests run; its test programs add their own compile and run.
OPTIMISED_UNIT_TESTS ?= 1
# One unit test more than processors: the longest ones wait on real-time
# recordings and X servers for most of their run (the sanitizer tree's tests
# kept two cores 79% busy at -j 2).
UNIT_TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))
cpp-test:
	@status=0; \
	if [ "$(OPTIMISED_UNIT_TESTS)" = 1 ]; then $(MAKE) --no-print-directory cpp-release-test || status=1; fi; \
	$(MAKE) --no-print-directory cpp-asan-test || status=1; \
	exit $$status

cpp-release-test: build-release-test
	@echo "== unit tests, optimised build ($(BUILD_RELEASE))"
	scripts/test-env ctest --test-dir $(BUILD_RELEASE) --output-on-failure -j $(UNIT_TEST_JOBS)

cpp-asan-test: build-test
	@echo "== unit tests, sanitizer build ($(BUILD_TEST))"
	scripts/test-env ctest --test-dir $(BUILD_TEST) --output-on-failure -j $(UNIT_TEST_JOBS)

web-test: deps
	cd web && npm test

# velmora itself under Xvfb, driven through WebKitWebDriver: the optimised
# build, as users run it (the sanitizers watch the same code in the unit tests).
e2e-test: deps release-configure testbed
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target velmora velmora-native-grammar
	VELMORA_BINARY=$(CURDIR)/$(BUILD_RELEASE)/bin/velmora tests/e2e/run

# The Wayland test bed's ScreenCast portal, under build/testbed.
testbed: deps
	JOBS=$(JOBS) tests/wayland/portal-wlr/build

# The include and import directions layers.txt writes down.
layers-test:
	node scripts/check-layers.mjs

test: deps
	@status=0; \
	$(MAKE) --no-print-directory layers-test || status=1; \
	$(MAKE) --no-print-directory cpp-test || status=1; \
	$(MAKE) --no-print-directory web-test || status=1; \
	$(MAKE) --no-print-directory e2e-test || status=1; \
	exit $$status

bench: deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	scripts/run-benchmarks build/bench

# A day of use of the optimised build: 200 screenshots, 30 recordings, 20
# History re-edits on a private desktop, by X input (`make test` runs a short
# form, tests/e2e/soak.test.mjs).
soak: build
	scripts/test-env node bench/soak.mjs $(BUILD_RELEASE)

# The fuzzing programs reuse the test build's libraries; only their readers are
# compiled again, with coverage. A finding is kept in fuzz/regressions/, which
# every test run reads again.
FUZZ_SECONDS ?= 60
fuzz: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) --target fuzz-programs -j $(JOBS)
	scripts/run-fuzz $(BUILD_TEST)/fuzz/programs $(FUZZ_SECONDS)

clean:
	rm -rf build
