# Thin wrappers: everything real lives in scripts/ and the CMake presets.
.PHONY: run test bench build fuzz

build:
	scripts/bootstrap
	cmake --preset debug
	cmake --build --preset debug

run:
	scripts/run

test:
	scripts/test

bench:
	scripts/bench

fuzz:
	scripts/bootstrap
	scripts/fuzz
