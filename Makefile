# Thin wrapper over CMake presets of our own: one build folder per flavour.
JOBS ?= $(shell nproc)
GEN := -G Ninja

.PHONY: run build test tsan bench fuzz deps clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS) --target trovik vkp_pack vkp_cipher

# The program finds its data two folders up: build/release/base.vkp.
run: build
	./build/release/bin/x64/trovik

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
# The seed archives are packed by our own writer from a small folder.
FUZZ_TIME ?= 300
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIK_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target zip_archive_fuzz unit_reader_fuzz vkp_pack
	@rm -rf build/fuzz/seed_src && mkdir -p build/fuzz/seed_src/def/deep build/fuzz/corpus/zip_archive
	@printf 'unit : .a {\n}\n' > build/fuzz/seed_src/def/a.kul
	@printf 'deep deep deep deep deep deep\n' > build/fuzz/seed_src/def/deep/b.txt
	@printf '' > build/fuzz/seed_src/empty.txt
	@./build/fuzz/vkp_pack build/fuzz/seed_src build/fuzz/corpus/zip_archive/seed_deflated.vkp
	@./build/fuzz/vkp_pack --store build/fuzz/seed_src build/fuzz/corpus/zip_archive/seed_stored.vkp
	./build/fuzz/zip_archive_fuzz -max_total_time=$(FUZZ_TIME) -max_len=65536 build/fuzz/corpus/zip_archive
	@mkdir -p build/fuzz/corpus/unit_reader
	@printf 'KulNunit\r\n{\r\nnode : a {\r\n s: "x\\x41"\r\n f_a: 1\r\n f_a[0]: &3f800000\r\n own: .b\r\n link: a\r\n}\r\n\r\nnode : .b {\r\n}\r\n\r\n}\r\n' > build/fuzz/corpus/unit_reader/seed_blocks.kul
	@printf 'KulNunit {\n@include "blocks.kul"\nnode : r { /* c */ v3: (1, 2, 3) q: (1; 0, 0, 0) kind: c # x\n@include "entries.kul"\n}\n@include "sub/deep.kul"\n}\n' > build/fuzz/corpus/unit_reader/seed_includes.kul
	@printf 'KulNunit{node:x{m:(1,0,0,0)(0,1,0,0)(0,0,1,0)(0,0,0,1) pl:(0,0,2)4 ps:(1,2,3)2(1;0,0,0) u:nil plain:0x10 b:"yes" blob:"d.bin" kind_a[]:1 u64_a[0]:nilu}}' > build/fuzz/corpus/unit_reader/seed_values.kul
	./build/fuzz/unit_reader_fuzz -max_total_time=$(FUZZ_TIME) -max_len=65536 -dict=fuzz/unit_reader.dict build/fuzz/corpus/unit_reader

clean:
	rm -rf build
