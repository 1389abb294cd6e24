# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all deps build run test clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	@bash scripts/run-example.sh $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j2

clean:
	rm -rf $(BUILD) scratch
