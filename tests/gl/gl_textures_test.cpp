// Texture objects on Mesa: the levels that reach the driver, formats and
// parameters, replacement of changed images, storage of render targets, the
// binding cache, freeing, and copies from the framebuffer. A recording layer
// over the real entry points shows what was asked of the driver; limits and
// capabilities the driver does not have are set on the context.
#include "gl/gl_texture_formats.h"
#include "gl_call_log.h"
#include "gl_world.h"
#include "system/cvar.h"
#include "system/process.h"
#include "zlcore/math/image_size.h"

namespace zarel::test {
namespace {

TEST(texture_levels, the_levels_follow_the_driver_limit_the_detail_and_the_image)
{
    const struct {
        const char* name;
        uint32_t width, height, available;
        bool single;
        int32_t detail, bias, limit;
        uint32_t skip, count;
    } cases[] = {
        {"2048 x 1024 on a 1024 limit at detail 0", 2048, 1024, 12, false, 0, 0, 1024, 1, 11},
        {"2048 x 1024 on a 1024 limit at detail 2", 2048, 1024, 12, false, 2, 0, 1024, 2, 10},
        {"one level on the limit skips what the limit forces", 2048, 1024, 12, true, 2, 0, 1024, 1, 1},
        {"one level within the limit", 256, 256, 9, true, 2, 0, 1024, 0, 1},
        {"the descriptor's bias takes detail back", 256, 256, 9, false, 2, 1, 1024, 1, 8},
        {"a bias above the detail leaves every level", 256, 256, 9, false, 0, 3, 1024, 0, 9},
        {"a negative bias drops at most down to 1 x 1", 4, 4, 3, false, 0, -9, 1024, 2, 1},
        {"6 x 3 has the chain of its 4-wide floor", 6, 3, 3, false, 0, 0, 1024, 0, 3},
        {"an image of one level gives one level", 64, 64, 1, false, 0, 0, 1024, 0, 1},
        {"detail past the image's levels keeps its last", 64, 64, 2, false, 2, 0, 1024, 1, 1},
        {"a limit forcing past the image's levels", 256, 256, 1, false, 0, 0, 64, 0, 1},
    };
    for (const auto& c : cases) {
        const gl::texture_levels_t levels =
            gl::choose_texture_levels(c.width, c.height, c.available, c.single, c.detail, c.bias, c.limit);
        EXPECT_EQ(levels.skip, c.skip) << c.name;
        EXPECT_EQ(levels.count, c.count) << c.name;
    }
    EXPECT_EQ(gl::full_level_count(800, 600), 10u);
    EXPECT_EQ(gl::full_level_count(1024, 1), 11u);
}

class gl_textures_threads : public gl_world_test {
public:
    // An RGBA image with every level down to 1 x 1, level i filled with i.
    c_item_t* chain_image(uint16_t w, uint16_t h, uint16_t levels = 0, int32_t format = hbmp_rgba8)
    {
        if (levels == 0)
            levels = uint16_t(gl::full_level_count(w, h));
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < levels; ++i) {
            const uint32_t lw = std::max(1u, uint32_t(w) >> i);
            const uint32_t lh = std::max(1u, uint32_t(h) >> i);
            bytes.insert(bytes.end(), size_t(image_level_bytes(uint32_t(format), lw, lh)), uint8_t(i));
        }
        return image(w, h, format, bytes, levels);
    }
    // Every level down to 1 x 1 one flat colour of level_colours (red, green,
    // blue, then white), as RGBA pixels or as DXT blocks whose texels all
    // take the block's first colour.
    static constexpr uint8_t level_colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    c_item_t* coloured_chain(uint16_t w, uint16_t h, int32_t format)
    {
        const auto levels = uint16_t(gl::full_level_count(w, h));
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < levels; ++i) {
            const uint8_t* rgb = level_colours[std::min(i, 3u)];
            const uint32_t lw = std::max(1u, uint32_t(w) >> i);
            const uint32_t lh = std::max(1u, uint32_t(h) >> i);
            const uint64_t size = image_level_bytes(uint32_t(format), lw, lh);
            const uint32_t rgb565 = uint32_t(rgb[0] >> 3) << 11 | uint32_t(rgb[1] >> 2) << 5 | uint32_t(rgb[2] >> 3);
            for (uint64_t at = 0; at < size;) {
                if (format == hbmp_rgba8) {
                    bytes.insert(bytes.end(), {rgb[0], rgb[1], rgb[2], 255});
                    at += 4;
                    continue;
                }
                if (format == hbmp_dxt5) {
                    // Opaque alpha block: both end points 255, every index 0.
                    bytes.insert(bytes.end(), {255, 255, 0, 0, 0, 0, 0, 0});
                    at += 8;
                }
                bytes.insert(bytes.end(), {uint8_t(rgb565), uint8_t(rgb565 >> 8), uint8_t(rgb565), uint8_t(rgb565 >> 8),
                                           0, 0, 0, 0});
                at += 8;
            }
        }
        return image(w, h, format, bytes, levels);
    }
    static tobj_header_t mipmapped()
    {
        tobj_header_t header = sampled_header();
        header.mip_filter = tobj_filter_linear;
        return header;
    }
    std::vector<std::pair<double, double>> level_sizes(const gl_call_log_t& calls, const char* name = "glTexImage2D")
    {
        std::vector<std::pair<double, double>> out;
        for (const gl_call_t& call : calls.of(name))
            out.emplace_back(call.args[3], call.args[4]);
        return out;
    }
    void record_texture_calls()
    {
        ZL_RECORD_GL(context_, glTexImage2D);
        ZL_RECORD_GL(context_, glTexSubImage2D);
        ZL_RECORD_GL(context_, glTexImage3D);
        ZL_RECORD_GL(context_, glCompressedTexImage2D);
        ZL_RECORD_GL(context_, glTexParameteri);
        ZL_RECORD_GL(context_, glTexParameterf);
        ZL_RECORD_GL(context_, glBindTexture);
        ZL_RECORD_GL(context_, glDeleteTextures);
        ZL_RECORD_GL(context_, glDeleteRenderbuffers);
    }
    GLint bound_max_level(GLenum target = GL_TEXTURE_2D)
    {
        auto get = extra<void (*)(GLenum, GLenum, GLint*)>("glGetTexParameteriv");
        GLint value = -1;
        get(target, GL_TEXTURE_MAX_LEVEL, &value);
        return value;
    }
};

// The level choice on the real driver: a limit lowered to 128 stands for a
// 1024 limit under a 2048 texture.
TEST_F(gl_textures_threads, the_levels_given_to_the_driver_follow_the_limit_the_detail_and_the_mip_code)
{
    gl_call_log_t calls;
    record_texture_calls();
    context_.limits.max_texture_size = 128;
    cvar_t* detail = find_cvar("r_texture_detail");
    ASSERT_NE(detail, nullptr);
    const struct {
        const char* name;
        const char* detail;
        uint8_t mip_filter;
        std::vector<std::pair<double, double>> sizes;
    } cases[] = {
        {"detail 0 drops the level the limit forces out", "0", tobj_filter_linear,
         {{128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}},
        {"detail 2 drops two", "2", tobj_filter_linear,
         {{64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}},
        {"mip code 2 gives one level", "2", tobj_filter_none, {{128, 64}}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(cvar_set_value(detail, c.detail));
        tobj_header_t header = mipmapped();
        header.mip_filter = c.mip_filter;
        c_item_t* texture_item = texture(header, {chain_image(256, 128)});
        calls.clear();
        context_.bind_texture_object(0, texture_item);
        EXPECT_EQ(level_sizes(calls), c.sizes) << c.name;
        EXPECT_EQ(bound_max_level(), GLint(c.sizes.size() - 1)) << c.name;
    }
    ASSERT_TRUE(cvar_set_value(detail, "0"));
}

// Images whose sides are not powers of two, and images with fewer levels
// than the chain, give the driver only levels that lie inside their data;
// the last level given is the texture's last, so it is complete and samples.
TEST_F(gl_textures_threads, no_level_is_read_past_an_images_data)
{
    gl_call_log_t calls;
    record_texture_calls();
    context_.bind_texture_object(0, texture(mipmapped(), {chain_image(6, 3, 3)}));
    EXPECT_EQ(level_sizes(calls), (std::vector<std::pair<double, double>>{{6, 3}, {3, 1}, {1, 1}}));
    EXPECT_EQ(bound_max_level(), 2);

    calls.clear();
    c_item_t* white = image(2, 2, hbmp_rgba8, std::vector<uint8_t>(16, 255));
    tobj_header_t header = mipmapped();
    header.min_filter = tobj_filter_linear;
    c_item_t* single = texture(header, {white});
    EXPECT_EQ(level_sizes(calls).size(), 0u);
    c_item_t* material_item = material({{"texture", single}});
    clear_to(0, 0, 0);
    gl::item_record_t* drawn = item(proto(quad(-1, -1, 1, 1, rgba(255, 255, 255)), r_triangle_list, material_item),
                                    pass(vertex_program(), texture_program()));
    ASSERT_NE(drawn, nullptr);
    context_.draw_render_item(*drawn);
    EXPECT_EQ(level_sizes(calls), (std::vector<std::pair<double, double>>{{2, 2}}));
    EXPECT_EQ(pixel(30, 30), (std::vector<uint8_t>{255, 255, 255}));
}

// Each level reaches the driver with its own pixels: a chain whose levels
// differ in colour is sampled at levels 1 and 2 (made the texture's base
// level, so magnification reads it alone), plain and block-compressed, and
// with sides that are no multiple of the 4 x 4 block.
TEST_F(gl_textures_threads, each_level_is_sampled_with_its_own_pixels)
{
    const struct {
        const char* name;
        uint16_t width, height;
        int32_t format;
    } cases[] = {
        {"RGBA 16 x 16", 16, 16, hbmp_rgba8},
        {"DXT1 16 x 16", 16, 16, hbmp_dxt1},
        {"DXT1 6 x 6", 6, 6, hbmp_dxt1},
        {"DXT5 8 x 6", 8, 6, hbmp_dxt5},
    };
    effect_pass_u* textured = pass(vertex_program(), texture_program());
    for (const auto& c : cases) {
        c_item_t* texture_item = texture(mipmapped(), {coloured_chain(c.width, c.height, c.format)});
        gl::item_record_t* drawn = item(proto(quad(-1, -1, 1, 1, rgba(255, 255, 255)), r_triangle_list,
                                              material({{"texture", texture_item}})),
                                        textured);
        ASSERT_NE(drawn, nullptr) << c.name;
        for (GLint level : {0, 1, 2}) {
            clear_to(0, 0, 0);
            context_.bind_texture_object(0, texture_item);
            context_.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, level);
            context_.draw_render_item(*drawn);
            const uint8_t* rgb = level_colours[level];
            EXPECT_EQ(pixel(30, 30), (std::vector<uint8_t>{rgb[0], rgb[1], rgb[2]})) << c.name << ", level " << level;
        }
        EXPECT_EQ(context_.gl.glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    }
}

TEST_F(gl_textures_threads, formats_parameters_and_refusals)
{
    gl_call_log_t calls;
    record_texture_calls();
    const struct {
        const char* name;
        int8_t map_type;
        int32_t format;
        uint8_t address;
        bool border_clamp;
        uint8_t min, mip;
        const char* message;
        GLenum wrap;
        GLenum min_filter;
    } cases[] = {
        {"DXT5 rectangle", tobj_map_rect, hbmp_dxt5, tobj_address_clamp, true, tobj_filter_linear, tobj_filter_none,
         "[gl] Unsupported compressed format for rectangle texture", GL_CLAMP, GL_LINEAR},
        {"border clamp without the extension", tobj_map_2d, hbmp_rgba8, tobj_address_clamp_to_border, false,
         tobj_filter_nearest, tobj_filter_nearest, nullptr, GL_CLAMP, GL_NEAREST_MIPMAP_NEAREST},
        {"border clamp with it", tobj_map_2d, hbmp_rgba8, tobj_address_clamp_to_border, true, tobj_filter_linear,
         tobj_filter_nearest, nullptr, GL_CLAMP_TO_BORDER, GL_LINEAR_MIPMAP_NEAREST},
        {"anisotropic filters count as linear", tobj_map_2d, hbmp_rgba8, tobj_address_mirror, true,
         tobj_filter_default, tobj_filter_default, nullptr, GL_MIRRORED_REPEAT, GL_LINEAR_MIPMAP_LINEAR},
        {"filter codes a file made up count as linear", tobj_map_2d, hbmp_rgba8, tobj_address_repeat, true, 200, 77,
         nullptr, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const auto& c : cases) {
        calls.clear();
        recording_handler_t log;
        context_.caps.border_clamp = c.border_clamp;
        tobj_header_t header = sampled_header(c.map_type);
        header.address_u = header.address_v = c.address;
        header.min_filter = c.min;
        header.mip_filter = c.mip;
        context_.bind_texture_object(0, texture(header, {chain_image(8, 8, 1, c.format)}));
        const GLenum target = c.map_type == tobj_map_rect ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
        EXPECT_TRUE(calls.has("glTexParameteri", {double(target), GL_TEXTURE_WRAP_S, double(c.wrap)})) << c.name;
        EXPECT_TRUE(calls.has("glTexParameteri", {double(target), GL_TEXTURE_MIN_FILTER, double(c.min_filter)}))
            << c.name;
        if (c.message) {
            EXPECT_TRUE(log.has(c.message, 3)) << c.name;
            EXPECT_EQ(calls.count("glCompressedTexImage2D"), 0u) << c.name;
        }
    }
    context_.caps.border_clamp = true;
}

// Anisotropy from r_anisotropy_factor unless the descriptor refuses it, and
// depth textures compare. The software rasteriser the tests run on has it
// off (its anisotropic filter takes minutes over ground seen at a grazing
// angle); the driver's word is put back here to test the formula.
TEST_F(gl_textures_threads, anisotropy_and_depth_comparison)
{
    if (context_.renderer.find("llvmpipe") != std::string::npos) {
        EXPECT_FALSE(context_.caps.anisotropy);
    }
    context_.caps.anisotropy = true;
    gl_call_log_t calls;
    record_texture_calls();
    tobj_header_t header = mipmapped();
    header.no_anisotropy = 0;
    context_.bind_texture_object(0, texture(header, {chain_image(4, 4)}));
    const float factor = get_anisotropy_factor();
    const float expected = factor * context_.limits.max_anisotropy + (1.0f - factor);
    ASSERT_EQ(calls.of("glTexParameterf").size(), 1u);
    EXPECT_FLOAT_EQ(float(calls.of("glTexParameterf")[0].args[2]), expected);

    calls.clear();
    context_.bind_texture_object(0, texture(mipmapped(), {chain_image(4, 4)}));
    EXPECT_EQ(calls.count("glTexParameterf"), 0u);

    calls.clear();
    c_item_t* depth = texobj_create_target(16, 16, hbmp_depth24_stencil8,
                                           tobj_usage_sampled | tobj_usage_depth_target);
    held_.push_back(depth);
    context_.create_texture_hw(depth);
    EXPECT_TRUE(calls.has("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE}));
    EXPECT_TRUE(calls.has("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL}));
}

// An image with fewer levels than its mip filter wants (a PNG has one) gets
// the rest from the driver, so the texture is complete down to 1 x 1; a
// single-level texture wants none. Where the driver cannot make them the
// texture keeps its own levels and is not filtered anisotropically.
TEST_F(gl_textures_threads, an_image_short_of_its_chain_gets_the_rest_from_the_driver)
{
    gl_call_log_t calls;
    record_texture_calls();
    ZL_RECORD_GL(context_, glGenerateMipmap);
    context_.bind_texture_object(0, texture(mipmapped(), {chain_image(8, 8, 1)}));
    EXPECT_EQ(calls.count("glGenerateMipmap"), 1u);
    EXPECT_EQ(bound_max_level(), 3);

    calls.clear();
    tobj_header_t single = mipmapped();
    single.mip_filter = tobj_filter_none;
    context_.bind_texture_object(0, texture(single, {chain_image(8, 8, 1)}));
    EXPECT_EQ(calls.count("glGenerateMipmap"), 0u);
    EXPECT_EQ(bound_max_level(), 0);

    calls.clear();
    const auto generate = context_.gl.glGenerateMipmap;
    const bool anisotropy = context_.caps.anisotropy;
    context_.gl.glGenerateMipmap = nullptr;
    context_.caps.anisotropy = true;
    tobj_header_t header = mipmapped();
    header.no_anisotropy = 0;
    context_.bind_texture_object(0, texture(header, {chain_image(8, 8, 1)}));
    context_.gl.glGenerateMipmap = generate;
    context_.caps.anisotropy = anisotropy;
    EXPECT_EQ(bound_max_level(), 0);
    const std::vector<gl_call_t> set = calls.of("glTexParameterf");
    ASSERT_FALSE(set.empty());
    EXPECT_EQ(set.back().args[1], double(GL_TEXTURE_MAX_ANISOTROPY_EXT));
    EXPECT_EQ(set.back().args[2], 1.0);
}

// A texture bound on units 0 and 3 leaves both cache entries when freed;
// made again, it is bound again. Every texture holds one dependant of the
// render library process from its creation to its free.
TEST_F(gl_textures_threads, freeing_clears_the_binding_cache_and_the_render_process_dependant)
{
    struct render_process_t : vprocess {
        render_process_t() { set_name("__rend_proc"); }
    };
    auto* render_process = new render_process_t;
    spawn_process(render_process);
    c_item_t* texture_item = texture(mipmapped(), {chain_image(4, 4)});
    context_.bind_texture_object(0, texture_item);
    context_.bind_texture_object(3, texture_item);
    EXPECT_EQ(render_process->dependants, 1);
    EXPECT_EQ(context_.texture_bindings[0][1].texture, texture_item);
    EXPECT_EQ(context_.texture_bindings[3][1].texture, texture_item);
    context_.bound_sampler = reinterpret_cast<gl::setup_t*>(render_process);

    gl_call_log_t calls;
    record_texture_calls();
    context_.free_texture_hw(texture_item);
    EXPECT_EQ(context_.texture_bindings[0][1].texture, nullptr);
    EXPECT_EQ(context_.texture_bindings[3][1].texture, nullptr);
    EXPECT_EQ(context_.bound_sampler, nullptr);
    EXPECT_EQ(calls.count("glDeleteTextures"), 1u);
    EXPECT_FALSE(texture_item->has_flag(item_hw_valid | item_hw_written));
    EXPECT_EQ(render_process->dependants, 0);

    calls.clear();
    context_.bind_texture_object(3, texture_item);
    EXPECT_EQ(calls.count("glBindTexture"), 1u);
    EXPECT_EQ(render_process->dependants, 1);
    context_.free_texture_hw(texture_item);
    kill_process(render_process);
}

// A render target never sampled is a renderbuffer. The context deletes what
// it made: a renderbuffer may carry the same number as a texture, and no
// renderbuffer query is made, so a driver without them frees textures too.
TEST_F(gl_textures_threads, renderbuffers_and_textures_are_freed_by_what_was_made)
{
    gl_call_log_t calls;
    record_texture_calls();
    c_item_t* texture_item = texture(mipmapped(), {chain_image(4, 4)});
    context_.bind_texture_object(0, texture_item);
    const GLuint texture_name = GLuint(reinterpret_cast<uintptr_t>(texture_item->hw_handle));
    c_item_t* target = texobj_create_target(32, 16, hbmp_depth24_stencil8, tobj_usage_depth_target);
    held_.push_back(target);
    context_.create_texture_hw(target);
    context_.alloc_texture_storage(target);
    ASSERT_TRUE(context_.hw_textures().at(target).renderbuffer);
    // Renderbuffers up to the texture's number, so that both namespaces hold it.
    std::vector<GLuint> spare(texture_name + 1);
    context_.gl.glGenRenderbuffers(GLsizei(spare.size()), spare.data());
    auto is_renderbuffer = extra<GLboolean (*)(GLuint)>("glIsRenderbuffer");
    ASSERT_TRUE(is_renderbuffer(texture_name));

    context_.caps.framebuffer_object = false;
    context_.gl.glIsRenderbuffer = nullptr;
    context_.free_texture_hw(texture_item);
    EXPECT_TRUE(calls.has("glDeleteTextures", {1}));
    EXPECT_EQ(calls.count("glDeleteRenderbuffers"), 0u);
    EXPECT_TRUE(is_renderbuffer(texture_name));
    context_.free_texture_hw(target);
    EXPECT_EQ(calls.count("glDeleteRenderbuffers"), 1u);
    context_.gl.glDeleteRenderbuffers(GLsizei(spare.size()), spare.data());
}

// Changed images are replaced: on a cube map only the changed faces, on a
// 3D texture also without compression.
TEST_F(gl_textures_threads, changed_images_are_replaced)
{
    std::vector<c_item_t*> faces;
    for (int i = 0; i < 6; ++i)
        faces.push_back(chain_image(4, 4, 1));
    c_item_t* cube = texture(sampled_header(tobj_map_cube), faces);
    tobj_header_t volume_header = sampled_header(tobj_map_3d);
    c_item_t* volume = texture(volume_header, {chain_image(4, 4, 1)}, 4, 4, hbmp_rgba8);
    context_.bind_texture_object(0, cube);
    context_.bind_texture_object(1, volume);

    gl_call_log_t calls;
    record_texture_calls();
    faces[2]->flags |= item_pixels_changed;
    cube->flags |= item_pixels_changed;
    context_.bind_texture_object(0, cube);
    ASSERT_EQ(calls.count("glTexSubImage2D"), 1u);
    EXPECT_EQ(calls.of("glTexSubImage2D")[0].args[0], GL_TEXTURE_CUBE_MAP_POSITIVE_Y);
    EXPECT_FALSE(faces[2]->has_flag(item_pixels_changed));
    EXPECT_FALSE(cube->has_flag(item_pixels_changed));

    calls.clear();
    volume->flags |= item_pixels_changed;
    context_.bind_texture_object(1, volume);
    ASSERT_EQ(calls.count("glTexImage3D"), 1u);
    EXPECT_EQ(calls.of("glTexImage3D")[0].args[5], 1);
    EXPECT_FALSE(volume->has_flag(item_pixels_changed));
}

// Storage of a render target: every level of its chain, without data.
TEST_F(gl_textures_threads, render_targets_get_empty_storage_for_their_levels)
{
    gl_call_log_t calls;
    record_texture_calls();
    c_item_t* target = texobj_create_named_target("/t/screen", 800, 600);
    held_.push_back(target);
    auto* data = static_cast<texobj_data_t*>(target->data);
    data->header.mip_filter = tobj_filter_linear;
    context_.create_texture_hw(target);
    context_.alloc_texture_storage(target);
    const std::vector<gl_call_t> levels = calls.of("glTexImage2D");
    ASSERT_EQ(levels.size(), 10u);
    EXPECT_EQ(levels.front().args[3], 800);
    EXPECT_EQ(levels.back().args[3], 1);
    EXPECT_EQ(levels.back().args[8], 0);
    EXPECT_TRUE(target->has_flag(item_hw_written));
}

TEST_F(gl_textures_threads, copies_from_the_framebuffer_keep_inside_the_screen_and_the_texture)
{
    c_item_t* target = texobj_create_named_target("/t/copy", 32, 32);
    held_.push_back(target);
    gl_call_log_t calls;
    ZL_RECORD_GL(context_, glCopyTexSubImage2D);
    const int32_t origin[2] = {0, 0};
    const int32_t inside[2] = {8, 4};
    const r_rect_t large_screen{0, 256, 256, 0};
    const r_rect_t window_screen{0, int32_t(width), int32_t(height), 0};
    const struct {
        const char* name;
        r_rect_t screen;
        uint32_t texture_side;
        const int32_t* offset;
        r_rect_t rect;
        const char* message;
    } cases[] = {
        {"a 256 x 256 area into 128 x 128", large_screen, 128, origin, {0, 256, 256, 0},
         "[gl] Trying to copy framebuffer region of larger size than the texture object can contain!"},
        {"beyond the screen", window_screen, 32, origin, {40, 72, 32, 0},
         "[gl] Trying to copy framebuffer image from undefined area!"},
        {"a block that fits", window_screen, 32, inside, {0, 24, 28, 0}, nullptr},
    };
    for (const auto& c : cases) {
        calls.clear();
        recording_handler_t log;
        c_item_t* into = c.texture_side == 128 ? texobj_create_named_target("/t/small", 128, 128) : target;
        if (into != target)
            held_.push_back(into);
        context_.screen = c.screen;
        context_.copy_rect_to_texture(into, r_target_2d, c.offset, c.rect);
        if (c.message) {
            EXPECT_TRUE(log.has(c.message, 3)) << c.name;
            EXPECT_EQ(calls.count("glCopyTexSubImage2D"), 0u) << c.name;
        } else {
            EXPECT_TRUE(calls.has("glCopyTexSubImage2D", {GL_TEXTURE_2D, 0, 8, 4, 0, 0, 24, 28})) << c.name;
            EXPECT_TRUE(into->has_flag(item_hw_written)) << c.name;
        }
    }
}

TEST_F(gl_textures_threads, binding_what_is_no_texture_is_reported)
{
    recording_handler_t log;
    context_.bind_texture_object(0, nullptr);
    EXPECT_TRUE(log.has("[gl] texture_object: NULL item", 3));
    resource_request_t request;
    request.mode = 5;
    request.name = "/t/missing.tobj";
    request.expected_class = &r_texobj_u::descriptor;
    c_item_t* missing = manager().get_resource(request);
    ASSERT_NE(missing, nullptr);
    held_.push_back(missing);
    // Its file is missing, and so is the not-found texture's.
    context_.bind_texture_object(0, missing);
    EXPECT_TRUE(log.has("[gl] texture_object: NULL item data (/t/missing.tobj)", 3));
}

}  // namespace
}  // namespace zarel::test
