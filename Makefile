# The two set-up commands of the README, plus helpers.
.PHONY: deps run test bench fuzz install package format clean

PREFIX ?= /usr/local
# What install and package take from the release build: nothing the tests or benchmarks need.
installed = tarvell tarvell-cli Ferrox tarvell_desktop_files

deps:
	scripts/install-deps

# Only what running needs: the program, the command-line tool and the report library they load.
run: deps
	cmake --preset release
	cmake --build --preset run
	scripts/run-samples

test:
	scripts/install-deps --test
	cmake --preset test
	cmake --build --preset test
	ctest --preset test

bench: deps
	cmake --preset release
	cmake --build --preset release
	scripts/run-bench build/release

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/run-fuzz build/fuzz 120

# The program, tarvell-cli, the report library and the desktop files under $(PREFIX); DESTDIR
# stages them elsewhere. The package manager's triggers watch /usr only, so a real install
# updates the file-type and menu caches under the prefix itself.
install: deps
	cmake --preset release
	cmake --build build/release --target $(installed)
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)" --strip
	if [ -z "$(DESTDIR)" ]; then \
	  ! command -v update-mime-database >/dev/null || update-mime-database "$(PREFIX)/share/mime"; \
	  ! command -v update-desktop-database >/dev/null || \
	    update-desktop-database -q "$(PREFIX)/share/applications"; \
	fi

# The Debian package, build/release/tarvell_<version>_<arch>.deb.
package: deps
	cmake --preset release
	cmake --build build/release --target $(installed)
	cd build/release && cpack -G DEB

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
