// The raindrop decals: the splash frames found on disk, the animation's
// pace, the splash size for the camera's height, and the covered pieces
// drawn, set up again after the frame changed.
#include "game/rain_texture.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/management/road_item.h"
#include "game/management/scene_packets.h"
#include "gamesup/segment/segment.h"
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
        module_register_unit_types(registration_step_t{1}, &road_item_u::descriptor);
        scene_.folder.put("material/decal/raindrops/raindrops.mat", "material : \"dry.void.fx\" { }\n");
    }
    void TearDown() override
    {
        texture_.reset();
        road_.reset();
        run_deferred_unit_destruction();
        module_register_unit_types(registration_step_t{2}, &road_item_u::descriptor);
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

    // A prototype drawing a vertex buffer of `bytes` elements.
    static smart_proto_t proto_over(uint32_t bytes)
    {
        smart_proto_t made = smart_proto_t::adopt(proto_alloc());
        made->vertex_refs.emplace_back(nullptr, r_buffer_create(bytes, r_buffer_sysmem), nullptr, nullptr, -1);
        return made;
    }
    // A ready segment of a road over 0..10 whose two pieces draw the given
    // prototypes.
    segment_t& road_segment(r_proto_t* first, r_proto_t* second)
    {
        owner_ptr_ret_t<road_item_u> made = create_default_unit<road_item_u>();
        road_.adopt(made);
        road_->bounds = kdop_bounds_t::of_box({0, 0, 0}, {10, 10, 10});
        segment_.owner.assign(road_.get());
        segment_.flags = SEGF_ready;
        segment_.pieces.set_count(2);
        r_proto_t* protos[] = {first, second};
        for (uint32_t i = 0; i < 2; ++i) {
            segment_.pieces[i].proto = smart_proto_t(protos[i]);
            segment_.pieces[i].indices.set_count(3);
            segment_.pieces[i].radius = 1.0f;
        }
        return segment_;
    }
    // The buffers the texture's pieces draw, in their order.
    std::vector<r_buffer_t*> drawn_buffers() const
    {
        std::vector<r_buffer_t*> buffers;
        for (const auto& piece : texture_->pieces)
            buffers.push_back(piece->proto->vertex_refs.at(0).buffer);
        return buffers;
    }

    owner_ptr_t<rain_texture_u> texture_;
    owner_ptr_t<road_item_u> road_;
    segment_t segment_;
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
        const vec4_t& sizes = material().colours[material_colour_aux0 + rain_texture_u::generation_aux];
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

// A road covered by the splashes: without a prototype of its own each of its
// pieces is kept; with one, that one alone (the first of the two records
// that is set), boxed by the road's bounds and drawn with the splashes'
// material; met again, the covered road keeps what it has.
TEST_F(rain_texture, a_road_with_a_prototype_of_its_own_is_covered_by_it_alone)
{
    rain_texture_u& t = made_with({1});
    const smart_proto_t surface = proto_over(12), strip = proto_over(8), first = proto_over(4),
                        second = proto_over(6);
    const auto buffer_of = [](const smart_proto_t& proto) { return proto->vertex_refs.at(0).buffer; };
    const struct {
        const char* name;
        r_proto_t* records[2];
        std::vector<r_buffer_t*> drawn;
    } cases[] = {
        {"no record", {nullptr, nullptr}, {buffer_of(surface), buffer_of(strip)}},
        {"the second record", {nullptr, second.get()}, {buffer_of(second)}},
        {"both records", {first.get(), second.get()}, {buffer_of(first)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        segment_t& segment = road_segment(surface.get(), strip.get());
        for (int i = 0; i < 2; ++i)
            road_->raindrop_protos[i] = smart_proto_t(c.records[i]);
        t.project_onto_segment(&segment);
        t.project_onto_segment(&segment);
        EXPECT_EQ(drawn_buffers(), c.drawn);
        for (const auto& piece : t.pieces) {
            EXPECT_EQ(item_name(piece->proto->material), item_name(t.decal_material->get_item()));
            if (c.records[0] || c.records[1]) {
                EXPECT_EQ(piece->box.maxima[0], 10.0f);
            }
        }
        t.remove_item(&segment);
        EXPECT_TRUE(t.pieces.empty());
        segment_.reset();
    }
}

}  // namespace
}  // namespace zarel
