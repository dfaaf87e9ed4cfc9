// The raindrop decals: the splash frames found on disk, the animation's
// pace, the splash size for the camera's height, and the covered pieces
// drawn, set up again after the frame changed.
#include "game/rain_texture.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/management/scene_packets.h"
#include "gamesup/world/world_fixture.h"
#include "render/game_effect_packets.h"
#include "support/recording_draw_context.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class rain_texture : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        game_effects_init();
        create_global_packets();
        module_register_unit_types(registration_step_t{1}, &projected_texture_u::descriptor);
        module_register_unit_types(registration_step_t{1}, &rain_texture_u::descriptor);
        scene_.folder.put("material/decal/raindrops/raindrops.mat", "material : \"dry.void.fx\" { }\n");
    }
    void TearDown() override
    {
        texture_.reset();
        run_deferred_unit_destruction();
        module_register_unit_types(registration_step_t{2}, &rain_texture_u::descriptor);
        module_register_unit_types(registration_step_t{2}, &projected_texture_u::descriptor);
        destroy_global_packets();
        game_effects_shutdown();
        register_gamesup_unit_types(2);
    }

    // The texture with the frames numbered so present.
    rain_texture_u& made_with(std::initializer_list<int> frames)
    {
        for (int n : frames)
            put_texture_object("/material/decal/raindrops/raindrops" + std::to_string(n) + ".tobj");
        owner_ptr_ret_t<rain_texture_u> made = create_default_unit<rain_texture_u>();
        texture_.adopt(made);
        EXPECT_TRUE(texture_);
        return *texture_.get();
    }
    static std::string item_name(const c_item_t* item)
    {
        return item ? std::string(item->name().c_str()) : std::string("(none)");
    }
    material_t& material() { return *texture_->decal_material->resident_material(); }

    owner_ptr_t<rain_texture_u> texture_;
};

// With frames 1 to 3 and 5 on disk the animation shows 1, 2, 3, 5, 1: one
// frame a tenth of a second and never more than one a call; the rest of a
// long step waits in the timer.
TEST_F(rain_texture, the_frames_on_disk_cycle_one_a_tenth_of_a_second)
{
    rain_texture_u& t = made_with({1, 2, 3, 5});
    ASSERT_EQ(t.textures.size(), 4u);
    const char* const shown[] = {"raindrops2.tobj", "raindrops3.tobj", "raindrops5.tobj", "raindrops1.tobj"};
    for (const char* want : shown) {
        t.step(0.1f, 2.0f);
        EXPECT_NE(item_name(material().textures[rain_texture_u::frame_slot].get()).find(want), std::string::npos)
            << want;
        EXPECT_TRUE(t.changed);
    }
    t.step(0.35f, 2.0f);
    EXPECT_EQ(t.current_frame, 1u);
    EXPECT_NEAR(t.frame_timer, 0.25f, 1e-5f);
    t.step(0.05f, 2.0f);
    EXPECT_EQ(t.current_frame, 2u);
}

// Without any frame the animation stands and the material keeps its slot.
TEST_F(rain_texture, no_frame_at_all_changes_nothing)
{
    rain_texture_u& t = made_with({});
    EXPECT_TRUE(t.textures.empty());
    t.step(0.35f, 2.0f);
    t.step(0.35f, 2.0f);
    EXPECT_EQ(t.current_frame, 0u);
    EXPECT_EQ(material().textures[rain_texture_u::frame_slot].get(), nullptr);
}

TEST_F(rain_texture, the_splash_size_follows_the_height)
{
    rain_texture_u& t = made_with({1});
    const struct {
        float height, scale;
    } cases[] = {{1.0f, 1.0f}, {5.0f, 2.0f}, {10.0f, 2.5f}, {-3.0f, 1.0f}, {NAN, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        t.step(0.0f, c.height);
        const vec4_t& sizes = material().colours[material_colour_aux0 + rain_texture_u::frame_slot];
        EXPECT_EQ(sizes.x, c.scale);
        EXPECT_EQ(sizes.y, c.scale);
        EXPECT_EQ(sizes.z, 0.0f);
        EXPECT_EQ(sizes.w, 0.0f);
    }
}

// The pieces whose boxes meet the bounds are drawn; the changed flag goes
// with the first draw after a step.
TEST_F(rain_texture, covered_pieces_that_meet_the_bounds_are_drawn)
{
    rain_texture_u& t = made_with({1, 2});
    const kdop_bounds_t boxes[] = {kdop_bounds_t::of_box({0, 0, 0}, {2, 2, 2}),
                                   kdop_bounds_t::of_box({50, 0, 0}, {52, 2, 2}),
                                   kdop_bounds_t::of_box({2, 2, 2}, {3, 3, 3})};
    std::vector<r_proto_t*> protos;
    for (const kdop_bounds_t& box : boxes) {
        auto piece = std::make_unique<core_projected_texture_u::proto_owner_t>();
        piece->proto = smart_proto_t::adopt(proto_alloc());
        piece->box = box;
        protos.push_back(piece->proto.get());
        t.pieces.push_back(std::move(piece));
    }
    t.step(0.1f, 2.0f);
    test::recording_draw_context_t view;
    t.draw(view, kdop_bounds_t::of_box({-1, -1, -1}, {2, 2, 2}));
    EXPECT_EQ(view.added(), (std::vector<r_proto_t*>{protos[0], protos[2]}));
    EXPECT_FALSE(t.changed);
}

}  // namespace
}  // namespace zarel
