# Two commands do all the set-up: `make run` and `make test`.
# `make test` runs the suite four times: as it is, under AddressSanitizer +
# UndefinedBehaviorSanitizer, the tests that exercise threads under
# ThreadSanitizer, and as it is again inside a minimal Debian 13 root (with the
# package built there installed on a bare one). One pass alone: `make test-plain`,
# `make test-asan`, `make test-tsan`, `make test-debian13`.
BUILD ?= build
JOBS ?= $(shell nproc)
LLAMA_PREFIX = $(shell scripts/llama-build --prefix)
# Compiled objects are kept in the cache (ccache, once install-deps has it), so
# a new checkout or build tree compiles only what changed.
export CCACHE_DIR ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/brevio/ccache
export CCACHE_BASEDIR = $(CURDIR)
export CCACHE_NOHASHDIR = true
export CCACHE_MAXSIZE ?= 20G
LAUNCHER = $$(command -v ccache >/dev/null && echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CONFIGURE = cmake -S . -G Ninja -DCMAKE_PREFIX_PATH="$(LLAMA_PREFIX)" $(LAUNCHER)
# The project's own builds (run, tests, benchmarks, fuzzing) treat warnings as
# errors; `make install` and `make deb` build the programs alone in a tree of
# their own, where a newer compiler's new warning does not stop them.
# They also link with lld (scripts/packages/build.txt): the tests' hundred programs
# link in a fraction of GNU ld's time, and link the same libraries.
FAST_LINK = $$(command -v ld.lld >/dev/null && echo -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
  -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
CONFIGURE_CHECKED = $(CONFIGURE) -DBREVIO_WERROR=ON $(FAST_LINK)
RELEASE ?= build-release
# Tests run side by side, and llama.cpp's OpenMP threads spin between tokens by
# default: with more tests than processors they spin against each other's work
# (two engine suites on two cores took 96 s instead of 35). The tests' engines
# wait passively; what they compute is the same, and benchmarks keep the default.
CTEST = OMP_WAIT_POLICY=PASSIVE ctest --output-on-failure --no-tests=error -j $(JOBS)
SUPPRESSIONS = $(CURDIR)/tests/sanitizers
ASAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(SUPPRESSIONS)/ubsan.supp
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(SUPPRESSIONS)/tsan.supp

.PHONY: deps build release run test test-plain test-asan test-tsan test-debian13 bench fuzz screenshots install deb clean

deps:
	@scripts/install-deps

build: deps
	@$(CONFIGURE_CHECKED) -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

release: deps
	@$(CONFIGURE) -B $(RELEASE) -DBREVIO_WERROR=OFF -DBREVIO_TESTS=OFF >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)

# The tray application; a second `make run` while it runs opens its popover.
run: build
	$(BUILD)/bin/brevio

# The two programs, the menu entry, the icons, the metainfo and the manual pages.
# PREFIX=$HOME/.local installs for one user without root; DESTDIR stages the files.
PREFIX ?= /usr/local
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"
	@gtk-update-icon-cache -q -t "$(DESTDIR)$(PREFIX)/share/icons/hicolor" 2>/dev/null || true
	@update-desktop-database -q "$(DESTDIR)$(PREFIX)/share/applications" 2>/dev/null || true

# brevio_<version>_<arch>.deb in this folder, from the same build; then
# `apt install ./brevio_*.deb`. The screenshots its metainfo shows are rendered too.
# DEB_BUILD packages another build tree instead (the Debian 13 pass, its test build).
DEB_DIR ?= .
DEB_BUILD ?= $(RELEASE)
deb: $(if $(filter $(RELEASE),$(DEB_BUILD)),release,build)
	cmake --build $(DEB_BUILD) --target screenshots >/dev/null
	BREVIO_DEB_CHECK_SCREENSHOTS=1 scripts/make-deb $(DEB_BUILD) $(DEB_DIR)

test: test-plain test-asan test-tsan test-debian13

test-plain: build
	cd $(BUILD) && $(CTEST) -LE bench

test-asan: deps
	@$(CONFIGURE_CHECKED) -B build-asan -DBREVIO_SANITIZE=address,undefined >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(ASAN_ENV) $(CTEST) -LE bench

test-tsan: deps
	@$(CONFIGURE_CHECKED) -B build-tsan -DBREVIO_SANITIZE=thread >/dev/null
	cmake --build build-tsan -j $(JOBS) --target threads-tests
	cd build-tsan && $(TSAN_ENV) $(CTEST) -L threads

# Debian 13 in a root made by debootstrap and kept in ~/.cache/brevio/debian13
# (scripts/debian13): the plain suite and `make deb` there, in build-debian13;
# then that package installed with apt on a fresh copy of the bare root, where
# it runs. The llama.cpp source is fetched here first (deps): npm does not reach
# the registry from inside.
test-debian13: deps
	rm -rf build-debian13/deb
	scripts/debian13 run make test-plain deb BUILD=build-debian13 DEB_BUILD=build-debian13 DEB_DIR=build-debian13/deb JOBS=$(JOBS)
	scripts/debian13 fresh tests/package/test_apt_install.sh build-debian13

bench: build
	cd $(BUILD) && ctest --output-on-failure -L bench -V

screenshots: build
	cmake --build $(BUILD) --target screenshots

fuzz: deps
	@CC=clang CXX=clang++ $(CONFIGURE_CHECKED) -B build-fuzz -DBREVIO_FUZZ=ON -DBREVIO_TESTS=OFF \
	  -DBREVIO_SANITIZE=address,undefined >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	cd build-fuzz && ctest --output-on-failure -j $(JOBS) -L fuzz

clean:
	rm -rf $(BUILD) $(RELEASE) build-asan build-tsan build-fuzz build-debian13
