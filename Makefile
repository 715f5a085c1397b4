# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands a newcomer needs: `make run` and `make test`. Both install what is
# missing (apt-get, npm ci) before configuring and building. `make package` builds the .debs;
# `make demo` runs the app against its own simulated mouse, for a look without one.
# `make bench` prints the performance figures (bench/run-all).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run demo test bench build build-app package deps deps-test clean

run: deps build-app
	./$(BUILD_DIR)/src/app/tavrik

demo: deps build-app
	./$(BUILD_DIR)/src/app/tavrik --demo

test: deps-test
	tools/run-tests

bench: deps-test
	bench/run-all

build:
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the window and what it links: no tests, benchmarks or tools before it opens.
build-app:
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrik

# The Debian packages, tavrikctl_VERSION_ARCH.deb and tavrik_VERSION_ARCH.deb in the build tree,
# from a tree of their own that builds only what they hold: no tests, benchmarks, simulated
# mice or development tools.
PACKAGE_DIR ?= $(BUILD_DIR)-package
package: deps
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DTAVRIK_BUILD_TESTS=OFF -DTAVRIK_BUILD_HIDSIM=OFF \
	  -DTAVRIK_BUILD_DEV_TOOLS=OFF
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cpack --config $(PACKAGE_DIR)/CPackConfig.cmake -G DEB -B $(BUILD_DIR)

deps:
	tools/install-deps

deps-test:
	tools/install-deps --test

clean:
	rm -rf $(BUILD_DIR) build-*
