// Texture objects on the Direct3D 9 back end: the levels a texture gets, the
// device format of each pixel type and the channel conversion into it, block
// sizes, cube faces, targets and depth objects by usage, failures, and
// copies of the screen into textures.
#include "dx9/dx9_texture_formats.h"
#include "dx9_world.h"

namespace zarel {
namespace {

using test::dx9_world_test;
// Follows texture objects from their header and images to the device object that hw_load makes,
// then checks that object's size, format and bytes. Tests that depend on the adapter or the pool
// change the script or forbid_extended first and call start afterwards, because start probes and
// sets the mode. Contents come back through level_bytes where the texture can be locked and
// through surface_pixels for render targets. Failures are scripted on runtime_ and read from the
// log, and misuse is checked in the death suite.
class dx9_textures_death : public dx9_world_test {};

// The bytes of a level of a texture of the managed pool.
std::vector<uint8_t> level_bytes(c_item_t* texture, uint32_t level = 0)
{
    // The cast is right only for a 2D texture; a cube or a plain surface keeps a different type
    // behind hw_handle.
    auto* device_texture = static_cast<d3d9::texture_t*>(texture->hw_handle);
    d3d9::surface_desc_t desc;
    EXPECT_EQ(device_texture->get_level_desc(level, &desc), d3d9::result_ok);
    d3d9::locked_rect_t locked;
    EXPECT_EQ(device_texture->lock_rect(level, &locked, nullptr, d3d9::lock_read_only), d3d9::result_ok);
    const bool blocks = dx9::is_block_format(desc.format);
    // Block formats store one row of blocks for four rows of pixels, rounded up: a height of 2 or
    // 4 gives one row, a height of 5 gives two.
    const uint32_t rows = blocks ? (desc.height + 3) / 4 : desc.height;
    const auto* bytes = static_cast<const uint8_t*>(locked.bits);
    // Copied before the unlock, since the locked pointer is good only until then. The size is rows
    // times pitch, so padding at a row's end would be included.
    std::vector<uint8_t> out(bytes, bytes + size_t(rows) * uint32_t(locked.pitch));
    device_texture->unlock_rect(level);
    return out;
}

TEST(dx9_texture_levels, the_detail_the_bias_the_4096_limit_and_the_image_decide_the_levels)
{
    struct case_t {
        uint32_t size;
        bool single;
        int32_t detail;
        int32_t bias;
        uint32_t available;
        uint32_t count;
        uint32_t skip;
    };
    // The bias is subtracted from the detail, and the larger of that and the skip needed to get
    // down to 4096 wins. 8192 has 14 levels: detail 0 still skips 1 and leaves 13, while detail 2
    // skips 2, not 3, and leaves 12. 256 has 9 levels: detail 1 with bias -1 skips 2 and leaves 7.
    // An available count of 0 sets no limit; a count of 3 with detail 2 leaves one level.
    const case_t cases[] = {
        {8192, false, 0, 0, 0, 13, 1},  // the top level is at most 4096
        {8192, false, 2, 0, 0, 12, 2},
        {8192, true, 2, 0, 0, 1, 0},    // no mip levels: one, none skipped
        {256, false, 1, 1, 0, 9, 0},    // the bias gives the detail back
        {256, false, 1, -1, 0, 7, 2},
        {256, false, 2, 1, 0, 8, 1},
        {4, false, 2, 0, 0, 1, 2},      // never past the last level
        {256, false, 1, 0, 1, 1, 0},    // an image of one level
        {256, false, 2, 0, 3, 1, 2},
    };
    for (const case_t& c : cases) {
        const dx9::texture_levels_t levels =
            dx9::choose_texture_levels(c.size, c.size, c.single, c.detail, c.bias, c.available);
        EXPECT_EQ(levels.count, c.count) << c.size << " detail " << c.detail << " bias " << c.bias;
        EXPECT_EQ(levels.skip, c.skip) << c.size << " detail " << c.detail << " bias " << c.bias;
    }
}

TEST_F(dx9_world_test, an_8192_texture_is_made_4096_or_smaller_and_mip_filter_none_makes_one_level)
{
    start();
    tobj_header_t header = sampled_header();
    header.mip_filter = tobj_filter_linear;
    c_item_t* large = texture(header, {}, 8192, 8192, hbmp_dxt1);
    header.mip_filter = tobj_filter_none;
    c_item_t* single = texture(header, {}, 64, 64, hbmp_bgra8);
    {
        // The detail is read while the texture loads, so both loads stay inside the scope; the old
        // value is back before the checks.
        test::scoped_cvar_t detail("r_texture_detail", "2");
        context_.hw_load(large);
        context_.hw_load(single);
    }
    ASSERT_TRUE(large->has_flag(item_hw_valid));
    d3d9::surface_desc_t desc;
    auto* made = static_cast<d3d9::texture_t*>(large->hw_handle);
    ASSERT_EQ(made->get_level_desc(0, &desc), d3d9::result_ok);
    EXPECT_EQ(desc.width, 2048u) << "4096 at most, and detail 2 skips two levels";
    // 2048 down to 1 is 12 levels, so the chain is complete below the skipped ones.
    EXPECT_EQ(made->get_level_count(), 12u);
    EXPECT_EQ(desc.format, uint32_t(d3d9::format_dxt1));
    // Detail 2 is in force here too, yet without a mip filter the texture gets exactly one level.
    EXPECT_EQ(static_cast<d3d9::texture_t*>(single->hw_handle)->get_level_count(), 1u);
    EXPECT_TRUE(single->has_flag(item_hw_written));
}

// Each pixel type goes to the first candidate the adapter takes; its
// channels are moved (and narrowed to their top bits) by the layout table.
TEST_F(dx9_world_test, images_are_converted_channel_by_channel_into_the_chosen_format)
{
    struct case_t {
        const char* name;
        int32_t pixel_type;
        std::vector<uint8_t> pixel;
        // Texture formats the adapter takes; empty for the default table.
        std::vector<uint32_t> formats;
        uint32_t chosen;
        std::vector<uint8_t> stored;
    };
    // Stored bytes are in memory order, low byte first. For A4R4G4B4 the pixel 1F 2F 3F 4F keeps
    // red 1, green 2, blue 3 and alpha 4, which make the 16-bit value 0x4123, stored as 23 41.
    const case_t cases[] = {
        {"RGBA bytes to A8R8G8B8 swap red and blue", hbmp_rgba8, {0x11, 0x22, 0x33, 0x44}, {},
         d3d9::format_a8r8g8b8, {0x33, 0x22, 0x11, 0x44}},
        {"RGBA bytes to A4R4G4B4 keep each channel's top 4 bits", hbmp_rgba8, {0x1F, 0x2F, 0x3F, 0x4F},
         {d3d9::format_a4r4g4b4}, d3d9::format_a4r4g4b4, {0x23, 0x41}},
        {"RGB bytes skip R8G8B8, which the adapter lacks", hbmp_rgb8, {0x11, 0x22, 0x33}, {},
         d3d9::format_x8r8g8b8, {0x33, 0x22, 0x11, 0x00}},
        {"BGRA bytes are A8R8G8B8 as they are", hbmp_bgra8, {0x11, 0x22, 0x33, 0x44}, {}, d3d9::format_a8r8g8b8,
         {0x11, 0x22, 0x33, 0x44}},
        {"alpha bytes go to A8B8G8R8 without A8", hbmp_a8, {0x80}, {d3d9::format_a8b8g8r8},
         d3d9::format_a8b8g8r8, {0x00, 0x00, 0x00, 0x80}},
        {"luminance to L16 stays in the low bits", hbmp_l8, {0x80}, {d3d9::format_l16}, d3d9::format_l16,
         {0x80, 0x00}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        d3d9::software_adapter_t adapter = d3d9::software_default_adapter();
        if (!c.formats.empty()) {
            // Drops the adapter's texture formats and then adds only those of the case, which
            // forces the choice past earlier candidates. Entries for other resource types stay, so
            // targets and depth formats are still offered.
            std::erase_if(adapter.formats,
                          [](const d3d9::format_support_t& f) { return f.resource_type == d3d9::resource_texture; });
            for (uint32_t format : c.formats)
                adapter.formats.push_back({format, d3d9::usage_none, d3d9::resource_texture});
        }
        runtime_.script().adapters = {adapter};
        // The plain runtime keeps textures in the managed pool, which locks.
        context_.forbid_extended = true;
        start();
        std::vector<uint8_t> pixels;
        // Fills the 2 x 2 image with four copies of the one pixel.
        for (int i = 0; i < 4; ++i)
            pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        c_item_t* made = texture(sampled_header(), {image(2, 2, c.pixel_type, pixels)});
        context_.hw_load(made);
        ASSERT_TRUE(made->has_flag(item_hw_valid));
        EXPECT_EQ(context_.texture_record(made)->format, c.chosen);
        const std::vector<uint8_t> stored = level_bytes(made);
        // Holds only while rows have no padding: two rows of two pixels are 16 bytes at 4 bytes a
        // pixel and 8 bytes at 2.
        ASSERT_EQ(stored.size(), 4 * c.stored.size());
        EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + c.stored.size()), c.stored);
    }
}

// A default-pool texture is written through a staging texture of system
// memory; a DXT1 image of 2 x 2 pixels fills one block of a 4 x 4 texture.
TEST_F(dx9_world_test, a_dxt1_image_of_2_x_2_is_a_4_x_4_texture_written_through_a_staging_texture)
{
    // One DXT1 block is 8 bytes and covers 4 x 4 pixels.
    const std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        context_.forbid_extended = !extended;
        // The journal is off during start, so it records only what the texture load does and can
        // be compared whole, in order.
        runtime_.script().journal = false;
        start();
        runtime_.script().journal = true;
        c_item_t* made = texture(sampled_header(), {image(2, 2, hbmp_dxt1, block)});
        context_.hw_load(made);
        ASSERT_TRUE(made->has_flag(item_hw_valid | item_hw_written));
        d3d9::surface_desc_t desc;
        static_cast<d3d9::texture_t*>(made->hw_handle)->get_level_desc(0, &desc);
        EXPECT_EQ(desc.width, 4u);
        EXPECT_EQ(desc.height, 4u);
        const std::vector<std::string>& journal = device_state().journal;
        // The extended runtime puts the texture in the default pool, so the data goes into a
        // system memory texture first and is then copied over. The plain runtime's managed texture
        // can be locked and its single block read directly.
        if (extended) {
            EXPECT_EQ(journal, (std::vector<std::string>{
                                   "create_texture texture1 4x4 levels 1 none DXT1 default",
                                   "create_texture texture2 4x4 levels 1 none DXT1 system_memory",
                                   "update_texture texture2 texture1",
                               }));
        } else {
            EXPECT_EQ(level_bytes(made), block);
        }
    }
}

TEST_F(dx9_textures_death, a_line_pitch_smaller_than_a_row_ends_the_program)
{
    const uint8_t source[16] = {};
    uint8_t target[16] = {};
    EXPECT_DEATH(dx9::texture_surface_simple_copy(source, target, 1, 16, 8),
                 "Line pitch can't be smaller than line byte size!");
    // Four pixels of RGBA bytes need 16 bytes, which the source pitch gives. In A4R4G4B4 they need
    // 8, so the target pitch of 6 is too small.
    EXPECT_DEATH(dx9::copy_texture_level(hbmp_rgba8, d3d9::format_a4r4g4b4, 4, 1, source, 16, target, 6, 1),
                 "Line pitch can't be smaller than line byte size!");
}

TEST_F(dx9_textures_death, loading_what_has_hardware_or_freeing_what_has_none_ends_the_program)
{
    start();
    c_item_t* made = texture(sampled_header(), {image(1, 1, hbmp_bgra8, {1, 2, 3, 4})});
    // Comes before the load, while the texture has no hardware. The statement runs in a child
    // process, so the texture here is still unloaded for the next line.
    EXPECT_DEATH(context_.hw_free(made), "not valid, yet requested to be freed");
    context_.hw_load(made);
    EXPECT_DEATH(context_.hw_load(made), "already valid, yet requested to be allocated again");
}

TEST_F(dx9_world_test, a_texture_without_a_format_or_refused_by_the_device_gets_no_hardware)
{
    start();
    test::recording_handler_t log;
    // This pixel type finds no device format, so the load stops before a device call; the three
    // messages below come from that one load.
    c_item_t* no_format = texture(sampled_header(), {image(1, 1, hbmp_la8, {1, 2})});
    context_.hw_load(no_format);
    EXPECT_FALSE(no_format->has_flag(item_hw_valid));
    EXPECT_TRUE(log.has("[dx9] Unsupported format encountered 7", 3));
    EXPECT_TRUE(log.has("[dx9] Texture format not supported.", 3));
    EXPECT_TRUE(log.has("[dx9] Failed to create texture in hw_load().", 3));

    runtime_.script().fail(d3d9::call_create_texture);
    // The two creation calls get different errors, so the code in each message shows that the
    // device's own result is reported: 0x8a5e0001 by default, 0x8a5e0003 for video memory.
    runtime_.script().fail(d3d9::call_create_cube_texture, d3d9::error_out_of_video_memory);
    c_item_t* plain = texture(sampled_header(), {image(1, 1, hbmp_bgra8, {1, 2, 3, 4})});
    context_.hw_load(plain);
    EXPECT_TRUE(log.has("[dx9] Failed to create 2D texture. [0x8a5e0001]", 3));
    c_item_t* cube = texobj_create_cube_target("", 8);
    held_.push_back(cube);
    context_.hw_load(cube);
    EXPECT_TRUE(log.has("[dx9] Failed to create CUBE texture. [0x8a5e0003]", 3));
    EXPECT_FALSE(plain->has_flag(item_hw_valid) || cube->has_flag(item_hw_valid));
}

// Faces in the cube's order; one whose image differs from the first is left
// as it was made, and a level the device will not lock is skipped.
TEST_F(dx9_world_test, a_cube_map_uploads_each_face_from_its_own_image)
{
    // Keeps the cube in the managed pool, so its faces can be locked and read below.
    context_.forbid_extended = true;
    start();
    std::vector<c_item_t*> faces;
    // Faces 0 to 4 are 2 x 2 images filled with the face number plus one; face 5 is 1 x 1 and so
    // does not match the first.
    for (uint8_t face = 0; face < 6; ++face)
        faces.push_back(face == 5 ? image(1, 1, hbmp_bgra8, {9, 9, 9, 9})
                                  : image(2, 2, hbmp_bgra8, std::vector<uint8_t>(16, uint8_t(face + 1))));
    test::recording_handler_t log;
    c_item_t* cube = texture(sampled_header(tobj_map_cube), faces);
    context_.hw_load(cube);
    ASSERT_TRUE(cube->has_flag(item_hw_valid));
    EXPECT_EQ(context_.texture_record(cube)->kind, dx9::hw_texture_t::cube_texture);
    auto* made = static_cast<d3d9::cube_texture_t*>(cube->hw_handle);
    for (uint32_t face = 0; face < 6; ++face) {
        d3d9::locked_rect_t locked;
        ASSERT_EQ(made->lock_rect(face, 0, &locked, nullptr, 0), d3d9::result_ok);
        // Byte 4 starts the second pixel of the first row. Face 3 reads 4 there, which would
        // differ if faces were mixed up, and face 5 still reads 0.
        EXPECT_EQ(static_cast<uint8_t*>(locked.bits)[4], face == 5 ? 0 : face + 1) << face;
        made->unlock_rect(face, 0);
    }
    EXPECT_TRUE(log.has_prefix("[dx9] Face 5 of ("));

    runtime_.script().fail(d3d9::call_lock_rect);
    // Uploads again directly, because a second hw_load of a valid texture would end the program.
    context_.upload_texture(cube);
    EXPECT_TRUE(log.has("[dx9] Failed to lock miplevel 0. [0x8a5e0001]", 3));
}

// Objects never sampled are surfaces; sampled ones are textures, made with
// the usage of their target kind.
TEST_F(dx9_world_test, targets_and_depth_objects_become_surfaces_or_textures_by_their_usage)
{
    struct case_t {
        const char* name;
        int32_t pixel_type;
        uint8_t usage;
        dx9::hw_texture_t::kind_t kind;
        uint32_t format;
        const char* label;
    };
    // Labels count up by kind of object over the whole table, so the order of the cases matters:
    // the last one is rt2 because the first made rt1, and the two textures in between do not count
    // as targets.
    const case_t cases[] = {
        {"colour target", hbmp_bgr8, tobj_usage_color_target, dx9::hw_texture_t::surface, d3d9::format_x8r8g8b8,
         "rt1"},
        {"depth target", hbmp_depth24, tobj_usage_depth_target, dx9::hw_texture_t::surface, d3d9::format_d24x8,
         "ds1"},
        {"sampled depth", hbmp_depth24_stencil8, tobj_usage_depth_target | tobj_usage_sampled,
         dx9::hw_texture_t::texture, d3d9::format_d24s8, "texture1"},
        {"sampled colour target", hbmp_rgb8, tobj_usage_color_target | tobj_usage_sampled,
         dx9::hw_texture_t::texture, d3d9::format_x8r8g8b8, "texture2"},
        {"no pixels", hbmp_null, tobj_usage_color_target, dx9::hw_texture_t::surface, d3d9::format_null, "rt2"},
    };
    // Started once, outside the loop, so that the device's label numbers run on from case to case.
    start();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        c_item_t* made = texobj_create_target(16, 8, c.pixel_type, c.usage);
        held_.push_back(made);
        context_.hw_load(made);
        ASSERT_TRUE(made->has_flag(item_hw_valid | item_hw_written));
        EXPECT_EQ(context_.texture_record(made)->kind, c.kind);
        EXPECT_EQ(context_.texture_record(made)->format, c.format);
        EXPECT_EQ(d3d9::software_label(static_cast<d3d9::counted_t*>(made->hw_handle)), c.label);
    }
    // The last object made, the target without pixels. Freeing it must clear both flags, the
    // handle and the context's record, or a later load would take it for valid.
    c_item_t* freed = held_.back();
    context_.hw_free(freed);
    EXPECT_FALSE(freed->has_flag(item_hw_valid) || freed->has_flag(item_hw_written));
    EXPECT_EQ(freed->hw_handle, nullptr);
    EXPECT_EQ(context_.texture_record(freed), nullptr);
}

// The copy lands on the selector's cube face at the destination point (the
// engine's rectangle has y up; the device's rows go down).
TEST_F(dx9_world_test, a_screen_copy_lands_on_the_selected_cube_face_at_the_destination_point)
{
    start();
    const float red[4] = {1, 0, 0, 1};
    context_.set_clear_color(red);
    // Paints the whole colour target red, so a red pixel in a texture can only have come from the
    // copy.
    context_.clear(true, false, false);
    c_item_t* cube = texobj_create_cube_target("", 8);
    held_.push_back(cube);
    const int32_t offset[2] = {2, 3};
    // The values are left, right, top and bottom, with y counted from the bottom: columns 0 and 1,
    // and from y 32 down to 29, which are the device's rows 0 to 2.
    const r_rect_t rect{0, 2, int32_t(height), int32_t(height) - 3};  // 2 x 3 at the top-left
    // The cube has no hardware yet; the copy makes it first, as the flags checked next show.
    context_.copy_rect_to_texture(cube, r_target_cube_first + 4, offset, rect);
    ASSERT_TRUE(cube->has_flag(item_hw_valid | item_hw_written));
    auto* made = static_cast<d3d9::cube_texture_t*>(cube->hw_handle);
    d3d9::surface_t* face = nullptr;
    ASSERT_EQ(made->get_cube_map_surface(4, 0, &face), d3d9::result_ok);
    std::vector<uint32_t> pixels = surface_pixels(face);
    // Getting the face added a reference, which has to be given back once the pixels are read.
    face->release();
    // Pixels are indexed as row * 8 + column. The copy covers columns 2 and 3 of rows 3 to 5, so
    // this is its top-left corner and the next check its bottom-right one.
    EXPECT_EQ(pixels[3 * 8 + 2], 0xFFFF0000u);
    EXPECT_EQ(pixels[5 * 8 + 3], 0xFFFF0000u);
    EXPECT_EQ(pixels[2 * 8 + 2], 0u) << "above the destination";
    EXPECT_EQ(pixels[3 * 8 + 4], 0u) << "right of it";
    ASSERT_EQ(made->get_cube_map_surface(0, 0, &face), d3d9::result_ok);
    pixels = surface_pixels(face);
    face->release();
    EXPECT_EQ(pixels[3 * 8 + 2], 0u) << "the other faces are left alone";

    test::recording_handler_t log;
    // A cube has faces but no plain 2D surface, so this selector is logged and the copy is not
    // made.
    context_.copy_rect_to_texture(cube, r_target_2d, offset, rect);
    EXPECT_TRUE(log.has_prefix("[dx9] (anonymous) has no surface for the target selector 1"));
    // From (7, 7) a block of 2 x 3 would reach column 8 and row 9 of an 8 x 8 face, so the device
    // refuses the rectangle.
    const int32_t outside[2] = {7, 7};
    context_.copy_rect_to_texture(cube, r_target_cube_first, outside, rect);
    EXPECT_TRUE(log.has("[dx9] Surface copy rectangle failed!", 3));

    // The base operation copies the texture-sized block at the position.
    c_item_t* flat = texobj_create_named_target("/t/flat", 4, 4);
    held_.push_back(flat);
    const int32_t position[2] = {0, 0};
    // No rectangle is given: the texture's own 4 x 4 size sets the block, and all 16 pixels come
    // out red.
    context_.copy_screen_to_texture(flat, r_target_2d, position);
    d3d9::surface_t* level = nullptr;
    ASSERT_EQ(static_cast<d3d9::texture_t*>(flat->hw_handle)->get_surface_level(0, &level), d3d9::result_ok);
    EXPECT_EQ(surface_pixels(level), std::vector<uint32_t>(16, 0xFFFF0000u));
    level->release();
}

}  // namespace
}  // namespace zarel
