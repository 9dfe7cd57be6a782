# Entry points named in the README.
.PHONY: deps run test release dev package package-fresh-install clean format

deps:
	scripts/install-deps

release: deps
	cmake --preset release
	cmake --build --preset release

dev: deps
	cmake --preset dev
	cmake --build --preset dev

run: release
	@if [ -x build/release/nimbra ]; then build/release/nimbra; \
	else build/release/nimbra-convert --help; fi

test: dev
	ctest --preset dev

# The Debian package build/package/nimbra_<version>_<arch>.deb, built from what is committed
# (HEAD, exported to build/package/source), not from edits in progress in this tree: a Release
# build of its own with Debian's hardening flags (no debug information: the package is stripped
# anyway), the engine's libraries linked as shared libraries so that their security updates
# reach the programs, then CPack, a check for source-tree paths in the files, and lintian.
PACKAGE_DIR := build/package
PACKAGE_SOURCE := $(PACKAGE_DIR)/source
PACKAGE_BUILD := $(PACKAGE_DIR)/build
BUILDFLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g \
	DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get

package:
	scripts/install-deps --package
	@# A private index: files that HEAD did not change stay untouched (no rebuild), files it
	@# removed are removed.
	mkdir -p $(PACKAGE_SOURCE)
	GIT_INDEX_FILE=$(CURDIR)/$(PACKAGE_DIR)/source.index \
		git --work-tree=$(PACKAGE_SOURCE) read-tree -u --reset HEAD
	cmake -S $(PACKAGE_SOURCE) -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_INSTALL_PREFIX=/usr -DNIMBRA_BUILD_TESTS=OFF -DNIMBRA_STATIC_CLI=OFF \
		-DCMAKE_C_FLAGS="$$($(BUILDFLAGS) CFLAGS) $$($(BUILDFLAGS) CPPFLAGS)" \
		-DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CXXFLAGS) $$($(BUILDFLAGS) CPPFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build $(PACKAGE_BUILD) -j 2
	rm -f $(PACKAGE_DIR)/nimbra_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB -B $(CURDIR)/$(PACKAGE_DIR)
	@unpacked=$$(mktemp -d) && dpkg-deb -x $(PACKAGE_DIR)/nimbra_*.deb $$unpacked && \
	if grep -rlF "$(CURDIR)" $$unpacked; then \
		echo "package: the files above hold paths of the source tree" >&2; rm -rf $$unpacked; exit 1; \
	fi; rm -rf $$unpacked
	lintian --info $(PACKAGE_DIR)/nimbra_*.deb

# Installs the package with apt into a fresh minimal Debian 12 (debootstrap; root and the Debian
# mirror needed) and runs the installed programs there.
package-fresh-install: package
	tests/install/FreshInstallTest.sh $(PACKAGE_DIR)/nimbra_*.deb $(PACKAGE_DIR)/fresh

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
