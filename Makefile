# Thin wrapper over CMake presets of our own: one build folder per flavour.
JOBS ?= $(shell nproc)
GEN := -G Ninja

.PHONY: run preview build test tsan bench fuzz deps clean soak

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS) --target trovik vkp_pack vkp_cipher

# The program finds its data two folders up: build/release/base.vkp.
# ARGS are its command line, e.g. make run ARGS="-preview sample".
ARGS ?=
run: build
	./build/release/bin/x64/trovik $(ARGS)

# A drive of the sample truck on the sample map.
preview: build
	./build/release/bin/x64/trovik -preview sample $(ARGS)

# Ten minutes of scripted driving (throttle, full lock, hard braking,
# reversing, every camera) on the release program, every frame timed; it
# prints the worst frame. SOAK_SECONDS sets the drive's game time.
SOAK_SECONDS ?= 600
soak: build
	@cmake --build build/release -j $(JOBS) --target drive_soak
	./build/release/drive_soak ./build/release/bin/x64/trovik $(SOAK_SECONDS)

# The layer check comes first: an include that goes up the layers fails the
# run before anything is built (cmake/layers.txt, cmake/layer_allowances.txt).
# So does a relative link of README.md or docs/ to a file or heading that is
# not there.
# The sanitized build compiles with clang: it builds the tests in half the
# time GCC takes for the same checks (the release program stays on GCC, so
# both compilers see the engine). CMake drops the other settings of a
# folder whose compiler changes, so such a folder starts its set-up afresh.
TEST_CC ?= clang
TEST_CXX ?= clang++
test: deps
	@scripts/check_layers.sh
	@scripts/check_doc_links.sh
	@if [ -f build/test/CMakeCache.txt ] && \
	    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?$(TEST_CXX)$$' build/test/CMakeCache.txt; then \
	  rm -rf build/test/CMakeCache.txt build/test/CMakeFiles/[0-9]*; fi
	@cmake -S . -B build/test $(GEN) -DCMAKE_C_COMPILER=$(TEST_CC) -DCMAKE_CXX_COMPILER=$(TEST_CXX) \
	  -DCMAKE_BUILD_TYPE=Debug -DTROVIK_SANITIZE=ON -DTROVIK_TESTS=ON >/dev/null
	@cmake --build build/test -j $(JOBS)
	@rm -rf build/test/test-results
	@cd build/test && ctest --output-on-failure -j $(JOBS)

# Every suite under ThreadSanitizer: most suites start the file system's IO
# thread, so running them all is the only way none is missed. The suites that
# put code on several threads on purpose carry the label "threads"
# (`ctest -L threads` in build/tsan runs just those).
tsan: deps
	@cmake -S . -B build/tsan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTROVIK_TESTS=ON -DTROVIK_TSAN=ON >/dev/null
	@cmake --build build/tsan -j $(JOBS)
	@cd build/tsan && ctest --output-on-failure -j $(JOBS)

# Each benchmark file is a program of its own, run in its own process: a
# family run after another would inherit its heap and threads. BENCH_ARGS go
# to every program, e.g. BENCH_ARGS=--benchmark_filter=map.
BENCH_ARGS ?=
bench: deps
	@cmake -S . -B build/bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DTROVIK_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS) --target trovik_bench
	@scripts/run_benchmarks.sh build/bench $(BENCH_ARGS)

# libFuzzer targets of fuzz/, each its own program, under ASan and UBSan,
# run one after the other for FUZZ_TIME seconds each (FUZZ_TARGETS picks a
# few). Seeds come from our own writers: archives packed by vkp_pack, images
# made by make_sample_images, fonts by make_fonts, clips by make_test_video,
# sounds by make_test_sound, maps and sign records by make_sample_maps, the editor-saved sample map and its
# damaged copies by make_map (editor_sample_maps), shader objects by
# make_shader_objects, models, k-DOP trees and prefab descriptors by make_models, UI scripts by
# make_ui_scripts, and the
# effect, render-state and definition files of data/; the unit and definition
# text seeds name the include layouts their targets lay out.
FUZZ_TIME ?= 300
FUZZ_TARGETS ?= $(basename $(notdir $(wildcard fuzz/*.cpp)))
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIK_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS) vkp_pack make_sample_images make_fonts make_test_video make_test_sound make_sample_maps make_shader_objects make_models make_ui_scripts make_dialog_templates editor_sample_maps undo_snapshot_fuzz
	@rm -rf build/fuzz/seed_src build/fuzz/seed_images build/fuzz/seed_shaders && mkdir -p build/fuzz/seed_src/def/deep build/fuzz/corpus/zip_archive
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
	@printf 'KulNunit {\nnode : a {\n@include "two.kul"\n@include "entries.kul"\n}\n@include "blocks.kul"\n}\n' > build/fuzz/corpus/unit_reader/seed_consecutive.kul
	@cp data/base/def/location_storage.kul data/base/def/mission_point/mission_points.kul data/base/def/cargo/cargo_storage.kul data/base/def/cargo/premium_cargo_storage.kul build/fuzz/corpus/unit_reader/
	@printf 'KulNunit {\njob_data : .offer {\n cargo_name: "cargo.crates"\n cargo_special: true\n fuel_relative: 0\n weather_uglier_constraint: -0.5\n}\nlocation_progress : .progress {\n location: "location.default"\n exp_points: nil\n special_cargo_pool[]: "cargo.glass"\n special_cargo_recycle_delay: -2\n cargo_history[0]: "cargo.windmill"\n}\n}\n' > build/fuzz/corpus/unit_reader/seed_career_offer.kul
	@printf 'KulNunit {\nprofile : .a {\n id: 0\n driver_name: "zero"\n}\nprofile : .b {\n id: 3\n time_created: 1700000000\n}\nprofile : .c {\n id: 3\n}\nprofile : .d {\n id: 4294967295\n}\n}\n' > build/fuzz/corpus/unit_reader/seed_profiles.kul
	@printf 'KulNunit {\ngame_state : .s {\n game_time: 1e30\n truck: .t\n trailers[]: .x\n trailers[]: .y\n vehicle_positions[]: (1, 2, 3) (1; 0, 0, 0)\n actor_lights_high_beam: true\n}\nvehicle : .t {\n}\nvehicle : .x {\n}\nvehicle : .y {\n}\n}\n' > build/fuzz/corpus/unit_reader/seed_game_state.kul
	@printf 'KulNunit {\ngame_state : .s {\n game_time: &7fc00000\n time_compression_coef: &7f800000\n}\n}\n' > build/fuzz/corpus/unit_reader/seed_game_state_nan.kul
	@for layout in ring_a chain/c0 fan/fan0; do \
		printf 'KulNunit {\nnode : a {\n@include "%s.kul"\n}\n}\n' $$layout > build/fuzz/corpus/unit_reader/seed_$$(basename $$layout).kul; done
	@printf 'KulNunit {\nui::history_storage : .h {\n}\n}\n' > build/fuzz/corpus/unit_reader/seed_history_empty.kul
	@for n in 25 30; do { printf 'KulNunit {\nui::history_storage : .h {\n'; i=0; while [ $$i -lt $$n ]; do \
		printf ' item[]: "line %d"\n' $$i; i=$$((i+1)); done; printf '}\n}\n'; } > build/fuzz/corpus/unit_reader/seed_history_$$n.kul; done
	@{ printf 'KulNunit {\nui::history_storage : .h {\n item[]: "'; head -c 4000 /dev/zero | tr '\0' 'w'; \
		printf '"\n item[]: "say \\"hi\\" \\\\ there"\n item[0]: ""\n}\n}\n'; } > build/fuzz/corpus/unit_reader/seed_history_long.kul
	@mkdir -p build/fuzz/corpus/def_document
	@# Seeds are named by their path: two data files may share a base name.
	@for f in $$(find data -name '*.def'); do cp $$f build/fuzz/corpus/def_document/$$(echo $$f | tr / _); done
	@printf 'def a { x:1 def inner { z:3 } }\ndef b : a { y:2 }\ndef c { def d : /b {} }\ndef a.q { k:v }\n' > build/fuzz/corpus/def_document/seed_inherit.def
	@printf 'extdefs "ext.def"\n@include "both.def"\n@include "keys.def"\ndef zz : grave { k:1 }\n' > build/fuzz/corpus/def_document/seed_includes.def
	@printf 'extdefs "ping.def"\n' > build/fuzz/corpus/def_document/seed_ring.def
	@printf '@include "f0.def"\n' > build/fuzz/corpus/def_document/seed_fan.def
	@./build/fuzz/make_sample_images build/fuzz/seed_images
	@for kind in tga dds png; do mkdir -p build/fuzz/corpus/$${kind}_decode && \
		cp build/fuzz/seed_images/texture/samples/*.$$kind build/fuzz/corpus/$${kind}_decode/; done
	@mkdir -p build/fuzz/corpus/rfx_parse build/fuzz/corpus/r_state_parse build/fuzz/corpus/mat_parse
	@cp $$(find data -name '*.rfx') build/fuzz/corpus/rfx_parse/
	@cp $$(find data -name '*.rs') build/fuzz/corpus/r_state_parse/
	@cp $$(find data -name '*.mat') build/fuzz/corpus/mat_parse/
	@rm -rf build/fuzz/seed_fonts && ./build/fuzz/make_fonts build/fuzz/seed_fonts
	@mkdir -p build/fuzz/corpus/font_parse build/fuzz/corpus/zml_layout build/fuzz/corpus/ogg_theora
	@cp build/fuzz/seed_fonts/font/latin/*.font build/fuzz/corpus/font_parse/
	@printf '\000<font face=f type=1 xscale=2>AV<br>Ta</font><img src=/pic.mat width=-5 height=4 left=p16>' > build/fuzz/corpus/zml_layout/seed_tags.txt
	@printf '\004<align hstyle=center vstyle=bottom right=-10 adjust=ceil>\\rWord words <nowrap>more</nowrap><hbr>x</align>' > build/fuzz/corpus/zml_layout/seed_align.txt
	@printf '\001<verbatim><br>\\q</verbatim><img src=/pic.mat xscale=repeat yscale=stretch ka=center><offset hshift=3 vshift=-2><ret>' > build/fuzz/corpus/zml_layout/seed_images.txt
	@./build/fuzz/make_test_video build/fuzz/corpus/ogg_theora/seed_64x48.ogv 64 48 4 10
	@./build/fuzz/make_test_video build/fuzz/corpus/ogg_theora/seed_17x9.ogv 17 9 2 25
	@./build/fuzz/make_test_video build/fuzz/corpus/ogg_theora/seed_422.ogv 32 24 3 10 422
	@./build/fuzz/make_test_video build/fuzz/corpus/ogg_theora/seed_huge.ogv 64 16 1 10 huge
	@./build/fuzz/make_test_video build/fuzz/corpus/ogg_theora/seed_broken.ogv 32 32 1 10 broken
	@mkdir -p build/fuzz/corpus/sound_ogg
	@./build/fuzz/make_test_sound build/fuzz/corpus/sound_ogg/seed_mono.ogg 1 22050 22050
	@./build/fuzz/make_test_sound build/fuzz/corpus/sound_ogg/seed_music.ogg 2 44100 66150
	@./build/fuzz/make_test_sound build/fuzz/corpus/sound_ogg/seed_loop.ogg 1 22050 11025
	@./build/fuzz/make_test_sound build/fuzz/corpus/sound_ogg/seed_truncated.ogg 1 22050 22050 truncated
	@./build/fuzz/make_test_sound build/fuzz/corpus/sound_ogg/seed_chained.ogg 1 22050 11025 chained 2 44100
	@./build/fuzz/make_test_sound build/fuzz/corpus/sound_ogg/seed_short_loop.ogg 1 22050 1100
	@mkdir -p build/fuzz/corpus/map_file build/fuzz/corpus/sign_record && \
		./build/fuzz/make_sample_maps build/fuzz/corpus/map_file build/fuzz/corpus/sign_record
	@mkdir -p build/fuzz/corpus/undo_snapshot && \
		TROVIK_WRITE_UNDO_SEEDS=build/fuzz/corpus ./build/fuzz/undo_snapshot_fuzz -runs=0 >/dev/null 2>&1
	@# The editor's load: the sample map as the editor saves it, without its block, with another tag and cut in its core data.
	@mkdir -p build/fuzz/corpus/editor_map_load && cp build/fuzz/data/editor_maps/*.mbd build/fuzz/corpus/editor_map_load/
	@mkdir -p build/fuzz/corpus/map_build && cp build/fuzz/corpus/map_file/* build/fuzz/corpus/map_build/
	@./build/fuzz/make_shader_objects build/fuzz/seed_shaders
	@mkdir -p build/fuzz/corpus/shader_object
	@cp build/fuzz/seed_shaders/shader/* build/fuzz/corpus/shader_object/
	@rm -rf build/fuzz/seed_models && ./build/fuzz/make_models data/models build/fuzz/seed_models
	@for kind in model_desc:zmd model_geom:zmg model_anim:zma model_coll:zmc kdop_tree:btr prefab_desc:ppd; do \
		mkdir -p build/fuzz/corpus/$${kind%%:*} && \
		cp $$(find build/fuzz/seed_models -name "*.$${kind##*:}") build/fuzz/corpus/$${kind%%:*}/; done
	@cp fuzz/seeds/model_coll/*.zmc build/fuzz/corpus/model_coll/
	@mkdir -p build/fuzz/corpus/stamp_file
	@printf '\002\003\012\013\014\015\016\377' > build/fuzz/corpus/stamp_file/seed_2x3.stamp
	@printf '\002\003\012\013\014\015' > build/fuzz/corpus/stamp_file/seed_short.stamp
	@printf '\377\377\001' > build/fuzz/corpus/stamp_file/seed_large_grid.stamp
	@printf '\004' > build/fuzz/corpus/stamp_file/seed_one_byte.stamp
	@mkdir -p build/fuzz/corpus/substance_file && cp data/base/material/material.db build/fuzz/corpus/substance_file/seed_material.db
	@# A flow file is chosen by an even first byte, a saved weather by an odd one.
	@mkdir -p build/fuzz/corpus/weather_flow && printf '\000' > build/fuzz/corpus/weather_flow/seed_sample_flow.bin && \
		cat data/base/def/weather/default_flow.kul >> build/fuzz/corpus/weather_flow/seed_sample_flow.bin
	@cp fuzz/seeds/weather_flow/*.bin build/fuzz/corpus/weather_flow/
	@rm -rf build/fuzz/seed_ui && ./build/fuzz/make_ui_scripts data/ui/windows.txt build/fuzz/seed_ui
	@mkdir -p build/fuzz/corpus/ui_script && for f in $$(cd build/fuzz/seed_ui && find . -name '*.kul'); do \
		cp build/fuzz/seed_ui/$$f build/fuzz/corpus/ui_script/$$(echo $${f#./} | tr / _); done
	@cp fuzz/seeds/ui_script/*.kul build/fuzz/corpus/ui_script/
	@mkdir -p build/fuzz/corpus/dialog_template && ./build/fuzz/make_dialog_templates build/fuzz/corpus/dialog_template
	@mkdir -p build/fuzz/corpus/bug_notes && cp fuzz/seeds/bug_notes/*.txt build/fuzz/corpus/bug_notes/
	@mkdir -p build/fuzz/corpus/pois && cp fuzz/seeds/pois/*.txt build/fuzz/corpus/pois/
	@# Two bytes give the table's (or the value's) length, little-endian; the rest follows.
	@mkdir -p build/fuzz/corpus/localize build/fuzz/corpus/template_value
	@for f in data/languages/*.txt; do \
		grep -v '^#' $$f | sed 's/ = /=/' > build/fuzz/seed_table.txt; n=$$(wc -c < build/fuzz/seed_table.txt); \
		{ printf "\\$$(printf %o $$((n % 256)))\\$$(printf %o $$((n / 256)))"; cat build/fuzz/seed_table.txt; \
		  printf 'Press @@ui_ok@@: @@ui_confirm_quit@@ @@ui_paused_title@@ @@missing@@ @@open'; \
		} > build/fuzz/corpus/localize/seed_$$(basename $$f .txt); done
	@n=0; grep -ho '"[^"]*%[0-9][^"]*"' data/base/ui/template/*.kul | tr -d '"' | while IFS= read -r t; do n=$$((n + 1)); \
		{ printf '\011\000OK|Cancel'; printf '%s' "$$t"; } > build/fuzz/corpus/template_value/seed_$$n; done
	@printf '\025\000a|b|c|d|e|f|g|h|i|j|k%%10 %%1 %%9' > build/fuzz/corpus/template_value/seed_eleven_parts
	@printf '\010\000%%1|%%0||C%%0 %%1 %%2' > build/fuzz/corpus/template_value/seed_parts_hold_placeholders
	@for target in $(FUZZ_TARGETS); do \
		echo "== $$target"; \
		mkdir -p build/fuzz/corpus/$${target%_fuzz}; \
		dict=; [ -f fuzz/$${target%_fuzz}.dict ] && dict=-dict=fuzz/$${target%_fuzz}.dict; \
		LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan_suppressions.txt \
			./build/fuzz/$$target -max_total_time=$(FUZZ_TIME) -max_len=65536 -timeout=60 $$dict build/fuzz/corpus/$${target%_fuzz} || exit 1; \
	done

clean:
	rm -rf build
