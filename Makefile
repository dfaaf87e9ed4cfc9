# Thin wrapper over CMake presets of our own: one build folder per flavour.
JOBS ?= $(shell nproc)
GEN := -G Ninja

.PHONY: run build test tsan bench fuzz deps clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS) --target trovik

run: build
	./build/release/trovik

test: deps
	@cmake -S . -B build/test $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTROVIK_SANITIZE=ON -DTROVIK_TESTS=ON >/dev/null
	@cmake --build build/test -j $(JOBS)
	@cd build/test && ctest --output-on-failure -j $(JOBS)

# The worker pool under ThreadSanitizer.
tsan: deps
	@cmake -S . -B build/tsan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTROVIK_TESTS=ON -DTROVIK_TSAN=ON >/dev/null
	@cmake --build build/tsan -j $(JOBS)
	@cd build/tsan && ctest --output-on-failure -j $(JOBS) -R worker

bench: deps
	@cmake -S . -B build/bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DTROVIK_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS) --target trovik_bench
	./build/bench/trovik_bench

# libFuzzer targets of fuzz/, each its own program, under ASan and UBSan.
FUZZ_TIME ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIK_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target zip_archive_fuzz
	@mkdir -p build/fuzz/corpus/zip_archive
	./build/fuzz/zip_archive_fuzz -max_total_time=$(FUZZ_TIME) build/fuzz/corpus/zip_archive fuzz/corpus/zip_archive

clean:
	rm -rf build
