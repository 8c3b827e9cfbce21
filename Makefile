# citydrive: the two commands a person needs are `make demo` and `make test`;
# with a display, `make play` opens the game in a window.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all bootstrap configure build build-asan build-game build-tsan test test-fast soak tsan demo play screenshots console-screenshots bench fuzz crash-test format lint clean

all: build

bootstrap:
	@bash scripts/bootstrap

configure: bootstrap
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build build -j $(JOBS)

# The game alone, for what runs it: not the tests or the benchmarks.
build-game: configure
	@cmake --build build -j $(JOBS) --target citydrive

build-asan: bootstrap
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCITYDRIVE_SANITIZE=ON -DCITYDRIVE_BENCH=OFF \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(JOBS)

# The whole suite, then the same suite under address and undefined-behaviour sanitizers.
test: build build-asan
	@ctest --test-dir build --output-on-failure -j $(JOBS) -LE soak
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS) -LE soak

test-fast: build
	@ctest --test-dir build --output-on-failure -j $(JOBS) -LE soak

# The server's and the storage's tests under ThreadSanitizer: the I/O
# threads, the workers, the group-commit writer and the pools.
build-tsan: bootstrap
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCITYDRIVE_TSAN=ON \
	  "-DCITYDRIVE_TEST_AREAS=server;storage" $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target test_server test_storage pg_test_cluster

tsan: build-tsan
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -LE soak

# The long forms of the race tests.
soak: build
	@ctest --test-dir build --output-on-failure -j $(JOBS) -L soak

demo: build-game
	@./build/citydrive demo

# The game continues where it stopped; FRESH=1 starts over.
play: build-game
	@./build/citydrive window $(if $(FRESH),--fresh)

# The README's pictures, drawn off-screen: one line a picture. A popup's
# picture presses its buttons first, e.g. --logged-in --click SomeButton.
# Then the checked-in pictures the golden-picture tests compare with.
SHOT = ./build/citydrive screenshot --size 960x540
screenshots: build
	@mkdir -p docs
	@CITYDRIVE_UPDATE_GOLDEN=1 ./build/tests/test_apps --gtest_brief=1 --gtest_filter='Screens/GoldenPicturesTest.*' >/dev/null
	@$(SHOT) --scene menu --out docs/menu.png
	@$(SHOT) --scene level --level 3 --at 20 --out docs/level.png
	@$(SHOT) --scene menu --click FirstRunEmailButton --out docs/account.png

# The operator console's pictures in server/README.md, taken by the browser
# test in headless Chromium.
console-screenshots: build
	@/usr/bin/python3 tests/console/browser_test.py --server build/citydrive-server --screenshots docs

# Each fuzz target for FUZZ_SECONDS, built by clang with libFuzzer and sanitizers.
FUZZ_SECONDS ?= 60
fuzz: bootstrap
	@JOBS=$(JOBS) bash scripts/fuzz $(FUZZ_SECONDS)

# KILLS random kill -9 of `play` against the reference backend, PANEL_KILLS on
# a level-complete panel, then the backend's record compared with what the
# game signed and with the levels it completed. Not part of `test`.
KILLS ?= 200
PANEL_KILLS ?= 20
crash-test: build
	@KILLS=$(KILLS) PANEL_KILLS=$(PANEL_KILLS) bash scripts/crash-test

# The benchmarks of the build in build/ (RelWithDebInfo, as the README's
# figures), then the instruction counts that repeat where times swing.
bench: build
	@for b in build/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2; done
	@echo "== instructions (callgrind)"
	@bash scripts/count-instructions build

# The checked-in .clang-format over every source; `lint` fails on what it
# would change, and on what the checked-in clang-tidy configuration finds.
SOURCES = $(shell git ls-files '*.cpp' '*.h')
format:
	@clang-format -i $(SOURCES)

# The filter names the checkout's own folders from its root, so what is
# checked does not depend on the folder it is cloned into; the sources count
# too, for a unity build's batches (scripts/tidy-db).
TIDY_FILTER = ^$(CURDIR)/((src|scenes|apps|server)/.*\.(h|cpp)|build[^/]*/layers/.*\.h)$$
lint: build
	@clang-format --dry-run --Werror $(SOURCES)
	@python3 scripts/tidy-db build src scenes apps server
	@run-clang-tidy -p build/tidy -j $(JOBS) -quiet -header-filter='$(TIDY_FILTER)' > build/clang-tidy.log 2>&1 \
	  || { grep -E 'warning:|error:' build/clang-tidy.log; exit 1; }
	@if grep -qE 'warning:|error:' build/clang-tidy.log; then grep -E 'warning:|error:' build/clang-tidy.log; exit 1; fi

clean:
	rm -rf build build-asan build-tsan build-fuzz
