// Loads arbitrary bytes as a model geometry and, when they pass its checks,
// reads every table the model classes use: parts, locators with their
// hookup names, bones, and each piece's arrays end to end (so a check that
// let an array past the file is seen by AddressSanitizer). Tables are walked
// up to the caps of model_fuzz_world.h; the per-vertex reads are bounded by
// the file's own size, which the checks tie them to.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_desc.h"
#include "model/model_file_writer.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "model_fuzz_world.h"

namespace {

// Gives the fuzzed geometry a descriptor that fits it, since an object is made through a
// descriptor: the counts come from the geometry, the file goes beside it under the same base name,
// and the loaded descriptor then makes the objects.
void make_objects(zarel::fuzz::model_fuzz_world_t& world, const zarel::model_geom_u& geom)
{
    using namespace zarel;
    // Too large a geometry is turned away whole, not walked up to the caps as in the table reads,
    // because the descriptor needs an entry for each part.
    if (geom.get_part_count() > fuzz::max_parts || geom.get_piece_count() > fuzz::max_pieces)
        return;
    model_desc_source_t source;
    // The highest index in use plus one: pieces using materials 0 and 5 need 6 paths, though four
    // of them go unused.
    for (uint32_t p = 0; p < geom.get_piece_count(); ++p)
        source.material_count = std::max(source.material_count, geom.get_piece_material_index(p) + 1);
    // One piece can name a huge index, so the piece cap doesn't bound this count; it must be
    // checked before a path string is built for each material.
    if (source.material_count > fuzz::max_pieces)
        return;
    source.looks = {"day"};
    source.variants = {"full"};
    source.material_paths.resize(1);
    for (uint32_t m = 0; m < source.material_count; ++m)
        source.material_paths[0].push_back("m" + std::to_string(m) + ".mat");
    // Even parts get "visible" 1 and odd ones 0, a single value each because there is a single
    // variant.
    for (uint32_t p = 0; p < geom.get_part_count(); ++p)
        source.parts.push_back({{"visible", 0, {p % 2 ? 0u : 1u}, ""}});
    std::vector<uint8_t> bytes;
    std::string error;
    if (!write_model_desc(source, bytes, error))
        return;
    world.put("/fuzz/geom.zmd", bytes.data(), bytes.size());
    model_desc_u* desc = load_model_desc("/fuzz/geom.zmd");
    if (!desc)
        return;
    const model_packet_map_t packets;
    // exercise() destroys the object it is given and accepts null, so each pass makes its own.
    for (bool rigid : {false, true})
        world.exercise(desc->create_object(0, 0, packets, rigid));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    // Null means the input was over the size limit and nothing was written, so there is nothing to
    // flush.
    fuzz::model_fuzz_world_t* world = fuzz::model_fuzz_input("/fuzz/geom.zmg", data, size);
    if (!world)
        return 0;
    if (model_geom_u* geom = load_model_geom("/fuzz/geom.zmg")) {
        uint64_t sum = 0;
        float sphere[4];
        geom->get_bounding_sphere(-1, sphere);
        for (uint32_t p = 0; p < std::min(geom->get_part_count(), fuzz::max_parts); ++p) {
            uint32_t count = 0, first = 0;
            geom->get_part_pieces(p, count, first);
            sum += count + first;
            geom->get_part_locators(p, count, first);
            sum += count + first;
        }
        for (uint32_t l = 0; l < std::min(geom->get_locator_count(), fuzz::max_parts); ++l) {
            float transform[8];
            geom->get_locator_transform(l, transform);
            sum += geom->get_locator_hookup(l).size();
            sum += uint64_t(geom->find_locator(token_t{zarel::model_token_bits(geom->get_locator(l)->name)}));
        }
        const uint32_t bones = geom->get_bone_count();
        if (bones)
            sum += geom->get_bones()[bones - 1].parent;
        const bool skinned = bones != 0;
        for (uint32_t p = 0; p < std::min(geom->get_piece_count(), fuzz::max_pieces); ++p) {
            const zmg_piece_t* piece = geom->get_piece(p);
            const uint32_t n = piece->vertex_count;
            geom->get_bounding_sphere(int32_t(p), sphere);
            // With no vertices the last-element indices would wrap round. For n = 3 the reads
            // below land on elements 8, 8, 5 and 2, and on 11 for tangents.
            if (n) {
                // Comparing with zero adds 0 or 1; converting an arbitrary float, perhaps a NaN,
                // to an integer would be undefined.
                sum += uint64_t(geom->get_piece_positions(p)[3 * n - 1] != 0.0f);
                sum += uint64_t(geom->get_piece_normals(p)[3 * n - 1] != 0.0f);
                sum += uint64_t(geom->get_piece_texcoords(p)[2 * n - 1] != 0.0f);
                sum += geom->get_piece_colors(p)[n - 1];
                if (const uint32_t* second = geom->get_piece_second_colors(p))
                    sum += second[n - 1];
                if (const float* tangents = geom->get_piece_tangents(p))
                    sum += uint64_t(tangents[4 * n - 1] != 0.0f);
            }
            const uint16_t* indices = geom->get_piece_indices(p);
            for (uint32_t i = 0; i < piece->index_count; ++i)
                sum += indices[i];
            if (skinned && n) {
                // Every vertex reaches its set's last influence; the first
                // four stand for the rest.
                const uint16_t* sets = geom->get_piece_weight_sets(p);
                const uint32_t influences = piece->influences;
                for (uint32_t v = 0; v < n; ++v) {
                    // Widened before multiplying so the product can't wrap in 32 bits. Set 2 with
                    // 2 influences starts at entry 4.
                    const uint64_t at = uint64_t(sets[v]) * influences;
                    // With 6 influences k runs from 2 to 5; with 4 or fewer it starts at 0, as the
                    // unsigned subtraction would otherwise wrap.
                    for (uint32_t k = influences > 4 ? influences - 4 : 0; k < influences; ++k)
                        sum += geom->get_piece_bone_indices(p)[at + k] + geom->get_piece_weights(p)[at + k];
                }
            }
            sum += geom->get_piece_material_index(p);
        }
        // The volatile store keeps the compiler from dropping the reads summed above.
        volatile uint64_t sink = sum;
        (void)sink;
        make_objects(*world, *geom);
    }
    // Runs after a failed load too, and only once geom is no longer used, since the flush drops
    // unheld items.
    world->flush();
    return 0;
}
