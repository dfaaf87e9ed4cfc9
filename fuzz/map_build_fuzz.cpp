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
// quad counts, railing offsets, heights) is the input's. Each model item
// without a definition, buildings item without a scheme and prefab without
// a model takes one made here from files of our own writer (a model with the
// parts every builder looks for and a shadow size, a four-node descriptor
// with terrain edge points, a building model and an alternate one); their
// scales, angles, origins, terrain words, building words and choices are
// the input's. The work is bounded: at most 64 items are built, and a road
// longer than 1000 m is refused by the builder itself. Roads and prefabs also
// take vegetation schemes made here (vegetation_fuzz_schemes.h).
#include <stdlib.h>

#include <cmath>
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
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/world/prefab_desc_file.h"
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
#include "render/render_proto.h"
#include "render/resource_unit_tie.h"
#include "system/memory_server.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr size_t max_input = 1u << 20;
constexpr uint32_t max_built_items = 64;

// A temporary folder as the file system's root with the railing model and
// the model, layout and definitions of the other item kinds in it, and the
// memory server its loads go through; kept for the process.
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
        render_buffers_create();
        put_model();
        put_item_model("block.zmd", "block.zmg",
                       {"vis", "ntl", "coll", "wcoll", "shadow", "base0", "base1", "top0", "acc1", "acc3", "veg_a"});
        put_item_model("row.zmd", "row.zmg", {"start", "center", "end5m", "startcol", "centercol5m", "coll"});
        put_layout();
        put_text("model.kul", "model_def : model.block {\n model_desc: \"/block.zmd\"\n shadow_size: (2, 3, 4)\n}\n");
        put_text("bmodel.kul", "building_model : bld_model.block {\n model_desc: \"/block.zmd\"\n width: 10\n}\n"
                               "building_model : bld_model.row {\n model_desc: \"/row.zmd\"\n width: 8\n"
                               " alternate_model: true\n}\n");
        put_text("bscheme.kul", "building_scheme : bld_scheme.block {\n models[]: bld_model.block\n}\n"
                                "building_scheme : bld_scheme.row {\n models[]: bld_model.row\n"
                                " player_trigger: true\n}\n");
        put_text("prefab.kul", "prefab_model : prefab.block {\n model_desc: \"/block.zmd\"\n"
                               " prefab_desc: \"/block.ppd\"\n}\n");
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
    void put_text(const std::string& name, const std::string& units) const
    {
        const std::string whole = "KulNunit {\n" + units + "}\n";
        put(name, std::vector<uint8_t>(whole.begin(), whole.end()));
    }
    // A wall of two triangles a part, 10 m along -z.
    void put_item_model(const std::string& desc_name, const std::string& geom_name,
                        const std::vector<std::string>& parts) const
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"a", "b"};
        desc.variants = {"default"};
        desc.material_paths = {{"a.mat"}, {"b.mat"}};
        desc.parts.resize(parts.size());
        for (auto& part : desc.parts)
            part.push_back({"visible", 0, {1}, ""});
        model_geom_source_t geom;
        geom.radius = 10;
        for (uint32_t p = 0; p < parts.size(); ++p) {
            geom.parts.push_back({parts[p], p, 1, 0, 0});
            model_geom_source_t::piece_t piece;
            piece.positions = {0, 0, 0, 0, 3, 0, 0, 3, -10, 0, 0, -10};
            piece.normals = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
            piece.texcoords = {0, 0, 0, 1, 1, 1, 1, 0};
            piece.colors = {0xFFFFFFFFu, 0x80C08040u, 0xFF000000u, 0x01020304u};
            piece.indices = {0, 1, 2, 0, 2, 3};
            piece.radius = 6;
            geom.pieces.push_back(piece);
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (write_model_desc(desc, bytes, error))
            put(desc_name, bytes);
        bytes.clear();
        if (write_model_geom(geom, bytes, error))
            put(geom_name, bytes);
    }
    // Four nodes, terrain edge points at three of them.
    void put_layout() const
    {
        prefab_file::contents_t layout;
        layout.nodes.resize(4);
        for (uint32_t i = 0; i < 4; ++i) {
            const float angle = 1.5707964f * float(i);
            const float at[3] = {10 * std::sin(angle), 0, 10 * std::cos(angle)};
            for (int a = 0; a < 3; ++a) {
                layout.nodes[i].position[a] = at[a];
                layout.nodes[i].direction[a] = at[a] / 10;
            }
            layout.nodes[i].terrain_points = i == 1 ? 0 : 2 + i;
            for (uint32_t p = 0; p < layout.nodes[i].terrain_points; ++p) {
                prefab_file::edge_t edge;
                edge.position[0] = at[0] + float(p) - 1.0f;
                edge.position[2] = at[2] * 1.1f;
                layout.edges.push_back(edge);
            }
        }
        put("block.ppd", prefab_file::write(layout));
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

// The definitions of the other item kinds loaded into the server.
void give_item_definitions(core_resource_server_u& server)
{
    load_filtered_unit_array("/model.kul", server.model_defs);
    load_filtered_unit_array("/bmodel.kul", server.building_models);
    load_filtered_unit_array("/bscheme.kul", server.building_schemes);
    load_filtered_unit_array("/prefab.kul", server.prefab_models);
    for (uint32_t i = 0; i < server.model_defs.count(); ++i)
        if (model_def_u* d = server.model_defs.at(i); d && d->model_desc)
            d->templates.set_count(d->model_desc->get_look_count());
    for (uint32_t i = 0; i < server.prefab_models.count(); ++i)
        if (prefab_model_u* d = server.prefab_models.at(i); d && d->model_desc)
            d->templates.set_count(d->model_desc->get_look_count());
}

// Items that name no definition take ours; prefab nodes without a profile
// take the hill.
void give_definitions(const core_resource_server_u& server, kdop_item_u& item)
{
    if (auto* model = dynamic_cast<model_item_u*>(&item); model && !model->definition && server.model_defs.count())
        model->definition.assign(server.model_defs.at(0));
    if (auto* row = dynamic_cast<buildings_item_u*>(&item); row && !row->scheme && server.building_schemes.count())
        row->scheme.assign(server.building_schemes.at(row->seed % server.building_schemes.count()));
    if (auto* prefab = dynamic_cast<core_prefab_item_u*>(&item)) {
        if (!prefab->model && server.prefab_models.count())
            prefab->model.assign(server.prefab_models.at(0));
        for (link_ptr_t<terrain_profile_u>& profile : prefab->terrain_profile)
            if (!profile && server.terrain_profiles.count())
                profile.assign(server.terrain_profiles.at(0));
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
    segment.flags |= SEGF_ready;
    segment_add_box_shapes(segment);
}

void load_and_build(file_t* file)
{
    owner_ptr_t<base_ctrl_u> controller(create_default_unit<base_ctrl_u>());
    give_looks(*controller.get());
    give_item_definitions(*controller->resource_server.get());
    controller->physics_server = create_ode_physics_server();
    controller->physics_scene = controller->physics_server->create_scene(1.0f);
    if (controller->load_map(file, nullptr)) {
        fuzz::map_vegetation_t vegetation(*controller.get());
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
            give_definitions(*controller->resource_server.get(), *item);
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
