// Reads arbitrary bytes as a map into a fresh game controller and builds the
// segment of every segment item it holds, one after the other on this
// thread: the visual step, its job run inline, the second pass, then the
// collision step into a physics scene. The fuzzed map holds no definitions,
// so each road without a look takes one of three looks made here (plain,
// with shoulders, noise and a median, a city look with every line), and
// each road one of three terrain profile choices (none, a hill, a table of
// many points) and one of three railing choices (none, right, both sides;
// the railing model of the twelve parts, written here into a temporary
// folder), all chosen by its index, and up to three stamps of a 4 x 3 stamp
// made here, their count, materials, columns and rows read from the road's
// fuzzed fields; everything else (nodes, length, flags with terrain-only,
// half steps and the railing inversions, material and sidewalk indices,
// quad counts, railing offsets, heights) is the input's. The work is bounded: at most 64 items are built, and a road
// longer than 1000 m is refused by the builder itself. Roads also take
// vegetation schemes made here (vegetation_fuzz_schemes.h).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/management/base_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/segment/segment.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/railing_parts.h"
#include "../tests/support/railing_model_source.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "map_fuzz_setup.h"
#include "system/cvar.h"
#include "vegetation_fuzz_schemes.h"
#include "model/model_desc.h"
#include "model/model_file_writer.h"
#include "model/model_loaders.h"
#include "model/model_unit_types.h"
#include "render/resource_unit_tie.h"
#include "system/memory_server.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr size_t max_input = 1u << 20;
constexpr uint32_t max_built_items = 64;

// A temporary folder as the file system's root with the railing model in
// it, and the memory server its loads go through; kept for the process.
class railing_files_t {
public:
    static railing_files_t& get()
    {
        static railing_files_t* files = new railing_files_t;
        return *files;
    }

private:
    railing_files_t()
    {
        char pattern[] = "/tmp/trovik_map_build_fuzz.XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "";
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_);
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(16u << 20);
        loaders_ = make_model_loaders(&server_->manager());
        register_model_unit_types(1);
        put_model();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(get().folder_, ignored);
        });
    }

    // The twelve parts of the tests' railing.
    void put_model() const
    {
        model_desc_source_t desc;
        model_geom_source_t geom;
        test::twelve_part_railing(desc, geom, "a.mat", "b.mat");
        std::vector<uint8_t> bytes;
        std::string error;
        write_model_desc(desc, bytes, error);
        put("rail.zmd", bytes);
        bytes.clear();
        write_model_geom(geom, bytes, error);
        put("rail.zmg", bytes);
    }

    void put(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(folder_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::string folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<extension_loader_set_t> loaders_;
};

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

    owner_array_t<terrain_profile_u>& profiles = controller.resource_server->terrain_profiles;
    for (uint32_t points : {1u, 64u}) {
        owner_ptr_ret_t<terrain_profile_u> made = create_default_unit<terrain_profile_u>();
        const uint32_t index = profiles.count();
        if (!profiles.set_count(index + 1))
            std::abort();
        profiles[index].adopt(made);
        terrain_profile_u* profile = profiles.at(index);
        if (!profile->height.set_count(points) || !profile->step.set_count(points))
            std::abort();
        for (uint32_t i = 0; i < points; ++i) {
            profile->height[i] = float(i % 5) - 1.0f;
            profile->step[i] = float(i % 3) + 0.5f;
        }
    }
    // Three terrain materials after the fallback (empty ties serve), and a
    // 4 x 3 stamp of full and border cells.
    owner_ptr_ret_t<terrain_materials_u> materials = create_default_unit<terrain_materials_u>();
    controller.resource_server->terrain_materials.adopt(materials);
    if (!controller.resource_server->terrain_materials->material.set_count(4))
        std::abort();
    owner_ptr_ret_t<stamp_data_u> stamp = create_default_unit<stamp_data_u>();
    if (!controller.resource_server->stamps.set_count(1))
        std::abort();
    controller.resource_server->stamps[0].adopt(stamp);
    stamp_data_u& masks = *controller.resource_server->stamps.at(0);
    masks.size_a = 4;
    masks.size_b = 3;
    const uint32_t values[12] = {8, 12, 4, 1, 15, 15, 15, 15, 2, 3, 1, 5};
    if (!masks.values.set_count(12))
        std::abort();
    for (uint32_t i = 0; i < 12; ++i)
        masks.values[i] = values[i];
    owner_ptr_ret_t<railing_model_u> railing = create_default_unit<railing_model_u>();
    if (!controller.resource_server->railings.set_count(1))
        std::abort();
    controller.resource_server->railings[0].adopt(railing);
    controller.resource_server->railings.at(0)->model_desc.assign(load_model_desc("/rail.zmd"));
}

// Up to three stamps of the stamp above, their count, materials, columns
// and rows taken from the road's fuzzed fields (flag bits 20 and 21, the
// terrain material indices, the railing and model offsets).
void give_stamps(core_road_item_u& road, const core_resource_server_u& server)
{
    const uint32_t count = (road.item_flags >> 20) & 3;
    for (uint32_t k = 0; k < count; ++k) {
        owner_ptr_ret_t<stamp_item_u> made = create_default_unit<stamp_item_u>();
        stamp_item_u& stamp = *made.get();
        stamp.stamp.assign(server.stamps.at(0));
        stamp.material = int16_t(int16_t(k ? road.left.terrain_shader : road.right.terrain_shader) + int16_t(k) - 1);
        stamp.column = int16_t(k % 2 ? road.left.railing_offset : road.right.railing_offset) % 70;
        stamp.row = uint16_t(k % 2 ? road.left.model_offset : road.right.model_offset) % 300;
        const uint32_t n = road.stamps.count();
        if (!road.stamps.set_count(n + 1))
            std::abort();
        road.stamps[n].adopt(made);
    }
}

// The profile, railing and stamp choices of the road of this index.
void give_sides(core_road_item_u& road, const core_resource_server_u& server, uint32_t index)
{
    give_stamps(road, server);
    terrain_profile_u* profile = index % 3 == 0 ? nullptr : server.terrain_profiles.at(index % 3 - 1);
    railing_model_u* railing = server.railings.at(0);
    const uint32_t railings = (index / 3) % 3;
    for (road_side_t* side : {&road.right, &road.left}) {
        if (!side->terrain_profile)
            side->terrain_profile.assign(profile);
        if (!side->railing && railings != 0 && (side == &road.right || railings == 2))
            side->railing.assign(railing);
    }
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
    segment.build_collision(&item);
}

void load_and_build(file_t* file)
{
    owner_ptr_t<base_ctrl_u> controller(create_default_unit<base_ctrl_u>());
    give_looks(*controller.get());
    controller->physics_server = create_ode_physics_server();
    controller->physics_scene = controller->physics_server->create_scene(1.0f);
    if (controller->load_map(file, nullptr)) {
        fuzz::road_vegetation_t vegetation(*controller.get());
        const owner_array_t<road_look_u>& looks = controller->resource_server->road->road_look;
        uint32_t built = 0;
        for (uint32_t i = 0; i < controller->items.count() && built < max_built_items; ++i) {
            kdop_item_u* item = controller->items.at(i);
            if (!item || !item->is_live() || !unit_class_is_kind_of(item, &kdop_segment_item_u::descriptor))
                continue;
            if (auto* road = dynamic_cast<core_road_item_u*>(item)) {
                if (!road->look)
                    road->look.assign(looks.at(i % looks.count()));
                give_sides(*road, *controller->resource_server.get(), i);
            }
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
    railing_files_t::get();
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
