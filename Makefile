# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing.
BUILD ?= build
BUILD_WIN ?= build-win
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
DIST ?= dist
CMAKE_FLAGS ?=
# Each leg's time in seconds, printed by the leg and, for `make test`, again at the end.
LEG_TIMES ?= $(CURDIR)/$(BUILD)/leg-times.txt
export LEG_TIMES
TIMED = @bash scripts/timed.sh

.PHONY: all deps build run test test-format test-linux test-windows test-asan test-memcheck \
        test-fuzz fuzz-long bench package clean leg-times

all: build

deps:
	@bash scripts/install-deps.sh

# The configurations are the presets of CMakePresets.json; this one is Release (with -g), the
# optimisation packagers use, with warnings as errors.
build: deps
	$(TIMED) $@ bash -c 'cmake --preset default -B $(BUILD) $(CMAKE_FLAGS) >/dev/null && cmake --build $(BUILD)'

run: build
	@bash scripts/run-example.sh $(BUILD)

# Every test: the source's formatting, the suite as shipped, the Windows programs under Wine,
# the suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the unit tests under
# Valgrind's memcheck, and a short run of every fuzz target.
test: leg-times test-format test-linux test-windows test-asan test-memcheck test-fuzz
	@echo "Time per leg:"; cat $(LEG_TIMES)

leg-times:
	@mkdir -p $(dir $(LEG_TIMES)); : >$(LEG_TIMES)

test-format: deps
	$(TIMED) $@ bash scripts/check-format.sh

test-linux: build
	$(TIMED) $@ ctest --test-dir $(BUILD) --output-on-failure -j2

# The Windows programs, cross-built with MinGW-w64 and tested under Wine.
test-windows: build
	$(TIMED) $@ bash scripts/test-windows.sh $(BUILD) $(BUILD_WIN)

test-asan: deps
	$(TIMED) "$@ (build)" bash -c 'cmake --preset asan -B $(ASAN_BUILD) $(CMAKE_FLAGS) >/dev/null && cmake --build $(ASAN_BUILD)'
	$(TIMED) "$@ (tests)" ctest --test-dir $(ASAN_BUILD) --output-on-failure -j2

test-memcheck: build
	$(TIMED) $@ bash scripts/memcheck.sh $(BUILD)

test-fuzz: deps
	$(TIMED) $@ bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# A long run of every fuzz target: make fuzz-long FUZZ_SECONDS=600
fuzz-long: deps
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmark suite beside FFmpeg, stb_image and libswscale; writes bench/RESULTS.md.
bench:
	@bash scripts/install-deps.sh --bench
	@bash bench/run.sh build-bench

# The .deb (Linux programs and the library) and the Windows .zip, into $(DIST)/.
package: build
	@bash scripts/package.sh $(BUILD) $(BUILD_WIN) $(DIST)

clean:
	rm -rf $(BUILD) $(BUILD_WIN) $(ASAN_BUILD) $(FUZZ_BUILD) build-bench $(DIST) scratch
