// The fonts the build generates into base.vkp must load as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "render/effect_manager.h"
#include "render/font.h"
#include "render/image_units.h"
#include "render/material.h"
#include "render/texture_object.h"
#include "support/temp_folder.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// The build stages the data two levels above the program, where it packs it
// from.
std::string staged_data() { return (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string(); }

// Loads the staged fonts with their materials taken as plain bytes. No texture size is known that
// way, so glyph rectangles stay in atlas pixels unless a test registers the real material loaders.
class font_sample_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), staged_data());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(1u << 20);
        images_ = std::make_unique<image_loaders_t>(&server_->manager());
        server_->manager().register_loader(&mat_loader_);
        server_->manager().register_loader(&font_loader_);
    }
    void TearDown() override
    {
        // Loaded items go first, while the loaders that made them are still registered. The image
        // loaders were given the server's manager, so they are dropped before the server.
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(&font_loader_);
        server_->manager().unregister_loader(&mat_loader_);
        images_.reset();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<image_loaders_t> images_;
    extension_loader_t mat_loader_{".mat", &plain_u::descriptor};
    extension_loader_t font_loader_{".font", &font_u::descriptor};
};

TEST_F(font_sample_test, the_generated_fonts_parse_back)
{
    test::recording_handler_t log;
    const struct {
        const char* name;
        uint32_t min_span, max_span;
        bool kerns_av;  // the smallest sizes round the pair to nothing
    } fonts[] = {
        {"normal", 16, 22, true}, {"small", 12, 17, false}, {"big", 24, 32, true},
        {"bold", 16, 22, true},   {"map", 11, 16, false},  {"normal_o", 12, 17, false},
        {"bold_o", 12, 17, false},
    };
    for (const auto& f : fonts) {
        const std::string base = std::string("/font/latin/") + f.name;
        resource_request_t request;
        request.mode = 7;
        const std::string font_name = base + ".font";
        request.name = font_name.c_str();
        c_item_t* item = server_->manager().get_resource(request);
        ASSERT_NE(item, nullptr) << f.name;
        const font_t& font = *static_cast<const font_t*>(item->data);
        EXPECT_GE(font.vertical_span, f.min_span) << f.name;
        EXPECT_LE(font.vertical_span, f.max_span) << f.name;
        EXPECT_GE(font.line_spacing, int(font.vertical_span)) << f.name;
        ASSERT_EQ(font.material_count, 1u) << f.name;
        EXPECT_EQ(std::string(font.materials[0].get()->name().c_str()), base + ".mat");
        // Covers the printable ASCII codes, 32 to 126. s0 is in pixels here, so s0 plus width is
        // the right edge of the glyph and must lie within 256 pixels.
        for (uint32_t code = 32; code < 127; ++code) {
            const font_glyph_t& glyph = font.glyphs[code];
            EXPECT_EQ(glyph.defined, 1) << f.name << " " << code;
            EXPECT_LE(glyph.s0 + glyph.width, 256.0f) << f.name << " " << code;
            EXPECT_GT(glyph.advance, 0) << f.name << " " << code;
        }
        EXPECT_EQ(font.glyphs[0xE9].defined, 1) << f.name;  // e acute
        EXPECT_GT(font.glyphs['M'].width, font.glyphs['i'].width) << f.name;
        // DejaVu pulls a V in under an A.
        EXPECT_EQ(font.kerning('A', 'V') < 0, f.kerns_av) << f.name;
        // This holds for the small faces too: a size that rounds A and V to nothing must still
        // list at least one pair.
        EXPECT_GT(font.kern_count, 0u) << f.name;
        EXPECT_TRUE(fs_file_exists((base + ".tobj").c_str())) << f.name;
        EXPECT_TRUE(fs_file_exists((base + ".png").c_str())) << f.name;
        item->release_reference();
    }
    // The streamed text is evaluated when the check fails, and then there is a first message, so
    // an empty list is not indexed.
    EXPECT_TRUE(log.messages.empty()) << log.messages[0].first;
}

// The map's outlined faces hold each glyph in a black ring: white where the
// glyph covers (the text's colour tints it), black round it, both near
// opaque.
TEST_F(font_sample_test, an_outlined_face_rings_its_glyphs_in_black)
{
    for (const char* name : {"normal_o", "bold_o"}) {
        const std::string base = std::string("/font/latin/") + name;
        resource_request_t request;
        request.mode = 7;
        const std::string font_name = base + ".font";
        request.name = font_name.c_str();
        c_item_t* font_item = server_->manager().get_resource(request);
        ASSERT_NE(font_item, nullptr) << name;
        // The glyph is copied out, so the font can be released before the image is loaded. The
        // pixels below are read in place, which is why the image keeps its reference until the
        // counts are done.
        const font_glyph_t glyph = static_cast<const font_t*>(font_item->data)->glyphs['H'];
        font_item->release_reference();
        const std::string image_name = base + ".png";
        request.name = image_name.c_str();
        c_item_t* image_item = server_->manager().get_resource(request);
        ASSERT_NE(image_item, nullptr) << name;
        const image_record_t& image = *static_cast<const image_record_t*>(image_item->data);
        // The loop below takes four bytes a pixel, with red first and alpha last, so another
        // format has to end the test here.
        ASSERT_EQ(image.format, int32_t(hbmp_rgba8)) << name;
        // Without the real material the rectangle stays in the atlas's pixels.
        const auto left = uint32_t(glyph.s0);
        const auto top = uint32_t(glyph.t0);
        // These two checks keep the loops inside the image; without them a bad rectangle would
        // read past the pixels.
        ASSERT_LE(left + glyph.width, image.width) << name;
        ASSERT_LE(top + glyph.height, image.height) << name;
        uint32_t ring = 0, fill = 0, edge_not_black = 0;
        for (uint32_t y = top; y < top + glyph.height; ++y)
            for (uint32_t x = left; x < left + glyph.width; ++x) {
                // Rows follow each other without padding. In an atlas 256 wide, pixel 3 of row 2
                // starts at byte (2 * 256 + 3) * 4 = 2060.
                const uint8_t* pixel = image.pixels + (size_t(y) * image.width + x) * 4;
                // A near opaque pixel counts as ring with red below 64 and as fill from 192 up;
                // blended values between, 64 to 191, count as neither.
                ring += pixel[3] >= 192 && pixel[0] < 64;
                fill += pixel[3] >= 192 && pixel[0] >= 192;
                const bool edge = x == left || y == top || x + 1 == left + glyph.width || y + 1 == top + glyph.height;
                // A border pixel may be fully transparent, but if it shows at all its red must be
                // 0: fill that reached the border would mean the ring was cut off there.
                edge_not_black += edge && pixel[3] != 0 && pixel[0] != 0;
            }
        EXPECT_GT(ring, 0u) << name;
        EXPECT_GT(fill, 0u) << name;
        EXPECT_EQ(edge_not_black, 0u) << name;
        image_item->release_reference();
    }
}

// The mark-up layout's default font is the normal face under the engine's
// fixed path, drawing from the normal face's atlas.
TEST_F(font_sample_test, the_default_font_is_the_normal_face)
{
    test::recording_handler_t log;
    // The two files must match byte for byte, so the copy cannot drift from the face. The load
    // below then shows that the copy finds its material under /font/latin.
    EXPECT_EQ(test::read_text_file(staged_data() + "/system/font/default.font"),
              test::read_text_file(staged_data() + "/font/latin/normal.font"));
    resource_request_t request;
    request.mode = 7;
    request.name = "/system/font/default.font";
    c_item_t* item = server_->manager().get_resource(request);
    ASSERT_NE(item, nullptr);
    const font_t& font = *static_cast<const font_t*>(item->data);
    ASSERT_EQ(font.material_count, 1u);
    EXPECT_EQ(std::string(font.materials[0].get()->name().c_str()), "/font/latin/normal.mat");
    EXPECT_EQ(font.glyphs['M'].defined, 1);
    item->release_reference();
    EXPECT_TRUE(log.messages.empty());
}

// With the real material and texture object loaders the glyph rectangles
// become texture coordinates of the atlas.
TEST_F(font_sample_test, glyphs_map_into_the_atlas_through_the_material)
{
    // The fixture has already registered a loader for .mat, so the test depends on the later one
    // being used. With the plain one s1 would stay 0 and the first comparison would fail.
    extension_loader_t real_mat_loader{".mat", &material_u::descriptor};
    extension_loader_t tobj_loader{".tobj", &r_texobj_u::descriptor};
    server_->manager().register_loader(&real_mat_loader);
    server_->manager().register_loader(&tobj_loader);
    effect_manager_init();
    effect_manager_add_directory("/effect/generic");
    {
        resource_request_t request;
        request.mode = 7;
        request.name = "/font/latin/normal.font";
        c_item_t* item = server_->manager().get_resource(request);
        ASSERT_NE(item, nullptr);
        const font_glyph_t& glyph = static_cast<const font_t*>(item->data)->glyphs['M'];
        EXPECT_GT(glyph.s1, glyph.s0);
        EXPECT_LE(glyph.s1, 1.0f);
        EXPECT_GT(glyph.t1, glyph.t0);
        EXPECT_LE(glyph.t1, 1.0f);
        item->release_reference();
    }
    // The loaders are locals, so they must be out of the manager before the test returns. Flushing
    // first lets the materials go while the effect manager and their loaders are still up.
    server_->manager().flush(nullptr);
    effect_manager_shutdown();
    server_->manager().unregister_loader(&tobj_loader);
    server_->manager().unregister_loader(&real_mat_loader);
}

// The texture object names the atlas beside it.
TEST_F(font_sample_test, the_texture_object_names_its_atlas)
{
    std::unique_ptr<file_t> file = fs_open_read("/font/latin/normal.tobj");
    ASSERT_TRUE(file);
    const std::string name = "/font/latin/normal.png";
    // A fixed part of 48 bytes is followed by the name without a terminator: 22 characters here,
    // so 70 bytes in all.
    ASSERT_EQ(file->get_size(), 48u + name.size());
    std::string bytes(size_t(file->get_size()), '\0');
    ASSERT_TRUE(read_at_position(file.get(), bytes.data(), bytes.size(), 0));
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x0A\xB1\x70", 4));
    EXPECT_EQ(bytes[24], 2);  // two-dimensional
    // Byte 40 holds the length of the name, 22.
    EXPECT_EQ(uint8_t(bytes[40]), name.size());
    EXPECT_EQ(bytes.substr(48), name);
}

}  // namespace
}  // namespace zarel
