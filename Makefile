# Quick start: `make demo` starts the window on the simulated bridge,
# `make test` builds and runs every test (plain and sanitizer builds) and
# builds everything once more without the window programs.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
NOGUI_BUILD ?= build-nogui
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build build-asan build-nogui demo test test-plain test-asan test-nogui test-windows windows bench package clean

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

# The Windows programs, cross-built with mingw-w64 for both targets.
windows: deps
	cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-win64 -j $(JOBS)
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-win32 -j $(JOBS)

test-windows: windows
	cd build-win64 && ctest --output-on-failure

test: test-plain test-asan test-nogui test-windows

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && [ -f "$$b" ] && { echo "== $$b"; "$$b"; }; done

# The program package, and the kernel driver's DKMS package beside it.
package: build
	cd $(BUILD) && cpack -G DEB
	cmake --build $(BUILD) --target usbi2c_dkms_package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(NOGUI_BUILD) build-win64 build-win32
