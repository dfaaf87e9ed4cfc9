// Framebuffers on Mesa: lazy preparation and validation, texture and
// renderbuffer attachments, the draw buffers a binding asks for, refusal of
// incomplete framebuffers and of a driver without framebuffer objects, and
// the way back to the window.
#include <algorithm>

#include "gl_world.h"
#include "render/render_target.h"
#include "system/resource_item.h"

namespace zarel::test {
namespace {

class gl_framebuffers_threads : public gl_world_test {
public:
    void TearDown() override
    {
        for (r_framebuffer_t* framebuffer : framebuffers_)
            r_framebuffer_destroy(framebuffer);
        framebuffers_.clear();
        gl_world_test::TearDown();
    }

    // Colour bindings from the sides given (0: none), 2D targets of rgb8.
    r_framebuffer_t* framebuffer(const std::vector<uint32_t>& sides)
    {
        r_framebuffer_t* made = r_framebuffer_create();
        framebuffers_.push_back(made);
        for (size_t i = 0; i < sides.size(); ++i)
            if (sides[i])
                made->set(made->bindings[i], target(sides[i]), r_target_2d);
        return made;
    }
    c_item_t* target(uint32_t side)
    {
        c_item_t* made = texobj_create_named_target(("/t/target" + std::to_string(targets_++)).c_str(), side, side);
        held_.push_back(made);
        return made;
    }
    c_item_t* depth_target(uint32_t side, uint8_t usage)
    {
        c_item_t* made = texobj_create_target(side, side, hbmp_depth24_stencil8, usage);
        held_.push_back(made);
        return made;
    }
    std::vector<GLint> draw_buffers(uint32_t count)
    {
        std::vector<GLint> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(integer(GL_DRAW_BUFFER0 + i));
        return out;
    }
    GLint attachment_type(GLenum attachment)
    {
        GLint type = -1;
        context_.gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        return type;
    }
    // Red, green, blue of the texel at the centre of a 2D texture or face.
    std::vector<uint8_t> texel(c_item_t* texture, GLenum target, uint32_t side)
    {
        auto get_image = extra<void (*)(GLenum, GLint, GLenum, GLenum, void*)>("glGetTexImage");
        std::vector<uint8_t> bytes(size_t(side) * side * 3);
        context_.bind_texture_object(0, texture);
        context_.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        get_image(target, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
        const size_t at = (size_t(side / 2) * side + side / 2) * 3;
        return {bytes[at], bytes[at + 1], bytes[at + 2]};
    }

    GLint integer_of_bound_texture(GLenum parameter)
    {
        auto get_parameter = extra<void (*)(GLenum, GLenum, GLint*)>("glGetTexParameteriv");
        GLint value = -1;
        get_parameter(GL_TEXTURE_2D, parameter, &value);
        return value;
    }

    std::vector<r_framebuffer_t*> framebuffers_;
    int targets_ = 0;
};

const std::vector<uint8_t> red = {255, 0, 0};

// Each colour binding with a texture draws into its own attachment; the
// gaps get GL_NONE, and a framebuffer without colour draws into none.
TEST_F(gl_framebuffers_threads, the_draw_buffers_follow_the_colour_bindings)
{
    const struct {
        const char* name;
        std::vector<uint32_t> sides;
        bool depth;
        uint32_t selector;
        int32_t max_draw_buffers;
        std::vector<GLint> expected;
        const char* message;
    } cases[] = {
        {"texture, none, texture", {16, 0, 16}, false, 0, 8,
         {GL_COLOR_ATTACHMENT0, GL_NONE, GL_COLOR_ATTACHMENT2, GL_NONE}, nullptr},
        {"depth only", {}, true, 0, 8, {GL_NONE, GL_NONE}, nullptr},
        {"five bindings on four draw buffers", {16, 16, 16, 16, 16}, false, 0, 4,
         {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
          GL_COLOR_ATTACHMENT4},
         "[gl] Trying to utilize 5 color buffers, but we can handle only 4!"},
        {"selector 4 takes the second binding alone", {16, 16}, false, 4, 8, {GL_COLOR_ATTACHMENT1, GL_NONE},
         nullptr},
    };
    const int32_t driver_draw_buffers = context_.limits.max_draw_buffers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recording_handler_t log;
        // Mesa has eight: the limit is lowered on the context alone.
        context_.limits.max_draw_buffers = c.max_draw_buffers;
        r_framebuffer_t* made = framebuffer(c.sides);
        if (c.depth)
            made->set(made->depth, depth_target(32, tobj_usage_sampled | tobj_usage_depth_target), r_target_2d);
        EXPECT_EQ(made->flags, 0u) << "prepared only when first bound";

        ASSERT_TRUE(context_.bind_framebuffer(made, c.selector));
        EXPECT_EQ(made->flags, r_framebuffer_t::flag_hw | r_framebuffer_t::flag_validated);
        EXPECT_EQ(GLuint(integer(GL_FRAMEBUFFER_BINDING)), GLuint(made->handle));
        EXPECT_EQ(context_.current_framebuffer(), made);
        EXPECT_EQ(draw_buffers(uint32_t(c.expected.size())), c.expected);
        const int32_t side = c.depth ? 32 : 16;
        EXPECT_EQ(context_.screen.right, side);
        EXPECT_EQ(context_.screen.top, side);
        if (c.message)
            EXPECT_TRUE(log.has(c.message, 3));
        for (const auto& message : log.messages)
            if (!c.message || message.first != c.message)
                EXPECT_NE(message.second, 3) << message.first;
    }
    context_.limits.max_draw_buffers = driver_draw_buffers;

    // Back to the window: its size, the back buffer, no framebuffer.
    ASSERT_TRUE(context_.bind_framebuffer(nullptr, 0));
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK);
    EXPECT_EQ(context_.screen.right, int32_t(width));
    EXPECT_EQ(context_.screen.top, int32_t(height));
    EXPECT_EQ(context_.current_framebuffer(), nullptr);
}

// A clear reaches the textures of the bound attachments and nothing else:
// with selector 4 only the second face of a cube target.
TEST_F(gl_framebuffers_threads, drawing_reaches_only_the_chosen_attachments)
{
    r_framebuffer_t* both = framebuffer({16, 0, 16});
    ASSERT_TRUE(context_.bind_framebuffer(both, 0));
    clear_to(1, 0, 0);
    EXPECT_EQ(texel(both->bindings[0].texture, GL_TEXTURE_2D, 16), red);
    EXPECT_EQ(texel(both->bindings[2].texture, GL_TEXTURE_2D, 16), red);

    c_item_t* cube = texobj_create_cube_target("/t/cube", 8);
    held_.push_back(cube);
    r_framebuffer_t* faces = r_framebuffer_create();
    framebuffers_.push_back(faces);
    framebuffer_set_cube_bindings(cube, faces);
    ASSERT_TRUE(context_.bind_framebuffer(faces, 0));
    clear_to(0, 0, 0);
    ASSERT_TRUE(context_.bind_framebuffer(faces, 4));
    clear_to(1, 0, 0);
    ASSERT_TRUE(context_.bind_framebuffer(nullptr, 0));
    EXPECT_EQ(texel(cube, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 8), red);
    EXPECT_EQ(texel(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 8), std::vector<uint8_t>({0, 0, 0}));
    EXPECT_EQ(texel(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 8), std::vector<uint8_t>({0, 0, 0}));
}

// A render target publishes its picture under the texture it was made on, as
// the cab's mirrors do: binding that name samples what was drawn into the
// target, and before the first drawing, while the target is drawn into and
// once it is gone, the name shows its own pixels. The named texture has a mip chain (as the
// shipped mirror textures do); the target has its drawn level alone, so
// drawn small on the screen it still shows its picture and not empty levels.
TEST_F(gl_framebuffers_threads, a_render_targets_texture_name_samples_what_was_drawn_into_it)
{
    const std::vector<uint8_t> blue = {0, 0, 255};
    texobj_data_t record;
    record.header.map_type = tobj_map_2d;
    record.header.format = uint8_t(hbmp_rgb8);
    record.header.usage = tobj_usage_sampled | tobj_usage_color_target;
    record.header.min_filter = record.header.mag_filter = record.header.mip_filter = tobj_filter_linear;
    record.width = record.height = 16;
    record.depth = 1;
    record.format = hbmp_rgb8;
    c_item_t* glass = texobj_create("/t/glass", record);
    held_.push_back(glass);
    r_framebuffer_t* own = r_framebuffer_create();
    framebuffers_.push_back(own);
    own->set(own->bindings[0], glass, r_target_2d);
    ASSERT_TRUE(context_.bind_framebuffer(own, 0));
    clear_to(0, 0, 1);

    render_target_t mirror;
    ASSERT_TRUE(mirror.create(glass->name().c_str(), 16, 16, render_texture_desc_t{}, false, 0.0f));
    ASSERT_NE(mirror.render_texture, glass);
    EXPECT_EQ(texel(glass, GL_TEXTURE_2D, 16), blue) << "not drawn yet: the name shows its own pixels";
    ASSERT_TRUE(context_.bind_framebuffer(mirror.get_framebuffer(), 0));
    clear_to(1, 0, 0);
    EXPECT_EQ(texel(glass, GL_TEXTURE_2D, 16), blue) << "drawn into: the name shows its own pixels";
    mirror.update();
    ASSERT_TRUE(context_.bind_framebuffer(nullptr, 0));
    EXPECT_EQ(texel(glass, GL_TEXTURE_2D, 16), red);
    EXPECT_EQ(integer_of_bound_texture(GL_TEXTURE_MAX_LEVEL), 0);

    mirror.destroy();
    EXPECT_EQ(texel(glass, GL_TEXTURE_2D, 16), blue);
}

// A depth target that is never sampled is a renderbuffer and is attached
// as one; a texture target as a texture. Validation is done once until the
// description changes, and a binding taken away is detached.
TEST_F(gl_framebuffers_threads, textures_and_renderbuffers_are_attached_as_what_was_made)
{
    r_framebuffer_t* made = framebuffer({16, 16});
    made->set(made->second, depth_target(16, tobj_usage_depth_target), r_target_2d);
    ASSERT_TRUE(context_.validate_framebuffer(made));
    EXPECT_TRUE(made->second.texture->has_flag(item_hw_written));
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0) << "validation leaves the window bound";
    ASSERT_TRUE(context_.bind_framebuffer(made, 0));
    EXPECT_EQ(attachment_type(GL_COLOR_ATTACHMENT0), GL_TEXTURE);
    EXPECT_EQ(attachment_type(GL_COLOR_ATTACHMENT1), GL_TEXTURE);
    EXPECT_EQ(attachment_type(GL_DEPTH_ATTACHMENT), GL_RENDERBUFFER);
    EXPECT_EQ(attachment_type(GL_STENCIL_ATTACHMENT), GL_RENDERBUFFER);

    made->set(made->bindings[1], nullptr, 0);
    EXPECT_FALSE(made->flags & r_framebuffer_t::flag_validated);
    ASSERT_TRUE(context_.bind_framebuffer(made, 0));
    EXPECT_EQ(attachment_type(GL_COLOR_ATTACHMENT1), GL_NONE);
    EXPECT_EQ(draw_buffers(2), std::vector<GLint>({GL_COLOR_ATTACHMENT0, GL_NONE}));

    // Validating in the middle of drawing into one framebuffer keeps it bound.
    r_framebuffer_t* other = framebuffer({8});
    ASSERT_TRUE(context_.validate_framebuffer(other));
    EXPECT_EQ(GLuint(integer(GL_FRAMEBUFFER_BINDING)), GLuint(made->handle));
}

// Freeing the framebuffer drawn into gives the window back; the next bind
// prepares it again.
TEST_F(gl_framebuffers_threads, freeing_the_current_framebuffer_returns_to_the_window)
{
    r_framebuffer_t* made = framebuffer({16});
    ASSERT_TRUE(context_.bind_framebuffer(made, 0));
    context_.free_hw_framebuffer(made);
    EXPECT_EQ(made->flags, 0u);
    EXPECT_EQ(made->handle, 0u);
    EXPECT_EQ(context_.current_framebuffer(), nullptr);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK);
    EXPECT_EQ(context_.screen.right, int32_t(width));
    ASSERT_TRUE(context_.bind_framebuffer(made, 0));
    EXPECT_NE(made->handle, 0u);
}

// A framebuffer that cannot be drawn into, and a driver that has none, are
// refused with the error lines instead of drawing nowhere.
TEST_F(gl_framebuffers_threads, framebuffers_that_cannot_draw_are_refused)
{
    {
        recording_handler_t log;
        r_framebuffer_t* made = r_framebuffer_create();
        framebuffers_.push_back(made);
        // Depth pixels cannot be a colour attachment.
        made->set(made->bindings[0], depth_target(16, tobj_usage_sampled | tobj_usage_depth_target), r_target_2d);
        EXPECT_FALSE(context_.bind_framebuffer(made, 0));
        EXPECT_TRUE(log.has("[gl] Failed to validate framebuffer!", 3));
        EXPECT_TRUE(std::any_of(log.messages.begin(), log.messages.end(), [](const auto& m) {
            return m.second == 3 && m.first.find("is incomplete (incomplete attachment") != std::string::npos;
        }));
        EXPECT_FALSE(made->flags & r_framebuffer_t::flag_validated);
        EXPECT_EQ(context_.current_framebuffer(), nullptr);
        EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    }
    {
        recording_handler_t log;
        r_framebuffer_t* made = framebuffer({16});
        EXPECT_FALSE(context_.bind_framebuffer(made, 2));
        EXPECT_TRUE(log.has("[gl] No colour binding answers the selector 2.", 3));
    }
    {
        recording_handler_t log;
        context_.gl.glGenFramebuffers = nullptr;
        r_framebuffer_t* made = framebuffer({16});
        EXPECT_FALSE(context_.bind_framebuffer(made, 0));
        EXPECT_TRUE(log.has("[gl] The driver has no framebuffer objects to draw into textures with.", 3));
        EXPECT_TRUE(log.has("[gl] Failed to validate framebuffer!", 3));
        EXPECT_EQ(made->flags, 0u);
        EXPECT_TRUE(context_.bind_framebuffer(nullptr, 0)) << "the window needs no framebuffer object";
    }
}

}  // namespace
}  // namespace zarel::test
