#include "gamesup/management/item/sign_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gamesup/hookup/flares.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/world/sign_defs.h"
#include "model/model_object.h"
#include "render/game_effect_packets.h"
#include "roadside_fixture.h"
#include "support/record_bytes.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {
namespace {

constexpr float near = 1e-4f;

void expect_vec_near(const vec3_t& actual, const vec3_t& expected, float tolerance = near)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

placement_t at(float x, float y, float z)
{
    placement_t placement;
    placement.position = {x, y, z};
    return placement;
}

// A straight road from the origin 100 m along +x: its right (t x up) is +z.
sign_curve_t straight_road(float rise = 0.0f)
{
    sign_curve_t curve;
    curve.end[0] = 100 * 256;
    curve.end[1] = int32_t(rise * 256);
    curve.start_handle = {100.0f / 3.0f, rise / 3.0f, 0.0f};
    curve.end_handle = curve.start_handle;
    return curve;
}

// A view that sees only spheres of at least a radius: here, the decals but
// not the sign's model.
class large_only_view_t : public recording_draw_context_t {
public:
    bool is_visible(const vec3_t&, float radius) const override { return radius >= 5.0f; }
};

class signs : public roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        put_roadside_model("test_sign/lamp", {"day", "night"}, {"default"}, 1,
                           {{"lamp", "hookup.flare.street_lamp"}, {"beacon", "hookup.flare.beacon"}});
        put_box_collision("/model/test_sign/lamp.zmc", 2.5f);
        const std::string lamp_keys = " model_desc: \"/model/test_sign/lamp.zmd\"\n"
                                      " model_coll: \"/model/test_sign/lamp.zmc\"\n"
                                      " look_name: night\n"
                                      " decal_mat: \"/model/test/cube.mat\"\n"
                                      " decal_size: (4, 2, 6)\n"
                                      " decal_off: (1, 0, 2)\n"
                                      " shadow_mat: \"/model/test/body.mat\"\n"
                                      " shadow_size: (2, 4, 3)\n";
        load_units("/def/world/sign.kul",
                   "sign_model : sign.lamp {\n" + lamp_keys + "}\n" +
                       "sign_model : sign.dynamic {\n" + lamp_keys + " dynamic: true\n}\n" +
                       "sign_model : sign.far {\n" + lamp_keys + " short_distance: true\n}\n" +
                       "sign_model : sign.empty {\n sign_name: \"Empty slot\"\n}\n",
                   controller->resource_server->sign_models);
        ASSERT_EQ(controller->resource_server->sign_models.count(), 4u);
    }

    sign_model_u* definition(const char* name) const
    {
        return static_cast<sign_model_u*>(find_unit_by_name((std::string("sign.") + name).c_str()));
    }
    owner_ptr_ret_t<sign_item_u> new_sign(const char* name) const
    {
        owner_ptr_ret_t<sign_item_u> sign = controller->create_sign_item();
        if (name)
            sign.get()->definition.assign(definition(name));
        return sign;
    }
    // Built at the placement, its decals made, projected and attached.
    void build_with_decals(sign_item_u& sign, const placement_t& placement) const
    {
        sign.build(placement, token_t{}, 0);
        sign.create_decals();
        sign.build_decals(segment);
        sign.attach_decals();
    }
    size_t lamps_queued() const { return controller->light_sprites.queued().size(); }
    void clear_frame()
    {
        view.recorded.added.clear();
        controller->light_sprites.clear();
    }
    // The sign drawn, then the controller's decal batches.
    void draw_frame(sign_item_u& sign)
    {
        clear_frame();
        sign.draw(view);
        draw_decals();
    }
};

// The facing rule: toward the curve's direction only with a positive side
// offset; against it on the curve and on its left, and turned round where
// traffic keeps left. Without the follow flag the sign stays upright.
TEST_F(signs, a_sign_faces_along_its_curve_only_to_the_right_of_it)
{
    const struct {
        float offset;
        float height;
        bool left_hand;
        uint32_t flags;
        float rise;
        vec3_t position;
        vec3_t facing;
    } cases[] = {
        {0.0f, 1.5f, false, 0, 0.0f, {50.0f, 1.5f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {2.0f, 0.0f, false, 0, 0.0f, {50.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 0.0f}},
        {-3.0f, 0.0f, false, 0, 0.0f, {50.0f, 0.0f, -3.0f}, {-1.0f, 0.0f, 0.0f}},
        {2.0f, 0.0f, true, 0, 0.0f, {50.0f, 0.0f, 2.0f}, {-1.0f, 0.0f, 0.0f}},
        {2.0f, 0.0f, false, 0, 20.0f, {50.0f, 10.0f, 2.0f * 100.0f / std::sqrt(10400.0f)}, {1.0f, 0.0f, 0.0f}},
        {2.0f, 0.0f, false, sign_item_u::flag_follow_road, 20.0f,
         {50.0f, 10.0f, 2.0f * 100.0f / std::sqrt(10400.0f)},
         {100.0f / std::sqrt(10400.0f), 20.0f / std::sqrt(10400.0f), 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " left " << c.left_hand << " rise " << c.rise
                                        << " flags " << c.flags);
        owner_ptr_t<sign_item_u> sign(new_sign("lamp"));
        sign->side_offset = c.offset;
        sign->height = c.height;
        sign->position_coefficient = 0.5f;
        sign->flags = c.flags;
        sign_curve_t curve = straight_road(c.rise);
        curve.left_hand_traffic = c.left_hand;
        curve.tunnel_type = 2;
        sign->place(curve);
        ASSERT_NE(sign->actor, nullptr);
        const placement_t placement = physics_actor_world_placement(sign->actor.get());
        expect_vec_near(placement.position, c.position, 1e-3f);
        expect_vec_near(quat_forward_vector(placement.orientation), c.facing, 1e-3f);
        // The model stands where the actor does, with the tunnel's packets.
        expect_vec_near(sign->model->node.update_world()->world_placement.position, c.position, 1e-3f);
        EXPECT_EQ(controller->packet_indices.back(), 2u);
    }
}

// The sign's own rotation turns it from the facing, heading first.
TEST_F(signs, the_own_rotation_turns_the_sign_from_its_facing)
{
    owner_ptr_t<sign_item_u> sign(new_sign("lamp"));
    sign->side_offset = 2.0f;
    sign->position_coefficient = 0.5f;
    sign->rotation = {0.0f, 90.0f, 0.0f};
    sign->place(straight_road());
    const placement_t placement = physics_actor_world_placement(sign->actor.get());
    // Facing +x, turned a quarter to the left about +y: facing -z.
    expect_vec_near(quat_forward_vector(placement.orientation), {0.0f, 0.0f, -1.0f}, 1e-3f);
}

// An empty look token takes the definition's look; a named one its own; one
// the model lacks the first look, after the model's line.
TEST_F(signs, an_empty_look_token_takes_the_definitions_look)
{
    const struct {
        const char* token;  // null: empty
        uint32_t look;
        bool unknown_line;
    } cases[] = {{nullptr, 1, false}, {"day", 0, false}, {"dusk", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token ? c.token : "(empty)");
        log.messages.clear();
        owner_ptr_t<sign_item_u> sign(new_sign("lamp"));
        sign->build(at(0.0f, 0.0f, -10.0f), c.token ? model_token(c.token) : token_t{}, 0);
        model_object_u* object = sign->model.get();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->materials[0].get(), object->load_piece_material(c.look, 0).get());
        EXPECT_EQ(log.has_prefix("[model] Unknown look name 'dusk'"), c.unknown_line);
    }
}

// The record: every field read back, the token form always written, an old
// map's index looked up with a check, and a short record refused.
TEST_F(signs, records_read_both_forms_and_write_the_token_form)
{
    owner_ptr_t<sign_item_u> written(new_sign("far"));
    written->side_offset = -2.5f;
    written->position_coefficient = 0.25f;
    written->height = 1.75f;
    written->flags = sign_item_u::flag_follow_road | 0x5;
    written->rotation = {1.0f, 2.0f, 3.0f};
    written->boards[1] = {model_token("e55"), model_token("berlin"), model_token("praha")};
    mem_file_t file;
    ASSERT_TRUE(written->save(&file));
    const std::vector<uint8_t> bytes = file_bytes(file);
    ASSERT_EQ(bytes.size(), 108u);

    record_bytes_t expected;
    expected.u64(model_token("far").value).f32s({-2.5f, 0.25f, 1.75f}).u32(0x01000005).f32s({1.0f, 2.0f, 3.0f});
    for (uint32_t b = 0; b < 3; ++b)
        expected.u64(b == 1 ? model_token("e55").value : 0)
            .u64(b == 1 ? model_token("berlin").value : 0)
            .u64(b == 1 ? model_token("praha").value : 0);
    EXPECT_EQ(bytes, expected.bytes);

    owner_ptr_t<sign_item_u> read(new_sign(nullptr));
    std::unique_ptr<mem_file_t> in = expected.file();
    map_read_context_t context(*controller, core_ctrl_u::map_version, 0, 0, 0, 0, 0);
    ASSERT_TRUE(read->load(in.get(), context));
    EXPECT_EQ(read->definition.get(), definition("far"));
    EXPECT_EQ(read->side_offset, -2.5f);
    EXPECT_EQ(read->position_coefficient, 0.25f);
    EXPECT_EQ(read->height, 1.75f);
    EXPECT_EQ(read->flags, 0x01000005u);
    EXPECT_EQ(read->rotation, (vec3_t{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(read->boards[1].first_text, model_token("berlin"));
    EXPECT_EQ(read->boards[2].second_text.value, 0u);

    // Before version 600 the definition is an index into the sign list: the
    // index is checked, and the record goes back with the definition's token.
    const struct {
        uint32_t index;
        const char* definition;  // null: none
    } old_forms[] = {{1, "dynamic"}, {4, nullptr}, {0xFFFFFFFF, nullptr}};
    for (const auto& c : old_forms) {
        SCOPED_TRACE(c.index);
        log.messages.clear();
        record_bytes_t old;
        old.u32(c.index).f32s({1.0f, 0.5f, 2.0f}).u32(0).f32s({0.0f, 0.0f, 0.0f});
        for (int label = 0; label < 9; ++label)
            old.u64(0);
        std::unique_ptr<mem_file_t> old_file = old.file();
        map_read_context_t old_context(*controller, 599, 0, 0, 0, 0, 0);
        owner_ptr_t<sign_item_u> sign(new_sign(nullptr));
        ASSERT_TRUE(sign->load(old_file.get(), old_context));
        EXPECT_EQ(sign->definition.get(), c.definition ? definition(c.definition) : nullptr);
        mem_file_t again;
        ASSERT_TRUE(sign->save(&again));
        const std::vector<uint8_t> again_bytes = file_bytes(again);
        ASSERT_EQ(again_bytes.size(), 108u);
        uint64_t token = 0;
        std::memcpy(&token, again_bytes.data(), sizeof token);
        EXPECT_EQ(token, c.definition ? model_token(c.definition).value : 0u);
        if (!c.definition) {
            EXPECT_TRUE(log.has_prefix("The sign definition ")) << testing::PrintToString(log.messages);
            // Built, the sign reports what it lacks instead of ending the program.
            sign->build(at(0.0f, 0.0f, 0.0f), token_t{}, 0);
            EXPECT_TRUE(log.has("Undefined sign model!", 3));
        }
    }

    // A token that names no sign definition leaves the sign without one.
    record_bytes_t unknown = expected;
    const uint64_t nothing = model_token("nothing").value;
    std::memcpy(unknown.bytes.data(), &nothing, sizeof nothing);
    std::unique_ptr<mem_file_t> unknown_file = unknown.file();
    owner_ptr_t<sign_item_u> orphan(new_sign("lamp"));
    ASSERT_TRUE(orphan->load(unknown_file.get(), context));
    EXPECT_EQ(orphan->definition.get(), nullptr);
    EXPECT_TRUE(log.has("Unable to find unit: sign.nothing", 3));

    // A token naming a unit of another class, and a definition the token
    // form cannot name (no name under "sign."): neither is taken for a sign
    // definition, each with its line.
    owner_array_t<tr_lights_model_u> others;
    load_units("/def/world/other.kul", "tr_lights_model : sign.light {\n}\n", others);
    owner_array_t<sign_model_u> odd_names;
    load_units("/def/world/odd.kul", "sign_model : signs.odd {\n}\n", odd_names);
    record_bytes_t other = expected;
    const uint64_t light = model_token("light").value;
    std::memcpy(other.bytes.data(), &light, sizeof light);
    std::unique_ptr<mem_file_t> other_file = other.file();
    ASSERT_TRUE(orphan->load(other_file.get(), context));
    EXPECT_EQ(orphan->definition.get(), nullptr);
    EXPECT_TRUE(log.has("[map] The unit 'sign.light' is no sign definition: the sign has none.", 3));
    orphan->definition.assign(static_cast<sign_model_u*>(find_unit_by_name("signs.odd")));
    ASSERT_NE(orphan->definition.get(), nullptr);
    mem_file_t odd;
    ASSERT_TRUE(orphan->save(&odd));
    EXPECT_EQ(file_bytes(odd)[0], 0u);
    EXPECT_TRUE(log.has("[map] The sign definition 'signs.odd' is not named under \"sign.\": the sign is saved "
                        "without it.",
                        3));

    // Cut short, the record fails whatever field is missing.
    for (size_t length : {size_t(0), size_t(7), size_t(50), size_t(107)}) {
        record_bytes_t cut = expected;
        cut.bytes.resize(length);
        std::unique_ptr<mem_file_t> cut_file = cut.file();
        owner_ptr_t<sign_item_u> sign(new_sign(nullptr));
        EXPECT_FALSE(sign->load(cut_file.get(), context)) << length;
    }

    // A copy takes every persistent value.
    owner_ptr_t<sign_item_u> copy(new_sign(nullptr));
    copy->assign(*written.get());
    mem_file_t copied;
    ASSERT_TRUE(copy->save(&copied));
    EXPECT_EQ(file_bytes(copied), bytes);
}

// Knocked over, a lamp sign's lamps go dark and its decals vanish; built
// again, its new model's lamps are lit but the decals stay hidden.
TEST_F(signs, a_knocked_over_lamp_sign_stays_dark_and_loses_its_decals)
{
    set_night(true);
    owner_ptr_t<sign_item_u> sign(new_sign("dynamic"));
    build_with_decals(*sign.get(), at(0.0f, 0.0f, -20.0f));
    ASSERT_NE(sign->light_pool, nullptr);
    ASSERT_NE(sign->shadow, nullptr);
    const auto beacon = [&]() -> flare_blink_u* {
        for (uint32_t i = 0; i < sign->model->hookups.count(); ++i)
            if (auto* hookup = sign->model->hookups[i].get();
                unit_class_is_kind_of(hookup, &flare_blink_u::descriptor))
                return static_cast<flare_blink_u*>(hookup);
        return nullptr;
    };
    ASSERT_NE(beacon(), nullptr);
    EXPECT_FALSE(beacon()->disabled);

    draw_frame(*sign.get());
    EXPECT_EQ(lamps_queued(), 1u);
    EXPECT_NE(drawn(sign->light_pool.get()), nullptr);
    EXPECT_NE(drawn(sign->shadow.get()), nullptr);

    static_cast<physics_actor_dynamic_t*>(sign->actor.get())->set_sleeping(false);
    draw_frame(*sign.get());
    EXPECT_TRUE(sign->knocked_over);
    EXPECT_EQ(lamps_queued(), 0u);
    EXPECT_TRUE(beacon()->disabled);
    EXPECT_TRUE(decal_view.added().empty());
    EXPECT_FALSE(view.added().empty());  // the model itself still stands

    build_with_decals(*sign.get(), at(0.0f, 0.0f, -20.0f));
    draw_frame(*sign.get());
    EXPECT_TRUE(sign->knocked_over);
    EXPECT_EQ(lamps_queued(), 1u);
    EXPECT_FALSE(beacon()->disabled);
    ASSERT_NE(sign->light_pool, nullptr);
    EXPECT_TRUE(decal_view.added().empty());
}

// The light pool shows at night (or always when plain); the shadow only
// while the reported shadow intensity is above a tenth, faded by it.
TEST_F(signs, decals_show_by_night_and_by_shadow_intensity)
{
    owner_ptr_t<sign_item_u> sign(new_sign("lamp"));
    build_with_decals(*sign.get(), at(0.0f, 0.0f, -20.0f));
    const struct {
        bool night;
        float intensity;
        bool pool;
        bool shadow;
        uint8_t shadow_alpha;
    } cases[] = {
        {false, 1.0f, false, true, 255}, {true, 1.0f, true, true, 255}, {true, 0.1f, true, false, 0},
        {true, 0.0f, true, false, 0},    {true, 0.2f, true, true, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "night " << c.night << " intensity " << c.intensity);
        set_night(c.night);
        controller->shadow_intensity = c.intensity;
        draw_frame(*sign.get());
        EXPECT_EQ(drawn(sign->light_pool.get()) != nullptr, c.pool);
        const decal_batch_t* shadow = drawn(sign->shadow.get());
        EXPECT_EQ(shadow != nullptr, c.shadow);
        if (shadow) {
            ASSERT_EQ(shadow->vertices.count(), sign->shadow->mesh.vertices.size());
            EXPECT_EQ(shadow->vertices[0].colour >> 24, c.shadow_alpha);
        }
    }
    // A plain light pool shows by day too.
    definition("lamp")->plain_decal = true;
    set_night(false);
    draw_frame(*sign.get());
    EXPECT_NE(drawn(sign->light_pool.get()), nullptr);
}

// The three error lines: no definition, a definition without a model, a
// decal step without an actor. None of these signs draws anything.
TEST_F(signs, what_cannot_be_built_is_reported_and_drawn_as_nothing)
{
    const struct {
        const char* definition;  // null: none
        bool build_first;
        const char* line;
    } cases[] = {
        {nullptr, true, "Undefined sign model!"},
        {"empty", true, "Empty sign slot used for sign generation (unit: \"sign.empty\", sign_name: \"Empty slot\")!"},
        {"lamp", false, "[sign_item] Missing physics actor!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        log.messages.clear();
        owner_ptr_t<sign_item_u> sign(new_sign(c.definition));
        if (c.build_first)
            sign->build(at(0.0f, 0.0f, -10.0f), token_t{}, 0);
        sign->create_decals();
        sign->build_decals(segment);
        sign->attach_decals();
        EXPECT_TRUE(log.has(c.line, 3)) << testing::PrintToString(log.messages);
        EXPECT_EQ(sign->model.get(), nullptr);
        EXPECT_EQ(sign->actor, nullptr);
        EXPECT_EQ(sign->light_pool, nullptr);
        EXPECT_EQ(sign->shadow, nullptr);
        draw_frame(*sign.get());
        EXPECT_TRUE(view.added().empty());
        EXPECT_TRUE(decal_view.added().empty());
    }
}

// A dynamic sign's body: centre of mass at 0.6 of the first shape's height
// and the mass of a 4 x h x 4 box (the box's spread is the back end's, tested
// with it); every shape in group 8 with setting 3. The shapes built to learn
// the height are gone again.
TEST_F(signs, a_dynamic_sign_weighs_as_a_box_of_its_height)
{
    physics_scene_t& scene = *controller->physics_scene;
    for (const char* name : {"dynamic", "lamp"}) {
        SCOPED_TRACE(name);
        owner_ptr_t<sign_item_u> sign(new_sign(name));
        sign->build(at(3.0f, 0.0f, 4.0f), token_t{}, 0);
        ASSERT_NE(sign->actor, nullptr);
        ASSERT_EQ(sign->shapes.size(), 1u);
        EXPECT_EQ(sign->shapes[0]->group, 8u);
        EXPECT_EQ(sign->shapes[0]->material, 3u);
        EXPECT_EQ(sign->shapes[0]->actor(), sign->actor.get());
        EXPECT_EQ(scene.actors().count(), 1u);
        EXPECT_EQ(scene.shapes().count(), 1u);
        const bool dynamic = std::string(name) == "dynamic";
        EXPECT_EQ(sign->actor->is_static(), !dynamic);
        if (dynamic) {
            expect_vec_near(sign->actor->mass_offset, {0.0f, 1.5f, 0.0f});
            EXPECT_FLOAT_EQ(sign->actor->mass(), 200.0f);
        } else {
            EXPECT_EQ(sign->actor->mass(), 0.0f);
        }
        sign->reset();
        EXPECT_TRUE(scene.actors().empty());
        EXPECT_TRUE(scene.shapes().empty());
    }
}

// The decal boxes: the light pool ahead of the sign by its offset, the
// shadow cast from the sign along the sun's heading (its texture folded to
// one corner when the sign turns its back to the sun), both in the segment's
// frame with their spheres back in the map's.
TEST_F(signs, decals_are_projected_from_the_actor_in_the_segments_frame)
{
    segment.origin[0] = 10 * 256;
    segment.origin[2] = -4 * 256;
    // The sign faces +x (a quarter turn to the right).
    placement_t placement = at(20.0f, 1.0f, -14.0f);
    placement.orientation = quat_from_euler_degrees({-90.0f, 0.0f, 0.0f});
    const struct {
        vec3_t sun;
        float shadow_heading;
        bool folded;
    } cases[] = {{{1.0f, 1.0f, 0.0f}, -90.0f, false}, {{-1.0f, 1.0f, 0.0f}, 90.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shadow_heading);
        controller->light_direction = c.sun;
        decals.projections.clear();
        owner_ptr_t<sign_item_u> sign(new_sign("lamp"));
        build_with_decals(*sign.get(), placement);
        ASSERT_EQ(decals.projections.size(), 2u);
        const decal_projection_t& pool = decals.projections[0];
        // Forward +x, right of it +z: 2 m ahead, 1 m to the left.
        expect_vec_near(pool.centre, {12.0f, 1.0f, -11.0f});
        expect_vec_near(pool.half_size, {2.0f, 1.0f, 3.0f});
        EXPECT_EQ(pool.mode, DECAL_centred);
        EXPECT_EQ(pool.texture_rect[2], 1.0f);
        expect_vec_near(sign->light_pool->position, {22.0f, 1.0f, -15.0f});
        EXPECT_FLOAT_EQ(sign->light_pool->radius, 1.4f * 6.0f);
        EXPECT_EQ(sign->light_pool->fixed_position[0], 10 * 256);

        const decal_projection_t& cast = decals.projections[1];
        expect_vec_near(cast.centre, {10.0f, 1.0f, -10.0f});
        expect_vec_near(cast.half_size, {1.0f, 2.0f, 1.5f});
        EXPECT_EQ(cast.mode, DECAL_cast);
        const vec3_t cast_forward = quat_forward_vector(cast.rotation);
        expect_vec_near(cast_forward, quat_forward_vector(quat_from_euler_degrees({c.shadow_heading, 0.0f, 0.0f})));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cast.texture_rect[i], c.folded || i >= 2 ? 1.0f : 0.0f) << i;
        expect_vec_near(sign->shadow->position, vec3_t{20.0f, 1.0f, -14.0f} + cast_forward * 1.5f);
        EXPECT_FLOAT_EQ(sign->shadow->radius, 1.4f * 3.0f);
        EXPECT_TRUE(sign->light_pool->attached);
        EXPECT_TRUE(sign->shadow->attached);
    }
}

// A projection that made no triangles leaves radius -1: the decal is never
// attached, the sign drops it.
TEST_F(signs, decals_without_triangles_are_dropped)
{
    decals.empty = true;
    owner_ptr_t<sign_item_u> sign(new_sign("lamp"));
    sign->build(at(0.0f, 0.0f, -5.0f), token_t{}, 0);
    sign->create_decals();
    sign->build_decals(segment);
    ASSERT_NE(sign->light_pool, nullptr);
    EXPECT_EQ(sign->light_pool->radius, -1.0f);
    EXPECT_EQ(sign->shadow->radius, -1.0f);
    EXPECT_FALSE(sign->light_pool->attached);
    sign->attach_decals();
    EXPECT_EQ(sign->light_pool, nullptr);
    EXPECT_EQ(sign->shadow, nullptr);
    // The builder that comes with the segments projects nothing either.
    set_projected_decal_builder(nullptr);
    sign->create_decals();
    sign->build_decals(segment);
    sign->attach_decals();
    EXPECT_EQ(sign->light_pool, nullptr);
}

// Beyond the short-distance limit a short-distance sign shows only its lamps
// while it is seen, and not its light pool while it is not; any other sign
// shows its model.
TEST_F(signs, far_short_distance_signs_show_only_their_lamps)
{
    set_night(true);
    // The limit of the game's pass that lowers it: about 45 m.
    controller->short_distance_squared = 2000.0f;
    large_only_view_t blind;
    const struct {
        const char* definition;
        bool model_seen;
        bool model_drawn;
        size_t lamps;
        bool pool;
    } cases[] = {
        {"far", true, false, 1, true},
        {"far", false, false, 0, false},
        {"lamp", true, true, 1, true},
        {"lamp", false, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.definition << " seen " << c.model_seen);
        owner_ptr_t<sign_item_u> sign(new_sign(c.definition));
        build_with_decals(*sign.get(), at(0.0f, 0.0f, -100.0f));
        recording_draw_context_t& target = c.model_seen ? view : blind;
        target.recorded.added.clear();
        controller->light_sprites.clear();
        sign->draw(target);
        const auto& added = target.added();
        const bool model_drawn =
            std::find(added.begin(), added.end(), sign->model->protos[0]) != added.end();
        EXPECT_EQ(model_drawn, c.model_drawn);
        EXPECT_EQ(lamps_queued(), c.lamps);
        draw_decals();
        EXPECT_EQ(drawn(sign->light_pool.get()) != nullptr, c.pool);
    }
}

// A sign's model is given the world packets with a model packet of its own,
// which its draw places where the sign stands: the world packets' model slot
// is shared (or, in the drive, empty), and drawn with it the sign would land
// wherever that packet was placed last, or nowhere.
TEST_F(signs, the_model_draws_where_the_sign_stands_with_a_packet_of_its_own)
{
    owner_ptr_t<rynpp_model_u> shared(create_default_unit<rynpp_model_u>());
    controller->world_packets = std::make_unique<array_dyn_t<link_ptr_t<parameter_packet_u>>>();
    controller->world_packets->set_count(packet_slot_time + 1);
    (*controller->world_packets)[packet_slot_model].assign(shared.get());
    const mat4_t shared_before = shared->get_matrix();

    owner_ptr_t<sign_item_u> sign(new_sign("lamp"));
    build_with_decals(*sign.get(), at(12.0f, 0.0f, -30.0f));
    model_object_u* model = sign->model.get();
    ASSERT_NE(model, nullptr);
    pp_model_u* own = model->packets.extra.get();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared.get());
    ASSERT_GT(model->packets.array->count(), uint32_t(packet_slot_model));
    EXPECT_EQ((*model->packets.array)[packet_slot_model].get(), own);

    draw_frame(*sign.get());
    const mat4_t& placed = own->get_matrix();
    EXPECT_NEAR(placed[3], 12.0f, 1e-3f);
    EXPECT_NEAR(placed[11], -30.0f, 1e-3f);
    EXPECT_EQ(std::memcmp(&shared->get_matrix(), &shared_before, sizeof(mat4_t)), 0);
    sign.reset();
    controller->world_packets.reset();
}

// The editor's snap finds the curve's parameter and the side offset of a
// clicked point, the ends taking the points beyond them.
TEST_F(signs, snapping_finds_the_point_beside_the_road)
{
    node_item_u* start = nullptr;
    node_item_u* end = nullptr;
    owner_ptr_t<node_item_u> start_owner(create_default_unit<node_item_u>());
    owner_ptr_t<node_item_u> end_owner(create_default_unit<node_item_u>());
    start = start_owner.get();
    end = end_owner.get();
    start->direction = {1.0f, 0.0f, 0.0f};
    end->position[0] = 100 * 256;
    end->direction = {1.0f, 0.0f, 0.0f};
    const sign_curve_t curve = sign_curve_t::between_nodes(*start, *end, 100.0f);
    expect_vec_near(curve.start_handle, {100.0f / 3.0f, 0.0f, 0.0f});

    const struct {
        vec3_t point;
        float coefficient;
        float offset;
    } cases[] = {
        {{50.0f, 0.0f, 3.0f}, 0.5f, 3.0f},
        {{25.0f, 0.3f, -2.0f}, 0.25f, -2.0f},
        {{-5.0f, 0.0f, 1.0f}, 0.0f, 1.0f},
        {{130.0f, 0.0f, -4.0f}, 1.0f, -4.0f},
    };
    owner_ptr_t<sign_item_u> sign(new_sign("lamp"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.z);
        sign->snap_to_curve(curve, c.point);
        EXPECT_NEAR(sign->position_coefficient, c.coefficient, 1e-4f);
        EXPECT_NEAR(sign->side_offset, c.offset, 1e-3f);
    }
    // Placed again, the sign stands at the clicked point.
    sign->snap_to_curve(curve, {70.0f, 0.0f, 6.0f});
    sign->place(curve);
    expect_vec_near(physics_actor_world_placement(sign->actor.get()).position, {70.0f, 0.0f, 6.0f}, 1e-3f);
}

// The editor's rotation adds its deltas and turns the built sign at once, as
// if it had been placed with the new rotation.
TEST_F(signs, rotating_turns_the_built_sign_from_its_facing)
{
    owner_ptr_t<sign_item_u> turned(new_sign("lamp"));
    turned->side_offset = 2.0f;
    turned->position_coefficient = 0.5f;
    turned->rotation = {0.0f, 30.0f, 0.0f};
    turned->place(straight_road());
    turned->rotate({10.0f, 60.0f, 5.0f});
    EXPECT_EQ(turned->rotation, (vec3_t{10.0f, 90.0f, 5.0f}));

    owner_ptr_t<sign_item_u> placed(new_sign("lamp"));
    placed->side_offset = 2.0f;
    placed->position_coefficient = 0.5f;
    placed->rotation = {10.0f, 90.0f, 5.0f};
    placed->place(straight_road());
    const placement_t a = physics_actor_world_placement(turned->actor.get());
    const placement_t b = physics_actor_world_placement(placed->actor.get());
    expect_vec_near(a.position, b.position);
    expect_vec_near(quat_forward_vector(a.orientation), quat_forward_vector(b.orientation));
    expect_vec_near(quat_rotate_vector(a.orientation, {0.0f, 1.0f, 0.0f}),
                quat_rotate_vector(b.orientation, {0.0f, 1.0f, 0.0f}));
    expect_vec_near(turned->model->node.update_world()->world_placement.position, a.position);
}

}  // namespace
}  // namespace zarel::test
