// Reads arbitrary bytes as a map into a fresh game controller and builds the
// segment of every segment item it holds, one after the other on this
// thread: the visual step, its job run inline, then the second pass. The
// fuzzed map holds no definitions, so each road without a look takes one of
// three looks made here (plain, with shoulders, noise and a median, a city
// look with every line), chosen by its index; everything else (nodes,
// length, flags, material and sidewalk indices, quad counts, heights) is
// the input's. The work is bounded: at most 64 items are built, and a road
// longer than 1000 m is refused by the builder itself. Roads also take
// vegetation schemes made here (vegetation_fuzz_schemes.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/management/base_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "map_fuzz_setup.h"
#include "system/cvar.h"
#include "vegetation_fuzz_schemes.h"
#include "render/resource_unit_tie.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr size_t max_input = 1u << 20;
constexpr uint32_t max_built_items = 64;

road_look_u* add_look(road_def_u& definition)
{
    const uint32_t index = definition.road_look.count();
    if (!definition.road_look.set_count(index + 1))
        std::abort();
    owner_ptr_ret_t<unit_base_t> made = create_default_unit<road_look_u>();
    definition.road_look[index].adopt(made);
    road_look_u* look = definition.road_look.at(index);
    look->road_size_left = look->road_size_right = 4.5f;
    return look;
}

void give_looks(core_ctrl_u& controller)
{
    owner_ptr_ret_t<core_resource_server_u> server = create_default_unit<core_resource_server_u>();
    controller.resource_server.adopt(server);
    owner_ptr_ret_t<road_def_u> definition = create_default_unit<road_def_u>();
    controller.resource_server->road.adopt(definition);
    road_def_u& road = *controller.resource_server->road.get();
    add_look(road);
    road_look_u* median = add_look(road);
    median->road_offset = 0.4f;
    median->shoulder_size_left = 1.0f;
    median->shoulder_size_right = 1.5f;
    median->shoulder_noise = 0.3f;
    median->road_trans_style = 2;
    road_look_u* city = add_look(road);
    city->center_line_left_style = 1;
    city->center_line_right_style = 2;
    city->center_line_left_width = city->center_line_right_width = 0.2f;
    city->outer_line_style = 4;
    city->inner_line_style = 2;
}

void build_segment(kdop_item_u& item)
{
    segment_t segment;
    segment.owner.assign(&item);
    while (!(segment.flags & SEGF_visual_done)) {
        segment.wait_for_job();
        if (!segment.build_visual(&item))
            return;
    }
    for (uint32_t step = 0; step < 64 && !(segment.flags & SEGF_second_pass_done); ++step) {
        segment.wait_for_job();
        if (!segment.build_second_pass(&item))
            return;
    }
    if (!(segment.flags & SEGF_second_pass_done))
        std::abort();
}

void load_and_build(file_t* file)
{
    owner_ptr_t<base_ctrl_u> controller(create_default_unit<base_ctrl_u>());
    give_looks(*controller.get());
    if (controller->load_map(file, nullptr)) {
        fuzz::road_vegetation_t vegetation(*controller.get());
        const owner_array_t<road_look_u>& looks = controller->resource_server->road->road_look;
        uint32_t built = 0;
        for (uint32_t i = 0; i < controller->items.count() && built < max_built_items; ++i) {
            kdop_item_u* item = controller->items.at(i);
            if (!item || !item->is_live() || !unit_class_is_kind_of(item, &kdop_segment_item_u::descriptor))
                continue;
            if (auto* road = dynamic_cast<core_road_item_u*>(item); road && !road->look)
                road->look.assign(looks.at(i % looks.count()));
            build_segment(*item);
            ++built;
        }
    }
    controller.reset();
    run_deferred_unit_destruction();
}

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    if (size > max_input)
        return 0;
    fuzz::map_fuzz_setup_once();
    // The road definition made here holds material ties, which only the
    // render layer's tie handler can let go of.
    static const bool ties = (install_render_resource_ties(), true);
    (void)ties;
    // What a started controller holds for the vegetation: the pattern, and
    // the detail at its full setting (near plants, shadows).
    static cvar_t detail = [] {
        cvar_t made{};
        std::strcpy(made.name, "g_detail_veg");
        std::strcpy(made.default_text, "2");
        return made;
    }();
    static const bool vegetation = (vegetation_pattern_tree_build(), cvar_register(&detail, false), true);
    (void)vegetation;
    mem_file_t file(data, uint32_t(size));
    load_and_build(&file);
    return 0;
}
