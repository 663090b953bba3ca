# Quorvel: `make run` starts the desktop program, `make test` runs every test, `make test-asan` runs every test
# again built with AddressSanitizer and UndefinedBehaviorSanitizer (in its own folder, ASAN_BUILD_DIR).
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench bench-build clean build-asan test-asan

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run-desk.sh $(BUILD_DIR)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

# The sanitizer options for the test programs are set in the build folder's ctest files (tests/CMakeLists.txt).
$(ASAN_BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORVEL_SANITIZE=ON

build-asan: deps $(ASAN_BUILD_DIR)/build.ninja
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 900

# The benchmark programs are not part of `build`; this builds them (and what they start).
bench-build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks

# Every benchmark program (not the folders CMake generates beside them), each to its end; the run fails only
# when one of them did. BENCH_ARGS go to every program (e.g. BENCH_ARGS=--benchmark_enable_random_interleaving=true).
BENCH_ARGS ?=
bench: bench-build
	@failed=0; for b in $(BUILD_DIR)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$(basename $$b)"; "$$b" $(BENCH_ARGS) || { echo "$$(basename $$b) ended with status $$?"; failed=1; }; \
	done; exit $$failed

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)
