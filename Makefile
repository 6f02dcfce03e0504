# The two set-up commands of the README, plus helpers.
.PHONY: deps run test bench fuzz format clean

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

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
