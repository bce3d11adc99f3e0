# Thin wrapper over CMake: every target installs what is missing, configures and builds.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
# Where `make install` puts the suite: /usr/local for every user (as root), ~/.local for one.
PREFIX ?= /usr/local

.PHONY: deps configure build run test sanitize install package clean

# `make test` also installs the servers its tests start on loopback; `make run` does not.
test: DEPS_FLAGS = --test

deps:
	scripts/setup-deps $(DEPS_FLAGS)

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-sample $(BUILD)

test: build
	cd $(BUILD) && dbus-run-session -- ctest --output-on-failure -j $(JOBS)

sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_ARGS="-DSV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Installs the programs, launchers, file types, icons, D-Bus files and manual pages under PREFIX,
# then tells the desktop about the new file types and launchers (not when staging into DESTDIR).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -z "$(DESTDIR)" ]; then \
	    update-mime-database "$(PREFIX)/share/mime" 2>/dev/null || true; \
	    update-desktop-database -q "$(PREFIX)/share/applications" 2>/dev/null || true; \
	    gtk-update-icon-cache -q -t "$(PREFIX)/share/icons/hicolor" 2>/dev/null || true; \
	fi

# The Debian package, $(BUILD)/sarvio_<version>_amd64.deb.
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
