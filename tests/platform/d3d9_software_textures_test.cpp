// The software Direct3D 9 with textures, shaders and samplers: what its
// format table offers, texture levels with memory, updates from system memory,
// copies into texture levels and cube faces, shaders kept as their tokens,
// constants, per-stage textures and sampler states, and the journal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d9_software_fixture.h"
#include "render/shader_object_file.h"

// A namespace of its own keeps the using-directive out of the other files
// compiled in the same batch.
namespace zarel::d3d9_software_textures_tests {
namespace {

using namespace d3d9;

// Makes the device for a chosen adapter and gives the tests two helpers: one asks the format
// table, the other brings the pixels of a target back to memory. Creation, copies and state
// changes are checked through return values, recorded state and reference counts.
class d3d9_software_textures_test : public test::d3d9_software_fixture {
protected:
    // Hides the fixture's method of the same name. The adapter has to be in the script before the
    // root object and the device are made, so the qualified call comes last.
    void make_device(const software_adapter_t& adapter = software_default_adapter())
    {
        software_script().adapters = {adapter};
        d3d9_software_fixture::make_device(windowed());
    }
    // Asks adapter 0 under an X8R8G8B8 display. The root object must exist, so make_device comes
    // first.
    bool takes(uint32_t usage, uint32_t type, uint32_t format) const
    {
        return succeeded(direct3d_->check_device_format(0, device_hal, format_x8r8g8b8, usage, type, format));
    }
    // The pixels of a render-target surface, through system memory.
    std::vector<uint32_t> read_back(surface_t* surface)
    {
        // The readable surface must agree with the source in size and format, so both are taken
        // from its description. Pixels are copied as 4 bytes each, which limits this to 32-bit
        // formats.
        surface_desc_t desc;
        surface->get_desc(&desc);
        surface_t* readable = nullptr;
        EXPECT_EQ(device_->create_offscreen_plain_surface(desc.width, desc.height, desc.format, pool_system_memory,
                                                          &readable),
                  result_ok);
        EXPECT_EQ(device_->get_render_target_data(surface, readable), result_ok);
        locked_rect_t locked;
        EXPECT_EQ(readable->lock_rect(&locked, nullptr, lock_read_only), result_ok);
        std::vector<uint32_t> pixels(size_t(desc.width) * desc.height);
        // Rows are copied one at a time because the locked pitch is given in bytes and need not
        // equal the packed width; pixel (x, y) ends up at y * width + x.
        for (uint32_t y = 0; y < desc.height; ++y)
            std::memcpy(&pixels[size_t(y) * desc.width], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                        desc.width * 4);
        readable->unlock_rect();
        readable->release();
        return pixels;
    }
};

// Old hardware had no 24-bit textures: the candidates after R8G8B8 are what
// the back end finds.
TEST_F(d3d9_software_textures_test, the_default_table_offers_the_formats_of_hardware_of_its_age)
{
    make_device();
    struct case_t {
        uint32_t usage;
        uint32_t type;
        uint32_t format;
        bool taken;
    };
    // What is taken depends on the usage, the resource type and the format together: DXT1 is a
    // good texture but no render target.
    const case_t cases[] = {
        {usage_none, resource_texture, format_dxt1, true},
        {usage_none, resource_cube_texture, format_dxt5, true},
        {usage_none, resource_texture, format_r8g8b8, false},
        {usage_none, resource_texture, format_x8b8g8r8, false},
        {usage_none, resource_texture, format_a4r4g4b4, true},
        {usage_none, resource_texture, format_l16, true},
        {usage_render_target, resource_texture, format_x8r8g8b8, true},
        {usage_render_target, resource_cube_texture, format_a16b16g16r16f, true},
        {usage_render_target, resource_texture, format_dxt1, false},
        {usage_render_target, resource_surface, format_null, true},
        {usage_depth_stencil, resource_texture, format_d24s8, true},
        {usage_depth_stencil, resource_texture, format_intz, true},
        {usage_depth_stencil, resource_texture, format_df24, false},
        {usage_depth_stencil, resource_surface, format_d32, true},
    };
    // The format is printed in hexadecimal to tell which row failed.
    for (const case_t& c : cases)
        EXPECT_EQ(takes(c.usage, c.type, c.format), c.taken) << std::hex << c.format;
}

TEST_F(d3d9_software_textures_test, textures_keep_every_level_as_a_surface_of_memory)
{
    make_device();
    texture_t* texture = nullptr;
    // A level count of 0 asks for the whole chain, down to 1 x 1.
    ASSERT_EQ(device_->create_texture(16, 4, 0, usage_none, format_a8r8g8b8, pool_managed, &texture), result_ok);
    ASSERT_EQ(texture->get_level_count(), 5u) << "16, 8, 4, 2 and 1 wide";
    surface_desc_t desc;
    // The height stops at 1 when it can be halved no further: the levels are 16 x 4, 8 x 2, 4 x 1,
    // 2 x 1 and 1 x 1, so level 3 is 2 x 1.
    ASSERT_EQ(texture->get_level_desc(3, &desc), result_ok);
    EXPECT_EQ(desc.width, 2u);
    EXPECT_EQ(desc.height, 1u);
    EXPECT_EQ(texture->get_level_desc(5, &desc), error_invalid_call);
    locked_rect_t locked;
    ASSERT_EQ(texture->lock_rect(1, &locked, nullptr, 0), result_ok);
    // Level 1 is 8 pixels wide at 4 bytes each.
    EXPECT_EQ(locked.pitch, 8 * 4);
    EXPECT_EQ(texture->lock_rect(1, &locked, nullptr, 0), error_invalid_call) << "locked twice";
    EXPECT_EQ(texture->unlock_rect(1), result_ok);
    texture->release();

    // DXT1 levels are rows of 8-byte blocks; the top level is whole blocks.
    texture_t* blocks = nullptr;
    // DXT1 blocks cover 4 x 4 pixels, so a top level of 2 x 2 is refused although smaller levels
    // further down a chain are fine.
    EXPECT_EQ(device_->create_texture(2, 2, 1, usage_none, format_dxt1, pool_managed, &blocks), error_invalid_call);
    ASSERT_EQ(device_->create_texture(8, 4, 0, usage_none, format_dxt1, pool_managed, &blocks), result_ok);
    ASSERT_EQ(blocks->lock_rect(0, &locked, nullptr, 0), result_ok);
    // Eight pixels are two blocks of 8 bytes, so a row of blocks takes 16 bytes.
    EXPECT_EQ(locked.pitch, 16);
    blocks->unlock_rect(0);
    ASSERT_EQ(blocks->lock_rect(3, &locked, nullptr, 0), result_ok) << "a 1 x 1 level is one block";
    EXPECT_EQ(locked.pitch, 8);
    blocks->unlock_rect(3);
    blocks->release();

    // Targets live in the default pool, which does not lock; formats the
    // table does not list are refused.
    texture_t* refused = nullptr;
    EXPECT_EQ(device_->create_texture(8, 8, 1, usage_render_target, format_x8r8g8b8, pool_managed, &refused),
              error_invalid_call);
    EXPECT_EQ(device_->create_texture(8, 8, 1, usage_none, format_r8g8b8, pool_managed, &refused),
              error_invalid_call);
    // An 8 x 8 texture has the levels 8, 4, 2 and 1, four in all.
    EXPECT_EQ(device_->create_texture(8, 8, 5, usage_none, format_a8r8g8b8, pool_managed, &refused),
              error_invalid_call)
        << "more levels than the chain has";
    // 16384 is wider than the default adapter allows.
    EXPECT_EQ(device_->create_texture(16384, 8, 1, usage_none, format_a8r8g8b8, pool_managed, &refused),
              error_invalid_call);
    texture_t* target = nullptr;
    ASSERT_EQ(device_->create_texture(8, 8, 1, usage_render_target, format_x8r8g8b8, pool_default, &target),
              result_ok);
    EXPECT_EQ(target->lock_rect(0, &locked, nullptr, 0), error_invalid_call);
    target->release();

    cube_texture_t* cube = nullptr;
    ASSERT_EQ(device_->create_cube_texture(4, 2, usage_none, format_a8r8g8b8, pool_managed, &cube), result_ok);
    surface_t* face = nullptr;
    ASSERT_EQ(cube->get_cube_map_surface(cube_face_negative_y, 1, &face), result_ok);
    // The label counts faces from 0, and negative y is face 3; the valid faces are 0 to 5, so 6 is
    // refused below.
    EXPECT_EQ(software_label(face), "cube1.face3.level1");
    ASSERT_EQ(face->get_desc(&desc), result_ok);
    EXPECT_EQ(desc.width, 2u);
    EXPECT_EQ(cube->get_cube_map_surface(6, 0, &face), error_invalid_call);
    // The face goes first, so that the cube's own reference is the last one and its release gives
    // 0.
    face->release();
    EXPECT_EQ(cube->release(), 0u);
    // The plain texture, the DXT1 one, the target and the cube were made; refused creations are
    // not recorded.
    EXPECT_EQ(state().textures_made.size(), 4u);
}

// Levels written in system memory reach a texture of the default pool only
// through an update of the same kind, format and levels.
TEST_F(d3d9_software_textures_test, an_update_copies_every_level_and_face_from_system_memory)
{
    make_device();
    texture_t* staging = nullptr;
    ASSERT_EQ(device_->create_texture(4, 4, 2, usage_none, format_x8r8g8b8, pool_system_memory, &staging),
              result_ok);
    for (uint32_t level = 0; level < 2; ++level) {
        locked_rect_t locked;
        ASSERT_EQ(staging->lock_rect(level, &locked, nullptr, 0), result_ok);
        // Each level gets a value of its own, FF000010 and FF000011, so a level copied into the
        // wrong place would show.
        const uint32_t value = 0xFF000010u + level;
        // Level 0 has 16 pixels and level 1 has 4, written as one run because the rows follow each
        // other without gaps.
        for (uint32_t i = 0; i < (4u >> level) * (4u >> level); ++i)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + 4 * i, &value, 4);
        staging->unlock_rect(level);
    }
    texture_t* target = nullptr;
    // Made a render target so that read_back can fetch its levels; the default pool cannot be
    // locked.
    ASSERT_EQ(device_->create_texture(4, 4, 2, usage_render_target, format_x8r8g8b8, pool_default, &target),
              result_ok);
    texture_t* shorter = nullptr;
    ASSERT_EQ(device_->create_texture(4, 4, 1, usage_render_target, format_x8r8g8b8, pool_default, &shorter),
              result_ok);
    // Refused because the source has two levels and this target only one.
    EXPECT_EQ(device_->update_texture(staging, shorter), error_invalid_call);
    EXPECT_EQ(device_->update_texture(target, staging), error_invalid_call) << "the wrong way round";
    ASSERT_EQ(device_->update_texture(staging, target), result_ok);
    surface_t* level = nullptr;
    ASSERT_EQ(target->get_surface_level(1, &level), result_ok);
    // Level 1 is 2 x 2, so four pixels of the second value are expected.
    EXPECT_EQ(read_back(level), std::vector<uint32_t>(4, 0xFF000011u));
    level->release();
    EXPECT_EQ(device_->set_texture(0, staging), error_invalid_call) << "system memory cannot be sampled";
    shorter->release();
    target->release();
    staging->release();
}

TEST_F(d3d9_software_textures_test, stretch_rect_copies_into_a_texture_level_or_a_cube_face)
{
    make_device();
    ASSERT_EQ(device_->clear(0, nullptr, clear_target, 0xFF204060u, 1.0f, 0), result_ok);
    cube_texture_t* cube = nullptr;
    ASSERT_EQ(device_->create_cube_texture(8, 1, usage_render_target, format_x8r8g8b8, pool_default, &cube),
              result_ok);
    surface_t* back = nullptr;
    ASSERT_EQ(device_->get_back_buffer(0, 0, back_buffer_mono, &back), result_ok);
    surface_t* face = nullptr;
    ASSERT_EQ(cube->get_cube_map_surface(cube_face_positive_z, 0, &face), result_ok);
    // Right and bottom edges are exclusive: both rectangles are 2 wide and 3 high, so nothing is
    // scaled.
    const rect_t from{0, 0, 2, 3};
    const rect_t to{5, 4, 7, 7};
    ASSERT_EQ(device_->stretch_rect(back, &from, face, &to, filter_none), result_ok)
        << "A8R8G8B8 copies into X8R8G8B8";
    const std::vector<uint32_t> pixels = read_back(face);
    // The face is 8 wide, so this is column 5 of row 4, the first pixel of the destination; the
    // next check is column 6 of row 6, its last.
    EXPECT_EQ(pixels[4 * 8 + 5], 0xFF204060u);
    EXPECT_EQ(pixels[6 * 8 + 6], 0xFF204060u);
    EXPECT_EQ(pixels[4 * 8 + 4], 0u) << "outside the destination";
    // The edges at 9 lie outside the 8 x 8 face.
    const rect_t past{7, 7, 9, 9};
    EXPECT_EQ(device_->stretch_rect(back, &from, face, &past, filter_none), error_invalid_call);

    // A level of a texture that is no render target takes no copy.
    texture_t* plain = nullptr;
    ASSERT_EQ(device_->create_texture(8, 8, 1, usage_none, format_x8r8g8b8, pool_default, &plain), result_ok);
    surface_t* plain_level = nullptr;
    ASSERT_EQ(plain->get_surface_level(0, &plain_level), result_ok);
    EXPECT_EQ(device_->stretch_rect(back, &from, plain_level, nullptr, filter_none), error_invalid_call);
    EXPECT_EQ(device_->set_render_target(0, plain_level), error_invalid_call);
    EXPECT_EQ(device_->set_render_target(1, face), result_ok);
    // Unbinding slot 1 makes the device drop its reference to the face, which the releases below
    // count on.
    EXPECT_EQ(device_->set_render_target(1, nullptr), result_ok);
    plain_level->release();
    plain->release();
    face->release();
    back->release();
    cube->release();

    surface_t* depth = nullptr;
    EXPECT_EQ(device_->create_depth_stencil_surface(8, 8, format_x8r8g8b8, 0, 0, true, &depth), error_invalid_call);
    ASSERT_EQ(device_->create_depth_stencil_surface(8, 8, format_d24s8, 0, 0, true, &depth), result_ok);
    // Replaces the automatic D24X8 buffer, so the stencil clear is now allowed.
    ASSERT_EQ(device_->set_depth_stencil_surface(depth), result_ok);
    EXPECT_EQ(device_->clear(0, nullptr, clear_stencil, 0, 1.0f, 0), result_ok) << "D24S8 has stencil bits";
    // The device still holds the bound surface; only the test's own reference goes.
    depth->release();
}

TEST_F(d3d9_software_textures_test, shaders_are_kept_as_their_tokens_up_to_the_adapters_model)
{
    // Shader model 2.0 for both kinds lets a 3.0 shader serve as the refused case.
    software_adapter_t model_2 = software_default_adapter();
    model_2.caps.vertex_shader_version = vertex_shader_version(2, 0);
    model_2.caps.pixel_shader_version = pixel_shader_version(2, 0);
    make_device(model_2);
    const std::string vs_2 = d3d9_minimal_tokens(true, 2, 0);
    const std::string ps_2 = d3d9_minimal_tokens(false, 2, 0);
    vertex_shader_t* vertex = nullptr;
    ASSERT_EQ(device_->create_vertex_shader(vs_2.data(), uint32_t(vs_2.size()), &vertex), result_ok);
    uint32_t size = 0;
    // With no buffer the call only reports the size; 8 bytes are a version token and an end token.
    // The second call then copies them.
    ASSERT_EQ(vertex->get_function(nullptr, &size), result_ok);
    ASSERT_EQ(size, 8u);
    std::string kept(size, '\0');
    ASSERT_EQ(vertex->get_function(kept.data(), &size), result_ok);
    EXPECT_EQ(kept, vs_2);
    vertex_shader_t* refused = nullptr;
    const std::string vs_3 = d3d9_minimal_tokens(true, 3, 0);
    EXPECT_EQ(device_->create_vertex_shader(vs_3.data(), uint32_t(vs_3.size()), &refused), error_invalid_call)
        << "above the adapter's model";
    EXPECT_EQ(device_->create_vertex_shader(ps_2.data(), uint32_t(ps_2.size()), &refused), error_invalid_call)
        << "a pixel shader's tokens";
    // Only the first 4 bytes are passed, so the version token is there without its end.
    EXPECT_EQ(device_->create_vertex_shader(vs_2.data(), 4, &refused), error_invalid_call) << "no end token";
    EXPECT_EQ(device_->create_vertex_shader("vs_2_0", 6, &refused), error_invalid_call);
    pixel_shader_t* pixel = nullptr;
    ASSERT_EQ(device_->create_pixel_shader(ps_2.data(), uint32_t(ps_2.size()), &pixel), result_ok);
    ASSERT_EQ(device_->set_vertex_shader(vertex), result_ok);
    ASSERT_EQ(device_->set_pixel_shader(pixel), result_ok);
    // From here on the bound shaders live on the device's references alone, until the null calls
    // below drop them.
    vertex->release();
    pixel->release();
    EXPECT_EQ(state().vertex_shader, vertex) << "the device holds a reference of its own";
    ASSERT_EQ(device_->set_vertex_shader(nullptr), result_ok);
    ASSERT_EQ(device_->set_pixel_shader(nullptr), result_ok);
}

TEST_F(d3d9_software_textures_test, constants_textures_and_states_are_held_and_journalled)
{
    make_device();
    // Switched on after the device is made, so the journal holds only the calls of this test.
    software_script().journal = true;
    const float values[8] = {1, 2, 3, 4, 0.5f, 0, 0, -1};
    // Two registers of four floats, 254 and 255. Starting at 255 the second one would be register
    // 256, past the last.
    ASSERT_EQ(device_->set_vertex_shader_constant_f(254, values, 2), result_ok);
    EXPECT_EQ(device_->set_vertex_shader_constant_f(255, values, 2), error_invalid_call);
    ASSERT_EQ(device_->set_pixel_shader_constant_f(0, values, 1), result_ok);
    // Register 255 was filled from the second group of four, which begins with 0.5.
    EXPECT_EQ(state().vertex_constants[255][0], 0.5f);
    EXPECT_EQ(state().pixel_constants[0][3], 4.0f);
    texture_t* texture = nullptr;
    ASSERT_EQ(device_->create_texture(4, 4, 1, usage_none, format_l8, pool_managed, &texture), result_ok);
    // Stages run from 0 to 15 here, so 15 is the last one taken and 16 is refused.
    ASSERT_EQ(device_->set_texture(15, texture), result_ok);
    EXPECT_EQ(device_->set_texture(16, texture), error_invalid_call);
    texture->release();
    EXPECT_EQ(state().textures[15], texture);
    ASSERT_EQ(device_->set_sampler_state(15, sampler_min_filter, filter_anisotropic), result_ok);
    EXPECT_EQ(device_->set_sampler_state(15, sampler_state_count, 1), error_invalid_call);
    uint32_t value = 0;
    ASSERT_EQ(device_->get_sampler_state(15, sampler_min_filter, &value), result_ok);
    EXPECT_EQ(value, uint32_t(filter_anisotropic));
    // The script makes the device refuse this one render state, while the z_enable call after it
    // still succeeds.
    software_script().refused_render_states = {render_state_z_func};
    EXPECT_EQ(device_->set_render_state(render_state_z_func, cmp_less), error_invalid_call);
    ASSERT_EQ(device_->set_render_state(render_state_z_enable, 1), result_ok);
    ASSERT_EQ(device_->set_texture(15, nullptr), result_ok);
    // Setting a stage to null is counted apart.
    EXPECT_EQ(state().texture_unsets, 1u);
    // Only calls that succeed and change something are written down, in order: the refused ones
    // and get_sampler_state are absent. A constant call is followed by an indented line for each
    // register it wrote.
    const std::vector<std::string> expected = {
        "set_vertex_shader_constant_f 254 2",
        "  c254 1 2 3 4",
        "  c255 0.5 0 0 -1",
        "set_pixel_shader_constant_f 0 1",
        "  c0 1 2 3 4",
        "create_texture texture1 4x4 levels 1 none l8 managed",
        "set_texture 15 texture1",
        "set_sampler_state 15 min_filter 3",
        "set_render_state z_enable 1",
        "set_texture 15 null",
    };
    EXPECT_EQ(state().journal, expected);
}

}  // namespace
}  // namespace zarel::d3d9_software_textures_tests
