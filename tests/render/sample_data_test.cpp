// The render data the build packs into base.vkp: the images our tool makes
// and the effect files beside them must all load as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/substances.h"
#include "render/effect_file.h"
#include "render/image_units.h"
#include "render/material.h"
#include "render/render_state_file.h"
#include "render/resource_unit.h"
#include "render/shader_object_file.h"
#include "render/texture_object.h"
#include "support/temp_folder.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// The build stages data/base with the generated images two levels above the
// program, where it packs them from.
std::string staged_data() { return (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string(); }

class sample_data_threads : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), staged_data());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(1u << 20);
        images_ = std::make_unique<image_loaders_t>(&server_->manager());
        server_->manager().register_loader(&rfx_loader_);
        server_->manager().register_loader(&rs_loader_);
        server_->manager().register_loader(&tobj_loader_);
    }
    void TearDown() override
    {
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(&tobj_loader_);
        server_->manager().unregister_loader(&rs_loader_);
        server_->manager().unregister_loader(&rfx_loader_);
        images_.reset();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    c_item_t* get(const std::string& name)
    {
        resource_request_t request;
        request.mode = 6;
        request.name = name.c_str();
        c_item_t* item = server_->manager().get_resource(request);
        EXPECT_NE(item, nullptr) << name;
        return item;
    }

    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<image_loaders_t> images_;
    extension_loader_t rfx_loader_{".rfx", &rfx_u::descriptor};
    extension_loader_t rs_loader_{".rs", &r_state_u::descriptor};
    extension_loader_t tobj_loader_{".tobj", &r_texobj_u::descriptor};
};

TEST_F(sample_data_threads, the_sample_images_decode)
{
    test::recording_handler_t log;
    const struct {
        const char* name;
        uint16_t width, height, mips;
        int32_t format;
    } images[] = {
        {"/texture/samples/checker.tga", 8, 8, 1, hbmp_bgr8},    {"/texture/samples/ramp.tga", 4, 4, 1, hbmp_bgra8},
        {"/texture/samples/gradient.png", 16, 16, 1, hbmp_rgb8}, {"/texture/samples/mask.png", 8, 8, 1, hbmp_a8},
        {"/texture/samples/stripes.png", 8, 8, 1, hbmp_rgba8},   {"/texture/samples/checker.dds", 16, 16, 5, hbmp_dxt1},
        {"/texture/samples/tiles.dds", 8, 8, 1, hbmp_bgra8},     {"/texture/samples/odd_dxt1.dds", 6, 6, 3, hbmp_dxt1},
        {"/texture/samples/odd_dxt5.dds", 10, 6, 4, hbmp_dxt5},
    };
    for (const auto& image : images) {
        c_item_t* item = get(image.name);
        ASSERT_NE(item, nullptr);
        const auto* record = static_cast<const image_record_t*>(item->data);
        EXPECT_EQ(record->width, image.width) << image.name;
        EXPECT_EQ(record->height, image.height) << image.name;
        EXPECT_EQ(record->mip_count, image.mips) << image.name;
        EXPECT_EQ(record->format, image.format) << image.name;
        item->release_reference();
    }
    // The checker's top row is red, whichever way its file stores the rows.
    c_item_t* checker = get("/texture/samples/checker.tga");
    const auto* record = static_cast<const image_record_t*>(checker->data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->pixels), 3), std::string("\xFF\0\0", 3));
    checker->release_reference();
    EXPECT_TRUE(log.messages.empty()) << log.messages[0].first;
}

// Every effect of the folder has an ARB technique for each path Mesa can
// take, whose pass names a render state that parses and shader objects of
// that path that read back.
TEST_F(sample_data_threads, the_effects_their_states_and_their_programs_load)
{
    test::recording_handler_t log;
    fs_dir_list_t files;
    list_directory(files, "/effect/generic", ".rfx");
    ASSERT_GE(files.size(), 4u);
    for (const fs_dir_entry_t& file : files) {
        const std::string name = file.name;
        c_item_t* item = get(name);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->has_flag(item_memory_valid)) << name;
        const rfx_record_t& record = static_cast<rfx_u*>(item->unit)->record;
        uint32_t arb_paths = 0;
        for (const rfx_technique_t& technique : record.techniques) {
            ASSERT_EQ(technique.passes.count(), 1u) << name;
            const rfx_pass_t& pass = technique.passes[0];
            // The debug lines draw the vertex-colour overlay in their blend pass.
            if (name == "/effect/generic/dry.vcol.over.rfx") {
                EXPECT_STREQ(pass.semantics.c_str(), "blend");
            }
            if (technique.path != gfx_path_arb2 && technique.path != gfx_path_arb3)
                continue;
            ++arb_paths;
            c_item_t* state = get(pass.state_setup.c_str());
            ASSERT_NE(state, nullptr);
            EXPECT_TRUE(state->has_flag(item_memory_valid)) << pass.state_setup.c_str();
            state->release_reference();
            const std::string extension = technique.path == gfx_path_arb2 ? ".arb2" : ".arb3";
            for (const string_dyn_t* program : {&pass.vertex_setup, &pass.fragment_setup}) {
                const std::string path = program->c_str();
                EXPECT_NE(path.find(extension), std::string::npos) << path;
                std::vector<uint8_t> bytes;
                ASSERT_NE(load_file_to_memory(path.c_str(), bytes), nullptr) << path;
                shader_object_view_t view;
                EXPECT_TRUE(shader_object_parse(bytes.data(), bytes.size(), view)) << path;
                EXPECT_GT(view.code_size(), 0u) << path;
            }
        }
        EXPECT_EQ(arb_paths, 2u) << name;
        item->release_reference();
    }
    EXPECT_TRUE(fs_file_exists("/effect/generic/effect_alias.txt"));
    // The program sources stay out of the data.
    EXPECT_FALSE(fs_file_exists("/effect/generic/shader/vcol.vp"));
    EXPECT_TRUE(log.messages.empty()) << log.messages[0].first;
}

// Each sample texture object names images that exist, so none falls back.
TEST_F(sample_data_threads, the_sample_texture_objects_load_their_images)
{
    test::recording_handler_t log;
    const struct {
        const char* name;
        int8_t map_type;
        const char* image;
        uint32_t width, height;
    } objects[] = {
        {"/system/notfound/notfound.tobj", tobj_map_2d, "/system/notfound/notfound.png", 8, 8},
        {"/texture/samples/checker_tga.tobj", tobj_map_2d, "/texture/samples/checker.tga", 8, 8},
        {"/texture/samples/gradient.tobj", tobj_map_2d, "/texture/samples/gradient.png", 16, 16},
        {"/texture/samples/checker_dds.tobj", tobj_map_2d, "/texture/samples/checker.dds", 16, 16},
        {"/texture/samples/tiles_cube.tobj", tobj_map_cube, "/texture/samples/tiles.dds", 8, 8},
        // The frames' corners and edges (frame.kul): cells of 16 x 16, 32 x 4 and 4 x 32.
        {"/system/ui/default/frame_corner.tobj", tobj_map_2d, "/system/ui/default/frame_corner.png", 32, 32},
        {"/system/ui/default/frame_hline.tobj", tobj_map_2d, "/system/ui/default/frame_hline.png", 32, 8},
        {"/system/ui/default/frame_vline.tobj", tobj_map_2d, "/system/ui/default/frame_vline.png", 8, 32},
    };
    for (const auto& object : objects) {
        c_item_t* item = get(object.name);
        ASSERT_NE(item, nullptr);
        auto* data = static_cast<texobj_data_t*>(item->lock_data());
        ASSERT_NE(data, nullptr) << object.name;
        EXPECT_EQ(data->header.map_type, object.map_type) << object.name;
        ASSERT_NE(data->images[0], nullptr) << object.name;
        EXPECT_STREQ(data->images[0]->name().c_str(), object.image);
        EXPECT_EQ(data->images[5] != nullptr, object.map_type == tobj_map_cube) << object.name;
        uint32_t height = 0;
        EXPECT_EQ(r_texobj_u::get_size(data, &height), object.width) << object.name;
        EXPECT_EQ(height, object.height) << object.name;
        item->unlock_data();
        item->release_reference();
    }
    EXPECT_TRUE(log.messages.empty()) << log.messages[0].first;
}

// The sample materials parse, and the substances they name are in the sample
// database.
TEST_F(sample_data_threads, the_sample_materials_parse)
{
    test::recording_handler_t log;
    set_substance_file("/material/material.db");
    load_substances();
    for (const char* name : {"default", "asphalt", "concrete", "grass", "dirt", "gravel", "metal", "wood", "water"})
        EXPECT_GE(find_substance(name), 0) << name;
    for (const char* name : {"/system/notfound/notfound.mat", "/material/samples/checker.mat",
                             "/material/samples/overlay.mat", "/material/sign/light_pool.mat",
                             "/material/sign/shadow.mat", "/material/tr_lights/glow.mat", "/material/road/asphalt.mat",
                             "/material/road/concrete.mat", "/material/terrain/water.mat"}) {
        std::vector<uint8_t> bytes;
        ASSERT_NE(load_file_to_memory(name, bytes), nullptr) << name;
        material_t material;
        EXPECT_TRUE(material_parse_text(material, reinterpret_cast<const char*>(bytes.data()), bytes.size(), name))
            << name;
        EXPECT_FALSE(log.has_prefix("[material] Unknown substance")) << name;
    }
    release_substances();
}

// The text of every file below the folder whose name ends with one of the
// suffixes, by its path relative to the folder.
std::vector<std::pair<std::string, std::string>> texts_below(const std::filesystem::path& folder,
                                                             std::initializer_list<const char*> suffixes)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const bool wanted = std::any_of(suffixes.begin(), suffixes.end(), [&](const char* suffix) {
            return name.size() >= std::strlen(suffix) && name.ends_with(suffix);
        });
        if (!entry.is_regular_file() || !wanted)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        texts.emplace_back(std::filesystem::relative(entry.path(), folder).generic_string(), std::move(text));
    }
    return texts;
}

// The quoted "/material/..." and "/texture/..." names of a text.
std::vector<std::string> named_materials_and_textures(const std::string& text)
{
    std::vector<std::string> names;
    for (size_t quote = text.find("\"/"); quote != std::string::npos; quote = text.find("\"/", quote + 1)) {
        const size_t end = text.find('"', quote + 1);
        if (end == std::string::npos)
            break;
        std::string name = text.substr(quote + 1, end - quote - 1);
        if (name.starts_with("/material/") || name.starts_with("/texture/"))
            names.push_back(std::move(name));
        quote = end;
    }
    return names;
}

// What a player sees is drawn for it: the test images (checkers, stripes,
// gradients) and the test materials that show them are for the engine's own
// tests, so no material, definition or model of the sample world names
// them; and every material or texture they name is shipped, so none falls
// back to the magenta not-found checker.
TEST_F(sample_data_threads, the_sample_world_names_no_test_image)
{
    const auto expect_drawn_for_the_world = [](const std::string& name, const std::string& text) {
        EXPECT_EQ(text.find("/texture/samples/"), std::string::npos) << name;
        EXPECT_EQ(text.find("/material/samples/"), std::string::npos) << name;
        for (const std::string& named : named_materials_and_textures(text))
            EXPECT_TRUE(std::filesystem::is_regular_file(staged_data() + named)) << name << " names " << named;
    };
    size_t materials = 0;
    for (const auto& [name, text] : texts_below(staged_data(), {".mat", ".kul"})) {
        if (name.starts_with("material/samples/"))
            continue;
        materials += name.ends_with(".mat");
        expect_drawn_for_the_world(name, text);
    }
    EXPECT_GT(materials, 20u);
    // The test models (the engine's tests load them) are the only ones that
    // may show test materials.
    size_t models = 0;
    for (const auto& [name, text] : texts_below(MODEL_DESCRIPTIONS_DIR, {".json"})) {
        if (name.starts_with("test/"))
            continue;
        ++models;
        expect_drawn_for_the_world(name, text);
    }
    EXPECT_GT(models, 20u);
}

// Every material the sample data ships parses, and the substances they name
// are in the sample database.
TEST_F(sample_data_threads, every_shipped_material_parses)
{
    test::recording_handler_t log;
    set_substance_file("/material/material.db");
    load_substances();
    for (const auto& [name, text] : texts_below(staged_data(), {".mat"})) {
        material_t material;
        EXPECT_TRUE(material_parse_text(material, text.data(), text.size(), name.c_str())) << name;
        EXPECT_FALSE(log.has_prefix("[material] Unknown substance")) << name;
    }
    release_substances();
}

}  // namespace
}  // namespace zarel
