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
	@rm -rf build/test/test-results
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

# libFuzzer targets of fuzz/, each its own program, under ASan and UBSan,
# run one after the other for FUZZ_TIME seconds each (FUZZ_TARGETS picks a
# few). Seeds come from our own writers: archives packed by vkp_pack, images
# made by make_sample_images, and the effect and render-state files of data/.
FUZZ_TIME ?= 300
FUZZ_TARGETS ?= $(basename $(notdir $(wildcard fuzz/*.cpp)))
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIK_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS) vkp_pack make_sample_images
	@rm -rf build/fuzz/seed_src build/fuzz/seed_images && mkdir -p build/fuzz/seed_src/def/deep build/fuzz/corpus/zip_archive
	@printf 'unit : .a {\n}\n' > build/fuzz/seed_src/def/a.kul
	@printf 'deep deep deep deep deep deep\n' > build/fuzz/seed_src/def/deep/b.txt
	@printf '' > build/fuzz/seed_src/empty.txt
	@./build/fuzz/vkp_pack build/fuzz/seed_src build/fuzz/corpus/zip_archive/seed_deflated.vkp
	@./build/fuzz/vkp_pack --store build/fuzz/seed_src build/fuzz/corpus/zip_archive/seed_stored.vkp
	@mkdir -p build/fuzz/corpus/zip_archive_disk && cp build/fuzz/corpus/zip_archive/seed_*.vkp build/fuzz/corpus/zip_archive_disk/
	@mkdir -p build/fuzz/corpus/unit_reader
	@printf 'KulNunit\r\n{\r\nnode : a {\r\n s: "x\\x41"\r\n f_a: 1\r\n f_a[0]: &3f800000\r\n own: .b\r\n link: a\r\n}\r\n\r\nnode : .b {\r\n}\r\n\r\n}\r\n' > build/fuzz/corpus/unit_reader/seed_blocks.kul
	@printf 'KulNunit {\n@include "blocks.kul"\nnode : r { /* c */ v3: (1, 2, 3) q: (1; 0, 0, 0) kind: c # x\n@include "entries.kul"\n}\n@include "sub/deep.kul"\n}\n' > build/fuzz/corpus/unit_reader/seed_includes.kul
	@printf 'KulNunit{node:x{m:(1,0,0,0)(0,1,0,0)(0,0,1,0)(0,0,0,1) pl:(0,0,2)4 ps:(1,2,3)2(1;0,0,0) u:nil plain:0x10 b:"yes" blob:"d.bin" kind_a[]:1 u64_a[0]:nilu}}' > build/fuzz/corpus/unit_reader/seed_values.kul
	@./build/fuzz/make_sample_images build/fuzz/seed_images
	@for kind in tga dds png; do mkdir -p build/fuzz/corpus/$${kind}_decode && \
		cp build/fuzz/seed_images/texture/samples/*.$$kind build/fuzz/corpus/$${kind}_decode/; done
	@mkdir -p build/fuzz/corpus/rfx_parse build/fuzz/corpus/r_state_parse build/fuzz/corpus/mat_parse
	@cp $$(find data -name '*.rfx') build/fuzz/corpus/rfx_parse/
	@cp $$(find data -name '*.rs') build/fuzz/corpus/r_state_parse/
	@cp $$(find data -name '*.mat') build/fuzz/corpus/mat_parse/
	@for target in $(FUZZ_TARGETS); do \
		echo "== $$target"; \
		mkdir -p build/fuzz/corpus/$${target%_fuzz}; \
		dict=; [ -f fuzz/$${target%_fuzz}.dict ] && dict=-dict=fuzz/$${target%_fuzz}.dict; \
		./build/fuzz/$$target -max_total_time=$(FUZZ_TIME) -max_len=65536 $$dict build/fuzz/corpus/$${target%_fuzz} || exit 1; \
	done

clean:
	rm -rf build
