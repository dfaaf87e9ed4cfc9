/*
 * Tests render targets against real texture objects and a recording context. A target holds a
 * framebuffer and the texture bound to it; a flat target with a name makes the named item resolve
 * to that texture once update has run, while a cube target renders into the named item itself. The
 * fixture stacks the file system, the memory server, the loaders and the renderer and takes them
 * down from the top. Reference counts and the number of framebuffers then show that destroy, move
 * and a failed create leave nothing over.
 */
#include "render/render_target.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "image_test_support.h"
#include "render/image_units.h"
#include "render/render_recorder.h"
#include "render/texture_object.h"
#include "support/temp_folder.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// Texture questions answered by the real texture objects, so that the
// framebuffer gets its depth texture.
struct texture_resources_t : test::fake_resources_t {
    bool texture_size(const c_item_t* texture, uint32_t& width, uint32_t& height) override
    {
        return texture_access_size(texture, width, height);
    }
    c_item_t* create_depth_texture(uint32_t width, uint32_t height) override
    {
        return texture_access_create_depth(width, height);
    }
};

struct validating_context_t : test::recording_context_t {
    bool validate_framebuffer(r_framebuffer_t* framebuffer) override
    {
        record("validate_framebuffer");
        // Kept so that a test can tell that create had its own framebuffer validated and not some
        // other.
        validated = framebuffer;
        return true;
    }
    r_framebuffer_t* validated = nullptr;
};

// A memory server over a temporary folder holding the mirror's texture
// object, sampled with linear filters and clamped edges.
class render_target_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(256u << 10);
        images_ = std::make_unique<image_loaders_t>(&server_->manager());
        // The loader must be in place before a .tobj is asked for. If it is refused, ASSERT leaves
        // SetUp at once and gtest skips the test body but still runs TearDown.
        ASSERT_TRUE(manager().register_loader(&loader_));
        render_init();
        // This pointer and the next are global and refer to members of the fixture, so TearDown
        // has to clear them before the members die.
        set_render_resource_access(&resources_);
        set_current_render_context(&context_);

        test::tga_image_t layout;
        layout.width = 4;
        layout.height = 4;
        // 4 by 4 pixels of 3 bytes each make 48 bytes, all of one value.
        folder_.put("mirror/glass.tga", test::make_tga(layout, std::string(4 * 4 * 3, '\x20')));
        tobj_header_t header;
        header.map_type = tobj_map_2d;
        // The filter and the clamped edge are read back from the render texture in the first test,
        // to see that it took over the name's sampling.
        header.min_filter = tobj_filter_linear;
        header.address_u = tobj_address_clamp_to_edge;
        const auto bytes = tobj_file_bytes(header, {"/mirror/glass.tga"});
        folder_.put("mirror/rear.tobj", std::string(bytes.begin(), bytes.end()));
        // The same 2D header under another name; the cube test loads it, so the cube map type
        // there has to come from create.
        folder_.put("env/sky.tobj", std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override
    {
        set_current_render_context(nullptr);
        set_render_resource_access(nullptr);
        render_shutdown();
        // The items go while their loader is still registered and the server still stands. The
        // file system goes last because the loads read through it.
        manager().flush(nullptr);
        manager().unregister_loader(&loader_);
        images_.reset();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    memory_manager_t& manager() { return server_->manager(); }
    static texobj_data_t* data_of(c_item_t* item) { return static_cast<texobj_data_t*>(item->data); }
    // Walks the global list. The tests compare counts from before and after, so framebuffers that
    // were there already do not matter.
    static uint32_t framebuffer_count()
    {
        uint32_t count = 0;
        for (r_framebuffer_t* framebuffer = r_framebuffer_first(); framebuffer; framebuffer = framebuffer->next)
            ++count;
        return count;
    }

    // Declared first and so destroyed last: the files outlive the members that read them.
    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    std::unique_ptr<image_loaders_t> images_;
    extension_loader_t loader_{".tobj", &r_texobj_u::descriptor};
    texture_resources_t resources_;
    validating_context_t context_;
};

// The name shows the target's texture from its first drawing on, except
// while the target is drawn into; before it, the static texture.
TEST_F(render_target_test, a_named_target_withdraws_its_alias_while_drawn_into)
{
    render_texture_desc_t desc;
    desc.format = hbmp_rgba8;
    render_target_t target;
    ASSERT_TRUE(target.create("/mirror/rear.tobj", 128, 64, desc, false, 2.5f));
    c_item_t* named = target.named_texture;
    c_item_t* texture = target.render_texture;
    ASSERT_NE(named, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(named->name().c_str()), "/mirror/rear.tobj");
    EXPECT_FALSE(texture->is_named());
    EXPECT_EQ(target.owner_float, 2.5f);
    EXPECT_EQ(target.owner_value, 0u);

    // The render texture has the target's size and format and the name's sampling.
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(texture_access_size(texture, width, height));
    EXPECT_EQ(width, 128u);
    EXPECT_EQ(height, 64u);
    EXPECT_EQ(r_texobj_u::get_format(data_of(texture)), hbmp_rgba8);
    EXPECT_EQ(data_of(texture)->header.min_filter, tobj_filter_linear);
    EXPECT_EQ(data_of(texture)->header.address_u, tobj_address_clamp_to_edge);
    // Both flags are what a description with untouched usage gives; the unnamed target below asks
    // for one alone.
    EXPECT_EQ(data_of(texture)->header.usage, tobj_usage_sampled | tobj_usage_color_target);

    r_framebuffer_t* framebuffer = target.framebuffer;
    ASSERT_NE(framebuffer, nullptr);
    EXPECT_EQ(framebuffer->bindings[0].texture, texture);
    EXPECT_EQ(framebuffer->bindings[0].kind, uint32_t(r_target_2d));
    EXPECT_TRUE(texture->has_flag(item_render_target));
    ASSERT_NE(framebuffer->depth.texture, nullptr);
    EXPECT_TRUE(texture_access_size(framebuffer->depth.texture, width, height));
    EXPECT_EQ(width, 128u);
    EXPECT_EQ(context_.validated, framebuffer);
    // Creating the target does not set the alias yet; the first update does.
    EXPECT_EQ(named->resolve_alias(), named);

    // get_framebuffer takes the alias off and parks the texture in detached_texture, even on the
    // first draw when there is no alias yet; update sets the alias and clears the field. The
    // repeated steps show that a second call of either kind changes nothing.
    const struct {
        const char* step;
        bool get;  // else update
        c_item_t* shown;
        c_item_t* detached;
    } steps[] = {
        {"drawing", true, named, texture},
        {"drawing again", true, named, texture},
        {"updated", false, texture, nullptr},
        {"updated again", false, texture, nullptr},
        {"next frame", true, named, texture},
        {"next update", false, texture, nullptr},
    };
    for (const auto& s : steps) {
        if (s.get)
            EXPECT_EQ(target.get_framebuffer(), framebuffer) << s.step;
        else
            target.update();
        EXPECT_EQ(named->resolve_alias(), s.shown) << s.step;
        EXPECT_EQ(target.detached_texture, s.detached) << s.step;
    }

    // Once the target is gone the name shows its own texture again and no
    // reference is left on it.
    const uint32_t framebuffers = framebuffer_count();
    target.destroy();
    EXPECT_EQ(framebuffer_count(), framebuffers - 1);
    EXPECT_EQ(target.framebuffer, nullptr);
    EXPECT_EQ(target.render_texture, nullptr);
    ASSERT_EQ(manager().find_item("/mirror/rear.tobj"), named);
    EXPECT_FALSE(named->has_flag(item_alias));
    EXPECT_EQ(named->reference_count(), 0u);
}

TEST_F(render_target_test, an_unnamed_target_renders_and_aliases_nothing)
{
    render_texture_desc_t desc;
    desc.format = hbmp_rgba16f;
    desc.usage = tobj_usage_color_target;
    render_target_t target;
    ASSERT_TRUE(target.create("", 32, 16, desc, false, 0.0f));
    EXPECT_EQ(target.named_texture, nullptr);
    ASSERT_NE(target.render_texture, nullptr);
    EXPECT_EQ(data_of(target.render_texture)->header.usage, tobj_usage_color_target);
    EXPECT_EQ(r_texobj_u::get_format(data_of(target.render_texture)), hbmp_rgba16f);
    EXPECT_EQ(target.framebuffer->bindings[0].texture, target.render_texture);
    // Without a name there is no alias to withdraw, so nothing is parked during the draw and
    // update has nothing to put back.
    EXPECT_EQ(target.get_framebuffer(), target.framebuffer);
    EXPECT_EQ(target.detached_texture, nullptr);
    target.update();
    EXPECT_EQ(target.render_texture->reference_count(), 2u);  // the target's and the binding's
    // The file lies in the folder, but an unnamed target must not load it.
    EXPECT_EQ(manager().find_item("/mirror/rear.tobj"), nullptr);
}

// A name that is no texture object cannot carry the target.
TEST_F(render_target_test, a_name_without_a_texture_object_makes_no_target)
{
    const uint32_t framebuffers = framebuffer_count();
    render_target_t target;
    // The image file exists, so the refusal rests on the kind of resource and not on a missing
    // file.
    EXPECT_FALSE(target.create("/mirror/glass.tga", 16, 16, render_texture_desc_t{}, false, 0.0f));
    EXPECT_EQ(target.framebuffer, nullptr);
    EXPECT_EQ(target.named_texture, nullptr);
    EXPECT_EQ(target.render_texture, nullptr);
    EXPECT_EQ(framebuffer_count(), framebuffers);
}

TEST_F(render_target_test, a_cube_target_takes_the_name_and_binds_every_face)
{
    render_target_t target;
    ASSERT_TRUE(target.create("/env/sky.tobj", 64, 64, render_texture_desc_t{}, true, 0.0f));
    c_item_t* texture = target.render_texture;
    ASSERT_NE(texture, nullptr);
    // The named item is the render texture itself, so there is no second item to alias and
    // get_framebuffer parks nothing.
    EXPECT_EQ(target.named_texture, texture);
    EXPECT_FALSE(texture->has_flag(item_alias));
    EXPECT_EQ(data_of(texture)->header.map_type, tobj_map_cube);
    // The kinds of the six faces follow one another: face 2 binds as r_target_cube_first + 2.
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(target.framebuffer->bindings[face].texture, texture) << face;
        EXPECT_EQ(target.framebuffer->bindings[face].kind, r_target_cube_first + face) << face;
    }
    EXPECT_EQ(target.get_framebuffer(), target.framebuffer);
    EXPECT_EQ(target.detached_texture, nullptr);
    target.update();
    EXPECT_FALSE(texture->has_flag(item_alias));
}

TEST_F(render_target_test, moving_hands_everything_over_and_leaves_the_source_empty)
{
    const uint32_t framebuffers = framebuffer_count();
    render_target_t source;
    render_target_t target;
    ASSERT_TRUE(source.create("/mirror/rear.tobj", 16, 16, render_texture_desc_t{}, false, 1.0f));
    ASSERT_TRUE(target.create("", 8, 8, render_texture_desc_t{}, false, 3.0f));
    source.owner_value = 42;
    r_framebuffer_t* framebuffer = source.framebuffer;
    c_item_t* texture = source.render_texture;
    // Begins a draw, so that the source is moved while its texture is parked.
    source.get_framebuffer();

    render_target_t::move(target, source);
    // The two creates added 2 framebuffers and the move destroyed the one the destination held,
    // which leaves 1 above the start.
    EXPECT_EQ(framebuffer_count(), framebuffers + 1);
    EXPECT_EQ(target.framebuffer, framebuffer);
    EXPECT_EQ(target.render_texture, texture);
    EXPECT_EQ(target.detached_texture, texture);
    EXPECT_EQ(target.owner_value, 42u);
    EXPECT_EQ(target.owner_float, 1.0f);
    EXPECT_EQ(source.framebuffer, nullptr);
    EXPECT_EQ(source.named_texture, nullptr);
    EXPECT_EQ(source.render_texture, nullptr);
    // The moved target finishes the draw the source began.
    target.update();
    EXPECT_EQ(target.named_texture->resolve_alias(), texture);

    // Moving a target onto itself must change nothing; clearing the destination first would lose
    // its framebuffer and texture.
    render_target_t::move(target, target);
    EXPECT_EQ(target.framebuffer, framebuffer);
    EXPECT_EQ(target.render_texture, texture);

    render_target_t fresh;
    // The destination holds nothing to destroy here. The source is again left empty, so destroying
    // fresh alone brings the count back to the start.
    render_target_t::move_construct(fresh, target);
    EXPECT_EQ(fresh.framebuffer, framebuffer);
    EXPECT_EQ(target.framebuffer, nullptr);
    fresh.destroy();
    EXPECT_EQ(framebuffer_count(), framebuffers);
}

}  // namespace
}  // namespace zarel
