# Quick start: `make demo` starts the window on the simulated bridge,
# `make test` builds and runs every test (plain and sanitizer builds, short
# fuzz runs, the ThreadSanitizer build of usbi2c-cli) and builds everything
# once more without the window programs; `make fuzz` fuzzes each target for
# FUZZ_SECONDS.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
NOGUI_BUILD ?= build-nogui
FUZZ_BUILD  ?= build-fuzz
TSAN_BUILD  ?= build-tsan
FUZZ_CC     ?= clang-14
FUZZ_CXX    ?= clang++-14
FUZZ_SECONDS ?= 60
# Each target's run inside `make test`.
TEST_FUZZ_SECONDS ?= 15
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build build-asan build-nogui build-fuzz build-tsan demo test test-plain \
	test-asan test-nogui test-fuzz test-tsan fuzz bench package clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DUSBI2C_SANITIZE=ON -DUSBI2C_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Without Qt: the core, usbi2c-cli, usbi2c-sim, their tests and benchmarks.
build-nogui: deps
	cmake -S . -B $(NOGUI_BUILD) $(CMAKE_FLAGS) -DUSBI2C_BUILD_GUI=OFF
	cmake --build $(NOGUI_BUILD) -j $(JOBS)

# The fuzz targets as libFuzzer programs; only they are built here. A tree
# whose C compiler is not $(FUZZ_CC) is configured afresh: CMake would
# otherwise drop its cache halfway and the options with it.
build-fuzz: deps
	@if [ -f $(FUZZ_BUILD)/CMakeCache.txt ] && \
	  ! grep -q '^CMAKE_C_COMPILER:.*$(FUZZ_CC)$$' $(FUZZ_BUILD)/CMakeCache.txt; then \
	  rm -f $(FUZZ_BUILD)/CMakeCache.txt; fi
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DUSBI2C_FUZZ=ON \
	  -DUSBI2C_BUILD_GUI=OFF -DUSBI2C_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target usbi2c_fuzz_targets

# usbi2c-cli and its tests, which drive the progress line's thread.
build-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DUSBI2C_TSAN=ON \
	  -DUSBI2C_BUILD_GUI=OFF -DUSBI2C_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target usbi2c-cli cli_tests cli_process_tests

demo: build
	$(BUILD)/app/usbi2c-demo

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The kernel test runs guest programs of the plain build; it is not repeated here.
test-asan: build-asan
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE kernel

# The programs of the build without Qt start and answer; the rest of its
# tests are those of the plain build.
test-nogui: build-nogui
	cd $(NOGUI_BUILD) && ctest --output-on-failure -j $(JOBS) -R '^(CliProgramTest|SimProgramTest)\.'

# Every target at once, each on one core.
test-fuzz: build-fuzz
	cd $(FUZZ_BUILD) && FUZZ_SECONDS=$(TEST_FUZZ_SECONDS) \
	  ctest --output-on-failure -j $(JOBS) -L '^fuzz$$'
	@cat $(FUZZ_BUILD)/fuzz/work/*/summary

# A race report fails the test program (and the program it starts) at once.
test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/cli/cli_tests --gtest_brief=1
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/cli/cli_process_tests --gtest_brief=1

test: test-plain test-asan test-nogui test-fuzz test-tsan

fuzz: build-fuzz
	cd $(FUZZ_BUILD) && FUZZ_SECONDS=$(FUZZ_SECONDS) \
	  ctest --output-on-failure -j $(JOBS) -L '^fuzz$$' --timeout $$(($(FUZZ_SECONDS) + 300))
	@cat $(FUZZ_BUILD)/fuzz/work/*/summary

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && [ -f "$$b" ] && { echo "== $$b"; "$$b"; }; done

# The program package, and the kernel driver's DKMS package beside it.
package: build
	cd $(BUILD) && cpack -G DEB
	cmake --build $(BUILD) --target usbi2c_dkms_package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(NOGUI_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
