// Reads arbitrary bytes as a map into a fresh game controller and builds the
// segment of every segment item it holds, one after the other on this
// thread: the visual step, its job run inline, the second pass, then the
// collision step. The fuzzed map holds no definitions, so each road without
// a look takes one of three looks made here (plain, with shoulders, noise
// and a median, a city look with every line), chosen by its index; each
// model item without a definition, buildings item without a scheme and
// prefab without a model takes the one made here from files of our own
// writer (a model with the parts every builder looks for, a four-node
// descriptor with terrain edge points, a shadow size, a building model and
// an alternate one). Everything else (nodes, length, flags, material and
// sidewalk indices, quad counts, heights, scales, angles, origins, terrain
// words, building words and choices) is the input's. The work is bounded:
// at most 64 items are built, and a road longer than 1000 m is refused by
// the builder itself.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/world/prefab_desc_file.h"
#include "map_fuzz_setup.h"
#include "model/model_file_writer.h"
#include "model/model_loaders.h"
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

// Files of our own writer under a temporary root, written once.
class item_files_t {
public:
    item_files_t()
    {
        char pattern[] = "/tmp/trovik_map_build_fuzz.XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "";
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_);
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(16u << 20);
        loaders_ = make_model_loaders(&server_->manager());
        render_buffers_create();
        put_model("block", {"vis", "ntl", "coll", "wcoll", "shadow", "base0", "base1", "top0", "acc1", "acc3"});
        put_model("row", {"start", "center", "end5m", "startcol", "centercol5m", "coll"});
        put_layout();
        put_text("/def/model.kul", "model_def : model.block {\n model_desc: \"/model/block.zmd\"\n"
                                   " shadow_size: (2, 3, 4)\n}\n");
        put_text("/def/bmodel.kul",
                 "building_model : bld_model.block {\n model_desc: \"/model/block.zmd\"\n width: 10\n}\n"
                 "building_model : bld_model.row {\n model_desc: \"/model/row.zmd\"\n width: 8\n"
                 " alternate_model: true\n}\n");
        put_text("/def/bscheme.kul", "building_scheme : bld_scheme.block {\n models[]: bld_model.block\n}\n"
                                     "building_scheme : bld_scheme.row {\n models[]: bld_model.row\n"
                                     " player_trigger: true\n}\n");
        put_text("/def/prefab.kul", "prefab_model : prefab.block {\n model_desc: \"/model/block.zmd\"\n"
                                    " prefab_desc: \"/prefab/block.ppd\"\n}\n");
        put_text("/def/profile.kul", "terrain_profile : terrain.hill {\n height[]: 1\n height[]: 2\n step[]: 4\n"
                                     " step[]: 6\n}\n");
    }

    // The definitions loaded anew into a controller's server.
    static void give(core_resource_server_u& server)
    {
        load_filtered_unit_array("/def/model.kul", server.model_defs);
        load_filtered_unit_array("/def/bmodel.kul", server.building_models);
        load_filtered_unit_array("/def/bscheme.kul", server.building_schemes);
        load_filtered_unit_array("/def/prefab.kul", server.prefab_models);
        load_filtered_unit_array("/def/profile.kul", server.terrain_profiles);
        for (uint32_t i = 0; i < server.model_defs.count(); ++i)
            if (model_def_u* d = server.model_defs.at(i); d && d->model_desc)
                d->templates.set_count(d->model_desc->get_look_count());
        for (uint32_t i = 0; i < server.prefab_models.count(); ++i)
            if (prefab_model_u* d = server.prefab_models.at(i); d && d->model_desc)
                d->templates.set_count(d->model_desc->get_look_count());
    }

private:
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::filesystem::path path = folder_ + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    }
    void put_text(const std::string& name, const std::string& units) const
    {
        const std::string whole = "KulNunit {\n" + units + "}\n";
        put(name, std::vector<uint8_t>(whole.begin(), whole.end()));
    }
    // A wall of two triangles a part, 10 m along -z.
    void put_model(const std::string& name, const std::vector<std::string>& parts) const
    {
        model_desc_source_t desc;
        desc.material_count = 1;
        desc.looks = {"a", "b"};
        desc.variants = {"default"};
        desc.material_paths = {{"/material/a.mat"}, {"/material/b.mat"}};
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
            put("/model/" + name + ".zmd", bytes);
        if (write_model_geom(geom, bytes, error))
            put("/model/" + name + ".zmg", bytes);
    }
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
        put("/prefab/block.ppd", prefab_file::write(layout));
    }

    std::string folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<extension_loader_set_t> loaders_;
};

// Items that name no definition take ours.
void give_definitions(core_resource_server_u& server, kdop_item_u& item)
{
    if (auto* model = dynamic_cast<model_item_u*>(&item); model && !model->definition && server.model_defs.count())
        model->definition.assign(server.model_defs.at(0));
    if (auto* row = dynamic_cast<buildings_item_u*>(&item); row && !row->scheme && server.building_schemes.count())
        row->scheme.assign(server.building_schemes.at(row->seed % server.building_schemes.count()));
    if (auto* prefab = dynamic_cast<core_prefab_item_u*>(&item); prefab && !prefab->model && server.prefab_models.count())
        prefab->model.assign(server.prefab_models.at(0));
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
    segment.flags |= SEGF_ready;
    segment.build_collision(&item);
    segment_add_box_shapes(segment);
}

void load_and_build(file_t* file)
{
    owner_ptr_t<base_ctrl_u> controller(create_default_unit<base_ctrl_u>());
    give_looks(*controller.get());
    item_files_t::give(*controller->resource_server.get());
    if (controller->load_map(file, nullptr)) {
        const owner_array_t<road_look_u>& looks = controller->resource_server->road->road_look;
        uint32_t built = 0;
        for (uint32_t i = 0; i < controller->items.count() && built < max_built_items; ++i) {
            kdop_item_u* item = controller->items.at(i);
            if (!item || !item->is_live() || !unit_class_is_kind_of(item, &kdop_segment_item_u::descriptor))
                continue;
            if (auto* road = dynamic_cast<core_road_item_u*>(item); road && !road->look)
                road->look.assign(looks.at(i % looks.count()));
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
    // The road definition made here holds material ties, which only the
    // render layer's tie handler can let go of.
    static const bool ties = (install_render_resource_ties(), true);
    (void)ties;
    static const item_files_t* files = new item_files_t;
    (void)files;
    mem_file_t file(data, uint32_t(size));
    load_and_build(&file);
    return 0;
}
