// Loads arbitrary bytes as a model descriptor and, when they pass its
// checks, runs every lookup over the first looks, variants and parts, then
// binds our geometry beside it and makes objects of its first and last
// look and variant. The input's own counts are capped (see
// model_fuzz_world.h), so one input's work stays small whatever it claims.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/model_desc.h"
#include "model/model_object.h"
#include "model_fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    fuzz::model_fuzz_world_t* world = fuzz::model_fuzz_input("/fuzz/in.zmd", data, size);
    if (!world)
        return 0;
    if (model_desc_u* desc = load_model_desc("/fuzz/in.zmd")) {
        uint64_t sum = 0;
        const uint32_t looks = std::min(desc->get_look_count(), fuzz::max_looks);
        const uint32_t variants = std::min(desc->get_variant_count(), fuzz::max_variants);
        const uint32_t parts = std::min(desc->get_part_count(), fuzz::max_parts);
        const uint32_t materials = std::min(desc->get_material_count(), fuzz::max_looks);
        for (uint32_t l = 0; l < looks; ++l) {
            sum += uint64_t(desc->find_look(desc->get_look_name(l)));
            for (uint32_t m = 0; m < materials; ++m) {
                std::string path;
                desc->get_material_path(path, l, m);
                sum += path.size();
            }
        }
        for (uint32_t v = 0; v < variants; ++v)
            sum += uint64_t(desc->find_variant(desc->get_variant_name(v)));
        for (uint32_t p = 0; p < parts; ++p) {
            std::string text;
            sum += desc->get_part_string(text, "label", 0, p) ? text.size() : 0;
            for (uint32_t v = 0; v < variants; ++v) {
                uint32_t value = 0;
                sum += desc->get_part_value("visible", value, p, v) ? value : 0;
            }
        }
        sum += desc->find_look_by_name("day");
        if (model_inst_u* inst = desc->create_inst("day", "full", true)) {
            sum += inst->piece_count;
            destroy_unit(inst);
        }
        if (desc->ensure_geometry()) {
            for (uint32_t l = 0; l < looks; ++l)
                for (uint32_t m = 0; m < materials; ++m) {
                    std::string path;
                    desc->get_resolved_material_path(path, l, m);
                    sum += path.size();
                }
            desc->release_geometry_locks();
        }
        const model_packet_map_t packets;
        if (desc->get_look_count() && desc->get_variant_count()) {
            world->exercise(desc->create_object(0, 0, packets, false));
            model_object_u* last = desc->create_object(int32_t(desc->get_look_count() - 1),
                                                       int32_t(desc->get_variant_count() - 1), packets, true);
            if (last)
                last->set_variant(0);
            world->exercise(last);
        }
        volatile uint64_t sink = sum;
        (void)sink;
    }
    world->flush();
    return 0;
}
