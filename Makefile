# Entry points; see README.md.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_WIN  ?= build-win
JOBS       ?= $(shell nproc)
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps deps-windows build build-asan windows demo test test-asan test-windows bench format lint clean

all: build

deps:
	@bash scripts/deps.sh

deps-windows: deps
	@bash scripts/deps-windows.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD_ASAN)/CMakeCache.txt:
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQAV_SANITIZE=ON -DQAV_BUILD_BENCH=OFF

build-asan: deps $(BUILD_ASAN)/CMakeCache.txt
	cmake --build $(BUILD_ASAN) -j $(JOBS)

# The Windows installer qav-setup.exe and qav-schema.exe, cross-built with mingw-w64; the
# payload is packed by the native build's packing tool.
$(BUILD_WIN)/CMakeCache.txt:
	cmake -S . -B $(BUILD_WIN) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=Release -DQAV_BUILD_BENCH=OFF -DQAV_HOST_TOOLS=$(CURDIR)/$(BUILD)/bin

windows: deps-windows $(BUILD)/CMakeCache.txt $(BUILD_WIN)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target qav-payload-pack
	cmake --build $(BUILD_WIN) -j $(JOBS)

# The Windows build's tests under wine (a private prefix in $(BUILD_WIN)/wine), the db tests
# against the PostgreSQL cluster that the native build's qav-test-pg starts. Wine itself now and
# then fails to start a program or to end one that has finished: a case that fails is run once
# more (the first failure stays in the output). The native runs never repeat a case.
test-windows: windows
	cmake --build $(BUILD) -j $(JOBS) --target qav-test-pg
	cd $(BUILD_WIN) && ctest -j $(JOBS) --output-on-failure --timeout 600 --repeat until-pass:2

demo: build
	@bash scripts/demo.sh $(BUILD)

# The tests run in the sanitizer build: one build and one run catch what a plain build's run
# would, and memory and undefined-behaviour faults besides.
test: build-asan
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest -j $(JOBS) --output-on-failure --timeout 900

test-asan: test

# Extraction and comparison timings on generated schemas (a Release tree of its own; not a test).
# BENCH_ARGS passes options, e.g. BENCH_ARGS="--tables 2000 --columns 15".
bench: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQAV_SANITIZE=OFF \
		-DQAV_BUILD_TESTS=OFF -DQAV_BUILD_BENCH=ON -DCMAKE_CXX_FLAGS=-Wno-error=restrict
	cmake --build build-bench -j $(JOBS) --target qav-bench
	build-bench/bin/qav-bench $(BENCH_ARGS)

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

# clang-format and clang-tidy (.clang-tidy), warnings as errors; CI runs it.
lint: deps
	JOBS=$(JOBS) bash scripts/lint.sh

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_WIN)
