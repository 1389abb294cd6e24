# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing.
BUILD ?= build
BUILD_WIN ?= build-win
DIST ?= dist
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-linux test-windows package clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	@bash scripts/run-example.sh $(BUILD)

test: test-linux test-windows

test-linux: build
	@ctest --test-dir $(BUILD) --output-on-failure -j2

# The Windows programs, cross-built with MinGW-w64 and tested under Wine.
test-windows: build
	@bash scripts/test-windows.sh $(BUILD) $(BUILD_WIN)

# The .deb (Linux programs and the library) and the Windows .zip, into $(DIST)/.
package: build
	@bash scripts/package.sh $(BUILD) $(BUILD_WIN) $(DIST)

clean:
	rm -rf $(BUILD) $(BUILD_WIN) $(DIST) scratch
