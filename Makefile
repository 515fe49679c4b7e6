# Quick start: `make demo` starts the window on the simulated bridge,
# `make test` builds and runs every test (plain and sanitizer builds, short
# fuzz runs, the ThreadSanitizer build of usbi2c-cli, and the Windows builds
# with their tests under Wine) and builds everything once more without the
# window programs; `make fuzz` fuzzes each target for FUZZ_SECONDS; `make
# windows` cross-builds the Windows programs.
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

# Windows, cross-built with mingw-w64: 64-bit and 32-bit.
WIN64_BUILD ?= build-win64
WIN32_BUILD ?= build-win32
WIN_CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# The Linux build: its usbi2c-cli is what the Windows one must match.
HOST_BUILD = $(abspath $(BUILD))

.PHONY: all deps build build-asan build-nogui build-fuzz build-tsan demo test test-plain \
	test-asan test-nogui test-fuzz test-tsan fuzz bench package clean
.PHONY: windows build-win64 build-win32 test-windows test-windows-kernel bench-windows package-windows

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

# The 32-bit Windows build is compiled, and its tests with it, but not run:
# Debian's Wine runs 32-bit programs only with wine32 from the i386
# architecture, which this machine does not add.
test: test-plain test-asan test-nogui test-fuzz test-tsan test-windows build-win32

fuzz: build-fuzz
	cd $(FUZZ_BUILD) && FUZZ_SECONDS=$(FUZZ_SECONDS) \
	  ctest --output-on-failure -j $(JOBS) -L '^fuzz$$' --timeout $$(($(FUZZ_SECONDS) + 300))
	@cat $(FUZZ_BUILD)/fuzz/work/*/summary

build-win64: deps
	cmake -S . -B $(WIN64_BUILD) --no-warn-unused-cli --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake \
	  $(WIN_CMAKE_FLAGS) -DUSBI2C_HOST_BUILD=$(HOST_BUILD)
	cmake --build $(WIN64_BUILD) -j $(JOBS)

build-win32: deps
	cmake -S . -B $(WIN32_BUILD) --no-warn-unused-cli --toolchain cmake/toolchains/i686-w64-mingw32.cmake \
	  $(WIN_CMAKE_FLAGS) -DUSBI2C_HOST_BUILD=$(HOST_BUILD)
	cmake --build $(WIN32_BUILD) -j $(JOBS)

windows: build-win64 build-win32

# Under Wine; the session is stopped at the end, whatever the outcome.
test-windows: build build-win64
	cd $(WIN64_BUILD) && { ctest --output-on-failure -j $(JOBS) -LE kernel; status=$$?; \
	  sh $(CURDIR)/scripts/wine-session.sh $(abspath $(WIN64_BUILD))/wine stop; exit $$status; }

# usbi2c-cli.exe under Wine in an emulated guest, on the kernel's HID stack
# with usbi2c-sim: about four minutes of emulation, more than make test's
# budget for Windows allows, so it runs on its own.
test-windows-kernel: build build-win64
	cd $(WIN64_BUILD) && ctest --output-on-failure -L kernel

bench-windows: build build-win64
	@echo "== Linux $(BUILD)/bench/device/bench_transfer_loop"; $(BUILD)/bench/device/bench_transfer_loop
	@echo "== Windows (Wine) $(WIN64_BUILD)/bench/device/bench_transfer_loop.exe"
	@sh scripts/wine-session.sh $(WIN64_BUILD)/wine run $(WIN64_BUILD)/bench/device/bench_transfer_loop.exe; \
	  status=$$?; sh scripts/wine-session.sh $(WIN64_BUILD)/wine stop; exit $$status
	@ls -l $(WIN64_BUILD)/*/*.exe $(WIN32_BUILD)/*/*.exe 2>/dev/null | awk '{print $$5, $$9}'

package-windows: build-win64 build-win32
	cd $(WIN64_BUILD) && cpack -G ZIP && cpack -G NSIS
	cd $(WIN32_BUILD) && cpack -G ZIP && cpack -G NSIS

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && [ -f "$$b" ] && { echo "== $$b"; "$$b"; }; done

# The program package, and the kernel driver's DKMS package beside it.
package: build
	cd $(BUILD) && cpack -G DEB
	cmake --build $(BUILD) --target usbi2c_dkms_package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(NOGUI_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD) $(WIN64_BUILD) $(WIN32_BUILD)
