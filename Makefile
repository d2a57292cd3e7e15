# Entry points for a fresh Debian machine: `make test` builds everything and runs the tests.
BUILD_DIR ?= build
PACKAGES := cmake g++ make libgtest-dev libopenblas-dev liblapacke-dev
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PREFIX ?= /usr/local

.PHONY: test build deps clean demo test-sanitize install

# The tests, then the list of tests that were skipped, each with its reason (the plain ctest
# summary shows only "***Skipped"). The status is ctest's.
SKIPPED_LIST := $(abspath cmake/skipped_tests.sh)
test: build
	cd $(BUILD_DIR) && status=0 && { ctest --output-on-failure -j $(JOBS) || status=$$?; } && \
	  sh $(SKIPPED_LIST) Testing/Temporary/LastTest.log && exit $$status

# Every program (the stand-in Qorix-P8 too) into $(PREFIX)/bin, the manual into
# $(PREFIX)/share/doc/qorix. `$(PREFIX)/bin/Qorix output.log` then runs a job in any folder.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = "0" ]; then \
	    echo "Installing:$$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -q && apt-get install -y -q $$missing </dev/null; \
	  else \
	    echo "Missing build dependencies:$$missing"; \
	    echo "Install them with: sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi

clean:
	rm -rf $(BUILD_DIR)

# `make demo`: the bundled BH3 + CO example (examples/) run through the driver by cmake/demo.sh,
# each job in a fresh folder under $(BUILD_DIR)/demo, with the files each job wrote listed. The
# status is not 0 when a job failed.
demo: build
	bash cmake/demo.sh $(abspath $(BUILD_DIR))/bin $(abspath $(BUILD_DIR))/demo examples

# The same tests on a build instrumented by AddressSanitizer and UndefinedBehaviorSanitizer, in a
# folder of its own; any report fails the test that caused it.
SANITIZE_DIR ?= build-sanitize
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DQORIX_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && status=0 && { ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS) || \
	  status=$$?; } && sh $(SKIPPED_LIST) Testing/Temporary/LastTest.log && exit $$status
