# Two commands do all the set-up: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
LLAMA_PREFIX = $(shell scripts/llama-build --prefix)
CONFIGURE = cmake -S . -G Ninja -DCMAKE_PREFIX_PATH="$(LLAMA_PREFIX)"
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS)

.PHONY: deps build run test test-plain bench fuzz screenshots install clean

deps:
	@scripts/install-deps

build: deps
	@$(CONFIGURE) -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/brevio-cli --help

# The suite as it is.
test-plain: build
	cd $(BUILD) && $(CTEST) -LE bench

test: test-plain

bench: build
	cd $(BUILD) && ctest --output-on-failure -L bench -V

clean:
	rm -rf $(BUILD) build-*
