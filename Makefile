# Entry points named in the README.
.PHONY: deps run test release dev clean format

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

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
