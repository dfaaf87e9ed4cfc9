// Render-state and sampler setups on the Direct3D 9 back end: the device's
// render states of a pass's state, the cull winding while drawing into a
// texture, alpha to coverage by device, the material's textures on the
// pixel shader's samplers with their sampler states, failures, and the
// stencil operations.
#include <bit>

#include "dx9_world.h"

namespace zarel {
namespace {

using test::dx9_world_test;

// Returns a copy of the entries, taken from the setup itself, so the values can be checked without
// a draw.
std::vector<dx9::state_entry_t> entries_of(const dx9::item_record_t* item)
{
    return static_cast<const dx9::state_setup_t*>(item->state)->entries;
}

// Gives the first entry's value, or 0xDEAD when the setup has no entry for the state. A test can
// thus tell a state that is set to zero from one that is not set.
uint32_t entry_value(const std::vector<dx9::state_entry_t>& entries, uint32_t state)
{
    for (const dx9::state_entry_t& entry : entries)
        if (entry.state == state)
            return entry.value;
    return 0xDEADu;
}

// The name must match a texture name in the item's material; the register is sampler 0.
const std::vector<shader_symbol_spec_t> texture_sampler = {{shader_symbol_sampler, "texture", {0}}};

TEST_F(dx9_world_test, a_pass_state_becomes_the_device_render_states)
{
    using namespace d3d9;
    // The same marker that entry_value() returns for an absent state, so a row can expect that a
    // state is left out.
    constexpr uint32_t none = 0xDEADu;
    struct case_t {
        const char* text;
        std::vector<std::pair<uint32_t, uint32_t>> expected;
    };
    // Each row lists just the states it is about. Colour writes are bits, red 1, green 2, blue 4,
    // alpha 8, so true false false true gives 1 + 8 = 9. The alpha reference is scaled to 255 and
    // truncated: 0.25 gives 63.75 and so 63, while 1.5 is held at 255. A float state such as the
    // slope scale travels as its bit pattern.
    const case_t cases[] = {
        {"",
         {{render_state_color_write_enable, 15}, {render_state_alpha_blend_enable, 0},
          {render_state_alpha_test_enable, 0}, {render_state_z_enable, 0}, {render_state_z_write_enable, 0},
          {render_state_depth_bias, 0}, {render_state_cull_mode, cull_none}, {render_state_src_blend, none}}},
        {"color { write : true false false true }\n", {{render_state_color_write_enable, 9}}},
        {"blend { src : src_alpha dst : one_minus_src_alpha }\n",
         {{render_state_src_blend, blend_src_alpha},
          {render_state_dest_blend, blend_inv_src_alpha},
          {render_state_alpha_blend_enable, 1}}},
        {"blend { src : const_alpha dst : const_color }\n",
         {{render_state_src_blend, 0x7FFFFFFFu}, {render_state_dest_blend, blend_blend_factor}}},
        {"alpha { func : greater ref : 0.25 }\n",
         {{render_state_alpha_test_enable, 1}, {render_state_alpha_func, cmp_greater}, {render_state_alpha_ref, 63}}},
        {"alpha { ref : 1.5 }\n", {{render_state_alpha_func, cmp_always}, {render_state_alpha_ref, 255}}},
        {"depth { func : less write : true offset : 1. }\n",
         {{render_state_z_enable, 1},
          {render_state_z_write_enable, 1},
          {render_state_z_func, cmp_less},
          {render_state_depth_bias, 5},
          {render_state_slope_scale_depth_bias, std::bit_cast<uint32_t>(-1.0f)}}},
        {"depth { func : gequal }\n", {{render_state_z_write_enable, 0}, {render_state_depth_bias, 0}}},
        {"cull { face : back }\n", {{render_state_cull_mode, cull_counter_clockwise}}},
        {"cull { face : front }\n", {{render_state_cull_mode, cull_clockwise}}},
    };
    start();
    int n = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case gets a file name of its own, so each text is a state item apart from the
        // others and no case sees an earlier one's setup.
        dx9::item_record_t* made = item(
            proto(test::vertices(3)), pass(vertex_shader(), nullptr, state("/s/" + std::to_string(n++) + ".rs", c.text)));
        ASSERT_NE(made, nullptr);
        const std::vector<dx9::state_entry_t> entries = entries_of(made);
        for (const auto& [render_state, value] : c.expected)
            EXPECT_EQ(entry_value(entries, render_state), value) << render_state;
        // Checked for every case: without the device format, no setup may touch the state that
        // switches coverage on by "ATOC".
        EXPECT_EQ(entry_value(entries, render_state_adaptive_tess_y), none) << "the default device has no ATOC";
    }
}

// Alpha to coverage goes through "ATOC" where the device has it, else
// through the ATI values, else not at all.
TEST_F(dx9_world_test, alpha_to_coverage_takes_the_way_the_device_offers)
{
    struct case_t {
        bool atoc;
        uint32_t vendor;
        uint32_t state;
        uint32_t on;
        uint32_t off;
    };
    // Both rows have the same vendor, so the first shows that "ATOC" goes before the vendor's own
    // way when both are on offer. The off values differ as well: plain 0 for "ATOC", but a code of
    // its own, A2M0, for the other.
    const case_t cases[] = {
        {true, 0x1002, d3d9::render_state_adaptive_tess_y, d3d9::format_atoc, 0},
        {false, 0x1002, d3d9::render_state_point_size, d3d9::make_fourcc('A', '2', 'M', '1'),
         d3d9::make_fourcc('A', '2', 'M', '0')},
    };
    int n = 0;
    for (const case_t& c : cases) {
        d3d9::software_adapter_t adapter = d3d9::software_default_adapter();
        adapter.identifier.vendor_id = c.vendor;
        // Works on a copy of the default adapter, so the format is there for this row alone.
        if (c.atoc)
            adapter.formats.push_back({d3d9::format_atoc, 0, d3d9::resource_surface});
        runtime_.script().adapters = {adapter};
        start();
        // The state without the flag must hold the off value, not leave the entry out; otherwise
        // coverage switched on by one pass would stay on for the next.
        for (const bool flag : {true, false}) {
            dx9::item_record_t* made =
                item(proto(test::vertices(3)),
                     pass(vertex_shader(), nullptr,
                          state("/s/a2c" + std::to_string(n++) + ".rs", flag ? "sample_alpha_to_coverage\n" : "")));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(entry_value(entries_of(made), c.state), flag ? c.on : c.off) << c.atoc << flag;
        }
    }
}

// Drawing into a texture flips y, which turns every triangle's winding: the
// cull modes go swapped unless the view is mirrored too. The same setup is
// sent again when the swap changes.
TEST_F(dx9_world_test, cull_modes_are_swapped_when_the_view_winding_and_render_to_texture_differ)
{
    start();
    // One item serves all the steps, so its setup stays the same while the framebuffer and the
    // view change around it.
    dx9::item_record_t* culled =
        item(proto(test::vertices(3)), pass(vertex_shader(), nullptr, state("/s/cull.rs", "cull { face : back }\n")));
    ASSERT_NE(culled, nullptr);
    c_item_t* target = texobj_create_named_target("/t/target", 16, 16);
    held_.push_back(target);
    r_framebuffer_t* framebuffer = r_framebuffer_create();
    framebuffer_set_binding(target, framebuffer);
    struct step_t {
        bool into_texture;
        bool mirrored;
        uint32_t cull;
    };
    // The modes are swapped when exactly one of the two flags is set. From row to row the swap
    // goes off, on, off, on, off, so each step after the first needs a new cull mode although the
    // state setup is already bound.
    const step_t steps[] = {
        {false, false, d3d9::cull_counter_clockwise},
        {true, false, d3d9::cull_clockwise},
        {true, true, d3d9::cull_counter_clockwise},
        {false, true, d3d9::cull_clockwise},
        {false, false, d3d9::cull_counter_clockwise},
    };
    for (const step_t& step : steps) {
        // A null framebuffer goes back to drawing outside the texture.
        ASSERT_TRUE(context_.bind_framebuffer(step.into_texture ? framebuffer : nullptr, 0));
        r_view_t view;
        view.right = view.top = 16;
        view.mirrored = step.mirrored ? 1 : 0;
        context_.set_view(view);
        // The cull mode is read after the draw, since the swap is worked out when the state is
        // bound, not when the view is set.
        draw(culled);
        EXPECT_EQ(device_state().render_states[d3d9::render_state_cull_mode], step.cull)
            << step.into_texture << step.mirrored;
    }
    // The last step bound the null framebuffer, so this one is no longer in use when it is
    // destroyed.
    r_framebuffer_destroy(framebuffer);
}

// The second item binds sampler 0 alone: sampler 1, which the first set,
// is unset.
TEST_F(dx9_world_test, samplers_the_next_bind_does_not_set_are_unset)
{
    start();
    runtime_.script().journal = true;
    c_item_t* picture = texture(sampled_header(), {image(1, 1, hbmp_bgra8, {1, 2, 3, 4})});
    c_item_t* with_texture = material({{"texture", picture}});
    // One name stands on two registers, 0 and 1, so the single texture of the material fills both
    // samplers.
    dx9::item_record_t* both = item(
        proto(test::vertices(3), r_triangle_list, with_texture),
        pass(vertex_shader(), pixel_shader({{shader_symbol_sampler, "texture", {0, 1}}}, "/s/two.sm3x.fso")));
    dx9::item_record_t* one = item(proto(test::vertices(3), r_triangle_list, with_texture),
                                   pass(vertex_shader(), pixel_shader(texture_sampler, "/s/one.sm3x.fso")));
    ASSERT_TRUE(both && one);
    draw(both);
    // One bit for each sampler in use: samplers 0 and 1 give 1 + 2 = 3. After the next draw just
    // bit 0 is left.
    EXPECT_EQ(context_.sampler_mask, 3u);
    EXPECT_EQ(device_state().textures[1], picture->hw_handle);
    // Taken between the two draws, so the count below covers the second bind alone.
    const uint32_t unsets = device_state().texture_unsets;
    draw(one);
    EXPECT_EQ(context_.sampler_mask, 1u);
    EXPECT_EQ(device_state().textures[1], nullptr);
    // Exactly one more: sampler 1 is cleared, and sampler 0, which the second item uses too, is
    // not cleared on the way.
    EXPECT_EQ(device_state().texture_unsets, unsets + 1);
    EXPECT_EQ(device_state().draws.back().textures[0], picture->hw_handle);
}

// With r_anisotropy_factor f and a device maximum m the maximum is
// (1 - f) + f x m truncated; a texture that refuses anisotropy, or a device
// without it, keeps its own minification filter.
TEST_F(dx9_world_test, sampler_states_follow_the_texture_and_the_anisotropy_factor)
{
    struct case_t {
        const char* name;
        bool device_anisotropy;
        uint8_t no_anisotropy;
        const char* factor;
        uint32_t max_anisotropy;
        uint32_t min_filter;
    };
    // With a maximum of 16 the factor 0.25 gives 0.75 + 4 = 4.75, cut to 4, and the factor 1 gives
    // 0 + 16 = 16. A texture that refuses still gets an entry, with 1. A device without anisotropy
    // gets no entry at all, which the marker 0xDEAD stands for.
    const case_t cases[] = {
        {"0.25 of 16", true, 0, "0.25", 4, d3d9::filter_anisotropic},
        {"all of 16", true, 0, "1", 16, d3d9::filter_anisotropic},
        {"refused by the texture", true, 1, "1", 1, d3d9::filter_point},
        {"a device without it", false, 0, "1", 0xDEAD, d3d9::filter_point},
    };
    int n = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        d3d9::software_adapter_t adapter = d3d9::software_default_adapter();
        // Clears all raster capabilities, the one for anisotropy among them.
        if (!c.device_anisotropy)
            adapter.caps.raster_caps = 0;
        runtime_.script().adapters = {adapter};
        start();
        // Set before the item is made, because the sampler setup is computed then and no draw
        // follows. The old value comes back at the end of each round.
        test::scoped_cvar_t factor("r_anisotropy_factor", c.factor);
        tobj_header_t header = sampled_header(tobj_map_cube);
        header.no_anisotropy = c.no_anisotropy;
        header.mag_filter = tobj_filter_default;
        header.address_u = tobj_address_mirror;
        header.address_v = tobj_address_clamp_to_border;
        header.address_w = tobj_address_mirror_once_edge;
        // No images are given, just a size and a format: the test reads the setup's entries and
        // never draws with the cube.
        c_item_t* cube = texture(header, {}, 4, 4, hbmp_bgra8);
        dx9::item_record_t* made =
            item(proto(test::vertices(3), r_triangle_list, material({{"texture", cube}})),
                 pass(vertex_shader(), pixel_shader(texture_sampler, "/s/s" + std::to_string(n++) + ".sm3x.fso")));
        ASSERT_NE(made, nullptr);
        uint32_t found[d3d9::sampler_state_count];
        // Every slot starts with the marker, so a state the setup leaves out cannot pass for one
        // that is set to zero.
        std::fill(std::begin(found), std::end(found), 0xDEADu);
        for (const dx9::sampler_entry_t& entry : static_cast<dx9::sampler_setup_t*>(made->sampler)->entries) {
            // The shader has one sampler, on register 0, so an entry for another sampler would be
            // a stray.
            EXPECT_EQ(entry.sampler, 0u);
            found[entry.state] = entry.value;
        }
        EXPECT_EQ(found[d3d9::sampler_max_anisotropy], c.max_anisotropy);
        EXPECT_EQ(found[d3d9::sampler_min_filter], c.min_filter);
        EXPECT_EQ(found[d3d9::sampler_mag_filter], uint32_t(d3d9::filter_linear)) << "code 3 reads as linear";
        EXPECT_EQ(found[d3d9::sampler_mip_filter], uint32_t(d3d9::filter_none));
        EXPECT_EQ(found[d3d9::sampler_address_u], uint32_t(d3d9::address_mirror));
        EXPECT_EQ(found[d3d9::sampler_address_v], uint32_t(d3d9::address_border));
        EXPECT_EQ(found[d3d9::sampler_address_w], uint32_t(d3d9::address_mirror_once));
    }
}

TEST_F(dx9_world_test, a_missing_sampler_binding_or_a_texture_without_hardware_leaves_the_item_undrawn)
{
    start();
    test::recording_handler_t log;
    // The material names no texture, so the shader's "detail" cannot be matched. That is found
    // while the item is made, and there is no item to draw.
    c_item_t* unnamed = material({});
    EXPECT_EQ(item(proto(test::vertices(3), r_triangle_list, unnamed),
                   pass(vertex_shader(), pixel_shader({{shader_symbol_sampler, "detail", {0}}}, "/s/detail.sm3x.fso"))),
              nullptr);
    EXPECT_TRUE(log.has_prefix("[dx9] Sampler binding (detail) not found (/s/detail.sm3x.fso - "));

    // The binding is complete here, but the texture ends up without a device handle. The item is
    // therefore made, and the failure shows only at the draw.
    c_item_t* no_format = texture(sampled_header(), {image(1, 1, hbmp_la8, {1, 2})});
    dx9::item_record_t* made = item(proto(test::vertices(3), r_triangle_list, material({{"texture", no_format}})),
                                    pass(vertex_shader(), pixel_shader(texture_sampler, "/s/tex.sm3x.fso")));
    ASSERT_NE(made, nullptr);
    draw(made);
    EXPECT_TRUE(log.has("Fixme: Texture hw handle invalid.", 3));
    // The flag on the proto is how a caller learns of it; the device gets no draw call.
    EXPECT_TRUE(made->proto->flags & r_proto_bind_failed);
    EXPECT_TRUE(device_state().draws.empty());
}

// A refused render state is reported; the others still reach the device.
TEST_F(dx9_world_test, a_refused_render_state_is_reported_and_the_rest_still_set)
{
    start();
    dx9::item_record_t* made = item(proto(test::vertices(3)),
                                    pass(vertex_shader(), nullptr, state("/s/d.rs", "depth { func : less }\n")));
    ASSERT_NE(made, nullptr);
    // Refused only after the item is made: the setup is complete, and the error arises when its
    // entries are sent to the device.
    runtime_.script().refused_render_states = {d3d9::render_state_z_enable};
    test::recording_handler_t log;
    draw(made);
    EXPECT_TRUE(log.has("[dx9] SetRenderState() failed, command 12, value 1. [0x8a5e0001]", 3));
    // The depth function and the cull mode arrive all the same, so one refusal does not end the
    // loop over the entries. The proto is still marked as failed.
    EXPECT_EQ(device_state().render_states[d3d9::render_state_z_func], uint32_t(d3d9::cmp_less));
    EXPECT_EQ(device_state().render_states[d3d9::render_state_cull_mode], uint32_t(d3d9::cull_none));
    EXPECT_TRUE(made->proto->flags & r_proto_bind_failed);
}

// An image marked as changed reaches the device at the next bind of its
// texture, even when the sampler setup is the one bound already.
TEST_F(dx9_world_test, a_changed_image_is_uploaded_again_at_the_next_bind)
{
    // Set before start(), which makes the device. The test reads the pixel back by locking the
    // device's texture.
    context_.forbid_extended = true;
    start();
    c_item_t* picture = image(1, 1, hbmp_bgra8, {1, 2, 3, 4});
    c_item_t* changing = texture(sampled_header(), {picture});
    dx9::item_record_t* made = item(proto(test::vertices(3), r_triangle_list, material({{"texture", changing}})),
                                    pass(vertex_shader(), pixel_shader(texture_sampler, "/s/tex.sm3x.fso")));
    ASSERT_NE(made, nullptr);
    // Uploads the first content and leaves the item's setups bound, so the second draw has nothing
    // new to bind but the pixels.
    draw(made);
    auto* record = static_cast<image_record_t*>(picture->lock_data());
    record->pixels[0] = 99;
    picture->unlock_data();
    // The flag goes on the texture, not on the image whose bytes were changed. Writing to the
    // pixels does not set it, so whoever changes an image has to.
    changing->flags |= item_pixels_changed;
    // The check for changed pixels must come before the bind is skipped as already done, or the
    // device would keep the old picture.
    draw(made);
    // The upload clears the flag, so later binds do not send the same pixels again.
    EXPECT_FALSE(changing->has_flag(item_pixels_changed));
    auto* device_texture = static_cast<d3d9::texture_t*>(changing->hw_handle);
    d3d9::locked_rect_t locked;
    // Level 0 with no rectangle locks the whole image; each lock needs its unlock, as below.
    ASSERT_EQ(device_texture->lock_rect(0, &locked, nullptr, 0), d3d9::result_ok);
    EXPECT_EQ(static_cast<uint8_t*>(locked.bits)[0], 99);
    device_texture->unlock_rect(0);
}

TEST_F(dx9_world_test, the_stencil_operations_set_the_device_stencil_states)
{
    start();
    context_.enable_stencil(true);
    context_.set_stencil_write_mask(0x0F);
    // The arguments are the function, the reference and the read mask. The engine's function code
    // 1 means less, which Direct3D numbers 2, so the codes are translated and not passed through.
    context_.set_stencil_func(1, 3, 0xF0);
    // The order is stencil fail, depth fail, pass. Code 0 becomes zero, 2 replace and 7 invert.
    context_.set_stencil_ops(0, 2, 7);
    // Points into the device's live state, so the values after the second call below are read
    // through the same pointer. No draw is needed: the stencil operations reach the device at
    // once.
    const uint32_t* states = device_state().render_states;
    EXPECT_EQ(states[d3d9::render_state_stencil_enable], 1u);
    EXPECT_EQ(states[d3d9::render_state_stencil_write_mask], 0x0Fu);
    EXPECT_EQ(states[d3d9::render_state_stencil_func], uint32_t(d3d9::cmp_less));
    EXPECT_EQ(states[d3d9::render_state_stencil_ref], 3u);
    EXPECT_EQ(states[d3d9::render_state_stencil_mask], 0xF0u);
    EXPECT_EQ(states[d3d9::render_state_stencil_fail], uint32_t(d3d9::stencil_zero));
    EXPECT_EQ(states[d3d9::render_state_stencil_z_fail], uint32_t(d3d9::stencil_replace));
    EXPECT_EQ(states[d3d9::render_state_stencil_pass], uint32_t(d3d9::stencil_invert));
    // Codes 3 and 5 are the forms that wrap around, incr and decr, while 4 is the increment that
    // stops at the maximum. Mixing up 3 and 4 would show only once a stencil value overflows.
    context_.set_stencil_ops(3, 4, 5);
    EXPECT_EQ(states[d3d9::render_state_stencil_fail], uint32_t(d3d9::stencil_incr));
    EXPECT_EQ(states[d3d9::render_state_stencil_z_fail], uint32_t(d3d9::stencil_incr_sat));
    EXPECT_EQ(states[d3d9::render_state_stencil_pass], uint32_t(d3d9::stencil_decr));
}

}  // namespace
}  // namespace zarel
