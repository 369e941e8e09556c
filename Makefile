# make run   - set up this machine, build Velmora and start it
# make test  - set up this machine, build with sanitizers and run every test
# make bench - build optimised and run the benchmarks (never part of CI)
# make soak  - build optimised and drive it through a day of use by X input (bench/soak.mjs)
# make fuzz  - fuzz every reader of outside data for FUZZ_SECONDS each (60) under ASan and UBSan
# make deps  - install the Debian packages and web dependencies

JOBS ?= $(shell nproc)
BUILD_RELEASE := build/release
BUILD_TEST := build/asan
CMAKE_GEN := -G Ninja

export CCACHE_DIR ?= $(HOME)/.cache/velmora-ccache
export CCACHE_MAXSIZE ?= 15G
# Clones in other folders share cached objects: paths inside the checkout are
# hashed relative to it (debug info keeps the first path).
export CCACHE_NOHASHDIR ?= 1
export CCACHE_BASEDIR ?= $(CURDIR)

.PHONY: deps run test bench soak fuzz build build-test web-build web-test cpp-test e2e-test clean

deps:
	@scripts/install-deps

$(BUILD_RELEASE)/build.ninja:
	cmake -S . -B $(BUILD_RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF

$(BUILD_TEST)/build.ninja:
	cmake -S . -B $(BUILD_TEST) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON

web-build: deps
	cd web && npm run build

build: deps $(BUILD_RELEASE)/build.ninja web-build
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

build-test: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS)

run: build
	scripts/install-desktop-entry $(CURDIR)/$(BUILD_RELEASE)/bin/velmora
	$(BUILD_RELEASE)/bin/velmora $(ARGS)

cpp-test: build-test
	scripts/test-env ctest --test-dir $(BUILD_TEST) --output-on-failure -j $(JOBS)

web-test: deps
	cd web && npm test

# velmora itself under Xvfb, driven through WebKitWebDriver.
e2e-test: build-test
	VELMORA_BINARY=$(CURDIR)/$(BUILD_TEST)/bin/velmora tests/e2e/run

test: deps
	@status=0; \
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
# form on the sanitizer build, tests/e2e/soak.test.mjs).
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
