// Framebuffers on the Direct3D 9 back end: preparation and validation with a
// colour target that holds no pixels for a framebuffer without colour, the
// binding of all colour bindings or of one cube face, the depth binding, and
// the way back to the back buffer.
#include "dx9_world.h"

namespace zarel {
namespace {

using test::dx9_world_test;

class dx9_framebuffers_test : public dx9_world_test {
public:
    void TearDown() override
    {
        for (r_framebuffer_t* framebuffer : framebuffers_)
            r_framebuffer_destroy(framebuffer);
        dx9_world_test::TearDown();
    }
    r_framebuffer_t* framebuffer()
    {
        framebuffers_.push_back(r_framebuffer_create());
        return framebuffers_.back();
    }
    std::string target_label(uint32_t index) const
    {
        return d3d9::software_label(device_state().render_targets[index]);
    }

    std::vector<r_framebuffer_t*> framebuffers_;
};

TEST_F(dx9_framebuffers_test, a_framebuffer_draws_into_its_colour_bindings_and_the_screen_comes_back)
{
    start();
    c_item_t* first = texobj_create_named_target("/t/first", 32, 16);
    c_item_t* second = texobj_create_named_target("/t/second", 32, 16);
    held_.insert(held_.end(), {first, second});
    r_framebuffer_t* made = framebuffer();
    framebuffer_set_binding(first, made);
    made->set(made->bindings[1], second, r_target_2d);
    context_.create_hw_framebuffer(made);
    EXPECT_EQ(made->flags, r_framebuffer_t::flag_hw | r_framebuffer_t::flag_validated);
    EXPECT_TRUE(first->has_flag(item_hw_valid) && second->has_flag(item_hw_valid));

    ASSERT_TRUE(context_.bind_framebuffer(made, 0));
    EXPECT_EQ(target_label(0), "texture1.level0");
    EXPECT_EQ(target_label(1), "texture2.level0");
    EXPECT_EQ(d3d9::software_label(device_state().depth_stencil), "depth_buffer")
        << "without a depth binding the device's own stays";
    EXPECT_TRUE(context_.render_to_texture());
    EXPECT_EQ(context_.screen.right, 32);
    EXPECT_EQ(context_.screen.top, 16);
    EXPECT_EQ(device_state().render_states[d3d9::render_state_multisample_antialias], 0u);
    EXPECT_EQ(context_.current_framebuffer(), made);

    ASSERT_TRUE(context_.bind_framebuffer(nullptr, 0));
    EXPECT_EQ(target_label(0), "back_buffer");
    EXPECT_EQ(target_label(1), "null");
    EXPECT_FALSE(context_.render_to_texture());
    EXPECT_EQ(context_.screen.right, int32_t(width));
    EXPECT_EQ(context_.current_framebuffer(), nullptr);

    context_.free_hw_framebuffer(made);
    EXPECT_EQ(made->flags, 0u);
    // Binding prepares and validates again.
    ASSERT_TRUE(context_.bind_framebuffer(made, 0));
    EXPECT_EQ(made->flags, r_framebuffer_t::flag_hw | r_framebuffer_t::flag_validated);

    // A new device: the targets and the framebuffer are made again on it.
    ASSERT_TRUE(context_.mode_init_windowed());
    EXPECT_FALSE(first->has_flag(item_hw_valid));
    EXPECT_EQ(made->flags, 0u);
    ASSERT_TRUE(context_.bind_framebuffer(made, 0));
    EXPECT_EQ(target_label(0), "texture1.level0") << "the new device's first texture";
    EXPECT_EQ(target_label(1), "texture2.level0");
}

// Selector 3 + k draws into the colour binding of cube face k alone.
TEST_F(dx9_framebuffers_test, a_cube_face_selector_draws_into_that_face_alone)
{
    start();
    c_item_t* cube = texobj_create_cube_target("/t/cube", 8);
    held_.push_back(cube);
    r_framebuffer_t* made = framebuffer();
    framebuffer_set_cube_bindings(cube, made);
    for (uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        ASSERT_TRUE(context_.bind_framebuffer(made, r_target_cube_first + face));
        EXPECT_EQ(target_label(0), "cube1.face" + std::to_string(face) + ".level0");
        for (uint32_t other = 1; other < 4; ++other)
            EXPECT_EQ(target_label(other), "null");
    }
    // Every binding at once: as many as the device has targets.
    ASSERT_TRUE(context_.bind_framebuffer(made, 0));
    for (uint32_t target = 0; target < 4; ++target)
        EXPECT_EQ(target_label(target), "cube1.face" + std::to_string(target) + ".level0");
    test::recording_handler_t log;
    EXPECT_FALSE(context_.bind_framebuffer(made, 9));
    EXPECT_TRUE(log.has("[dx9] No colour binding answers the selector 9.", 3));
}

// Without a colour binding the framebuffer gets a placeholder target: one
// that holds no pixels where the device has "NULL", a plain one elsewhere.
TEST_F(dx9_framebuffers_test, a_framebuffer_of_depth_alone_gets_a_placeholder_colour_target)
{
    for (const bool null_format : {true, false}) {
        SCOPED_TRACE(null_format);
        d3d9::software_adapter_t adapter = d3d9::software_default_adapter();
        if (!null_format)
            std::erase_if(adapter.formats,
                          [](const d3d9::format_support_t& f) { return f.format == d3d9::format_null; });
        runtime_.script().adapters = {adapter};
        start();
        c_item_t* depth = texobj_create_target(16, 16, hbmp_depth24, tobj_usage_depth_target);
        held_.push_back(depth);
        r_framebuffer_t* made = framebuffer();
        made->set(made->depth, depth, r_target_2d);
        ASSERT_TRUE(context_.bind_framebuffer(made, 0));
        c_item_t* placeholder = made->bindings[0].texture;
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(context_.texture_record(placeholder)->format,
                  uint32_t(null_format ? d3d9::format_null : d3d9::format_x8r8g8b8));
        EXPECT_EQ(context_.texture_record(placeholder)->width, 16u);
        EXPECT_EQ(device_state().render_targets[0], placeholder->hw_handle);
        EXPECT_EQ(device_state().depth_stencil, depth->hw_handle);
        ASSERT_TRUE(context_.bind_framebuffer(nullptr, 0));
        EXPECT_EQ(d3d9::software_label(device_state().depth_stencil), "depth_buffer");
        r_framebuffer_destroy(made);
        framebuffers_.pop_back();
    }
}

// The render core's depth textures are sampled: their level 0 is the depth
// surface drawn into.
TEST_F(dx9_framebuffers_test, a_sampled_depth_texture_is_drawn_into_through_its_level)
{
    start();
    c_item_t* colour = texobj_create_named_target("/t/colour", 16, 16);
    held_.push_back(colour);
    r_framebuffer_t* made = framebuffer();
    framebuffer_set_binding(colour, made);
    framebuffer_add_depth(made);
    ASSERT_NE(made->depth.texture, nullptr);
    ASSERT_TRUE(context_.bind_framebuffer(made, 0));
    EXPECT_EQ(d3d9::software_label(device_state().depth_stencil), "texture2.level0");
    EXPECT_EQ(context_.texture_record(made->depth.texture)->format, uint32_t(d3d9::format_d24s8));
}

}  // namespace
}  // namespace zarel
