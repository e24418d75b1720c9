# Two commands do all the set-up: `make run` and `make test`.
# `make test` runs the suite three times: as it is, under AddressSanitizer +
# UndefinedBehaviorSanitizer, and the tests that exercise threads under
# ThreadSanitizer. One pass alone: `make test-plain`, `make test-asan`, `make test-tsan`.
BUILD ?= build
JOBS ?= $(shell nproc)
LLAMA_PREFIX = $(shell scripts/llama-build --prefix)
CONFIGURE = cmake -S . -G Ninja -DCMAKE_PREFIX_PATH="$(LLAMA_PREFIX)"
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS)
SUPPRESSIONS = $(CURDIR)/tests/sanitizers
ASAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(SUPPRESSIONS)/ubsan.supp
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(SUPPRESSIONS)/tsan.supp

.PHONY: deps build run test test-plain test-asan test-tsan bench fuzz screenshots install deb clean

deps:
	@scripts/install-deps

build: deps
	@$(CONFIGURE) -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The tray application; a second `make run` while it runs opens its popover.
run: build
	$(BUILD)/bin/brevio

# The two programs, the menu entry, the icons, the metainfo and the manual pages.
# PREFIX=$HOME/.local installs for one user without root; DESTDIR stages the files.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@gtk-update-icon-cache -q -t "$(DESTDIR)$(PREFIX)/share/icons/hicolor" 2>/dev/null || true
	@update-desktop-database -q "$(DESTDIR)$(PREFIX)/share/applications" 2>/dev/null || true

# brevio_<version>_<arch>.deb in this folder, from the same build; then
# `apt install ./brevio_*.deb`. The screenshots its metainfo shows are rendered too.
deb: build
	cmake --build $(BUILD) --target screenshots >/dev/null
	BREVIO_DEB_CHECK_SCREENSHOTS=1 scripts/make-deb $(BUILD) .

test: test-plain test-asan test-tsan

test-plain: build
	cd $(BUILD) && $(CTEST) -LE bench

test-asan: deps
	@$(CONFIGURE) -B build-asan -DBREVIO_SANITIZE=address,undefined >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(ASAN_ENV) $(CTEST) -LE bench

test-tsan: deps
	@$(CONFIGURE) -B build-tsan -DBREVIO_SANITIZE=thread >/dev/null
	cmake --build build-tsan -j $(JOBS) --target threads-tests
	cd build-tsan && $(TSAN_ENV) $(CTEST) -L threads

bench: build
	cd $(BUILD) && ctest --output-on-failure -L bench -V

screenshots: build
	cmake --build $(BUILD) --target screenshots

fuzz: deps
	@CC=clang CXX=clang++ $(CONFIGURE) -B build-fuzz -DBREVIO_FUZZ=ON -DBREVIO_TESTS=OFF \
	  -DBREVIO_SANITIZE=address,undefined >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	cd build-fuzz && ctest --output-on-failure -j $(JOBS) -L fuzz

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
