// The scene's shared packets: the eight-slot arrays, the prepared arrays, the
// scene lights that follow and blend, the head lights seen from the camera
// and the camera packets, over a unit system of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/management/scene_packets.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "support/matrix_product.h"
#include "support/model_scene.h"
#include "support/temp_folder.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr float half_pi = 1.5707964f;

class scene_packets : public testing::Test {
protected:
    void SetUp() override
    {
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        ASSERT_TRUE(create_global_packets());
        g_ = global_packets();
        ASSERT_NE(g_, nullptr);
    }
    void TearDown() override
    {
        destroy_global_packets();
        run_deferred_unit_destruction();
        set_default_unit_system(nullptr);
        delete system_;
    }

    static uint32_t count_lights()
    {
        uint32_t n = 0;
        for (pp_scene_light_u* l = scene_lights().first(); l; l = scene_light_list_t::next_of(l))
            ++n;
        return n;
    }

    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    global_packets_t* g_ = nullptr;
};

void expect_vec4_near(const vec4_t& a, const vec4_t& b, const std::string& what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

void expect_identity(const mat4_t& m, const std::string& what)
{
    const mat4_t identity = pp_camera_u::identity_matrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], identity[i], 1e-5f) << what << " [" << i << "]";
}

vec4_t times(const mat4_t& m, const vec4_t& v)
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w, m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
            m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w,
            m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w};
}

vec4_t scaled(const vec4_t& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }

// Every prepared array against the table it was made from: the global
// packets, with the changes each one lists. A new array is the first row.
TEST_F(scene_packets, arrays_hold_the_global_packets_with_their_changes)
{
    global_packets_t& g = *g_;
    const std::vector<const parameter_packet_u*> standard = {
        g.main_camera.get(),  g.model.get(),       g.fog.get(),           g.master_scene_light.get(),
        g.truck_light.get(),  g.paint.get(),       g.texcoordinate.get(), g.time.get()};
    for (const parameter_packet_u* p : standard)
        ASSERT_NE(p, nullptr);
    struct change_t {
        uint32_t slot;
        const parameter_packet_u* packet;
    };
    struct case_t {
        const char* name;
        const packet_array_t* array;
        std::vector<change_t> changes;
    };
    const pp_array_t fresh;
    const case_t cases[] = {
        {"new", &fresh, {}},
        {"standard", g.standard_packets.get(), {}},
        {"unlit truck", g.unlit_truck_packets.get(), {{4, g.unlit_truck_light.get()}}},
        {"slave light", g.slave_light_packets.get(), {{3, g.default_slave_light.get()}, {4, g.unlit_truck_light.get()}}},
        {"extra 0", g.extra_light_packets[0].get(), {{3, g.extra_scene_lights[0].get()}}},
        {"extra 1", g.extra_light_packets[1].get(), {{3, g.extra_scene_lights[1].get()}}},
        {"identity camera", g.identity_camera_packets.get(),
         {{0, g.identity_camera.get()}, {4, g.unlit_truck_light.get()}}},
        {"animated", g.animated_packets.get(),
         {{3, g.full_ambient_light.get()},
          {4, g.unlit_truck_light.get()},
          {5, g.animated_paint.get()},
          {6, g.animated_texcoordinate.get()}}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.array, nullptr);
        std::vector<const parameter_packet_u*> expected = standard;
        for (const change_t& change : c.changes) {
            ASSERT_NE(change.packet, nullptr);
            expected[change.slot] = change.packet;
        }
        ASSERT_EQ(c.array->count(), 8u);
        for (uint32_t slot = 0; slot < 8; ++slot)
            EXPECT_EQ((*c.array)[slot].get(), expected[slot]) << "slot " << slot;
    }
    ASSERT_NE(g.map_packets, nullptr);
    ASSERT_EQ(g.map_packets->count(), 2u);
    EXPECT_EQ((*g.map_packets)[0].get(), g.map_camera.get());
    EXPECT_EQ((*g.map_packets)[1].get(), g.model.get());
    // The array's links are its own: the slots are inline, in the object.
    EXPECT_EQ(fresh.capacity(), 8u);
}

TEST_F(scene_packets, the_made_packets_start_as_listed)
{
    const global_packets_t& g = *g_;
    for (const owner_ptr_t<pp_scene_light_u>& extra : g.extra_scene_lights) {
        const pp_scene_light_u& l = *extra.get();
        expect_vec4_near(l.es_direction, {0.0f, -1.0f, 0.0f, 0.0f}, "extra light's direction");
        EXPECT_EQ(l.ambient, (vec4_t{0.9f, 0.62f, 0.11f, 1.0f}));
        EXPECT_EQ(l.diffuse, (vec4_t{0.0f, 0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(l.environment, (vec4_t{1.0f, 1.0f, 1.0f, 1.0f}));
        EXPECT_TRUE(l.is_own_master());
    }
    EXPECT_TRUE(g.master_scene_light->is_own_master());
    EXPECT_EQ(g.default_slave_light->master.get(), g.master_scene_light.get());
    EXPECT_EQ(g.full_ambient_light->ambient, (vec4_t{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(g.full_ambient_light->environment, (vec4_t{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(g.unlit_truck_light->diffuse, (vec4_t{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(g.unlit_truck_light->specular, (vec4_t{0.0f, 0.0f, 0.0f, 0.0f}));

    const pp_scene_light_u& slave = *g.default_slave_light.get();
    EXPECT_EQ(slave.world_direction, (vec3_t{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(slave.light_intensity, 1.0f);
    EXPECT_EQ(slave.specular_factor, 1.0f);
    EXPECT_EQ(slave.blend_intensity, 1.0f);
    EXPECT_EQ(slave.blend_duration, 0.8f);
    EXPECT_EQ(slave.blend_rate, 1.25f);
    EXPECT_FALSE(slave.blending);
    EXPECT_EQ(bank_.find("pp_scene_light"), &pp_scene_light_u::descriptor);
    EXPECT_EQ(bank_.find("pp_truck_light"), &pp_truck_light_u::descriptor);
}

// Each setter fills its own slot (none empties it); made packets go into
// theirs, the scene light as a slave of the sun.
TEST_F(scene_packets, setters_and_made_packets_fill_their_slots)
{
    pp_array_t a;
    a.set_camera(g_->identity_camera.get());
    a.set_model(nullptr);
    a.set_scene_light(g_->full_ambient_light.get());
    a.set_truck_light(g_->unlit_truck_light.get());
    a.set_paint(g_->animated_paint.get());
    a.set_texcoordinate(g_->animated_texcoordinate.get());
    EXPECT_EQ(a[0].get(), g_->identity_camera.get());
    EXPECT_EQ(a[1].get(), nullptr);
    EXPECT_EQ(a[2].get(), g_->fog.get());
    EXPECT_EQ(a[3].get(), g_->full_ambient_light.get());
    EXPECT_EQ(a[4].get(), g_->unlit_truck_light.get());
    EXPECT_EQ(a[5].get(), g_->animated_paint.get());
    EXPECT_EQ(a[6].get(), g_->animated_texcoordinate.get());
    EXPECT_EQ(a[7].get(), g_->time.get());

    g_->master_scene_light->diffuse = {0.5f, 0.25f, 1.0f, 0.0f};
    const rynpp_model_u* model = a.create_model_packet();
    const pp_scene_light_u* light = a.create_scene_light_packet();
    const rynpp_paint_u* paint = a.create_paint_packet();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(a[1].get(), model);
    EXPECT_EQ(a[3].get(), light);
    EXPECT_EQ(a[5].get(), paint);
    EXPECT_EQ(light->master.get(), g_->master_scene_light.get());
    EXPECT_EQ(light->diffuse, (vec4_t{0.5f, 0.25f, 1.0f, 0.0f}));
}

TEST_F(scene_packets, a_slot_past_a_cut_array_is_the_containers_fatal_report)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            pp_array_t a;
            a.set_count(5);
            a.set_paint(nullptr);
        },
        "Index outside array boundaries.");
}

// The map models receive their packets through: a key is refused when
// present, replaced by set and taken out, value and all, by remove.
TEST_F(scene_packets, packet_array_map_inserts_sets_and_removes)
{
    model_packet_map_t map;
    EXPECT_TRUE(map.insert(nullptr, g_->standard_packets.get()));
    EXPECT_FALSE(map.insert(nullptr, g_->animated_packets.get()));
    EXPECT_EQ(*map.value(nullptr), g_->standard_packets.get());
    EXPECT_TRUE(map.insert(&rynpp_model_u::descriptor, g_->slave_light_packets.get()));
    EXPECT_TRUE(map.set(nullptr, g_->animated_packets.get()));
    EXPECT_EQ(*map.value(nullptr), g_->animated_packets.get());
    EXPECT_TRUE(map.remove(nullptr));
    EXPECT_FALSE(map.remove(nullptr));
    ASSERT_EQ(map.count(), 1u);
    EXPECT_EQ(map.keys()[0], &rynpp_model_u::descriptor);
    EXPECT_EQ(map.values()[0], g_->slave_light_packets.get());
}

// A slave may not turn: nothing changes, and however often it is asked the
// refusal is logged once.
TEST_F(scene_packets, a_slave_refuses_to_turn_and_says_so_once)
{
    pp_scene_light_u& slave = *g_->default_slave_light.get();
    const vec4_t before = slave.es_direction;
    const vec3_t world_before = slave.world_direction;
    test::recording_handler_t log;
    for (int i = 0; i < 3; ++i)
        pp_scene_light_u::set_direction(&slave, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(slave.es_direction, before);
    EXPECT_EQ(slave.world_direction, world_before);
    int said = 0;
    for (const auto& m : log.messages)
        said += m.first == "Someone tried to update direction of slave light... Ignoring the request." ? 1 : 0;
    EXPECT_EQ(said, 1);
}

// Turning the sun turns its slaves with it, through the camera; their
// colours are the sun's times their intensity (specular times the specular
// factor as well).
TEST_F(scene_packets, slaves_follow_the_masters_turn_and_scale_its_colours)
{
    // The camera turned a quarter about y looks along world -x: eye-space -z.
    set_scene_camera_packets({0, 0, 0}, placement_t{{0.0f, 0.0f, 0.0f}, quat_from_axis_angle({0, 1, 0}, half_pi)},
                             false);
    pp_scene_light_u& sun = *g_->master_scene_light.get();
    pp_scene_light_u& slave = *g_->default_slave_light.get();
    slave.light_intensity = 0.5f;
    slave.specular_factor = 0.5f;
    sun.ambient = {0.2f, 0.4f, 0.6f, 1.0f};
    sun.diffuse = {1.0f, 0.8f, 0.6f, 1.0f};
    sun.specular = {0.4f, 0.4f, 0.4f, 1.0f};
    sun.environment = {0.8f, 0.8f, 0.8f, 0.8f};
    pp_scene_light_u::set_direction(&sun, {-2.0f, 0.0f, 0.0f});

    expect_vec4_near(sun.es_direction, {0.0f, 0.0f, -1.0f, 0.0f}, "the sun in eye space");
    EXPECT_EQ(slave.es_direction, sun.es_direction);
    EXPECT_EQ(slave.world_direction, (vec3_t{-2.0f, 0.0f, 0.0f}));
    expect_vec4_near(slave.ambient, {0.1f, 0.2f, 0.3f, 0.5f}, "ambient");
    expect_vec4_near(slave.diffuse, {0.5f, 0.4f, 0.3f, 0.5f}, "diffuse");
    expect_vec4_near(slave.specular, {0.1f, 0.1f, 0.1f, 0.25f}, "specular");
    expect_vec4_near(slave.environment, {0.4f, 0.4f, 0.4f, 0.4f}, "environment");
}

// A slave made before its master is still computed after it: the refresh
// turns every master first.
TEST_F(scene_packets, the_refresh_does_masters_before_slaves)
{
    owner_ptr_t<pp_scene_light_u> slave;
    owner_ptr_t<pp_scene_light_u> master;
    {
        owner_ptr_ret_t<pp_scene_light_u> s = create_default_unit<pp_scene_light_u>();
        slave.adopt(s);
        owner_ptr_ret_t<pp_scene_light_u> m = create_default_unit<pp_scene_light_u>();
        master.adopt(m);
    }
    const uint32_t lights = count_lights();
    pp_scene_light_u::set_master(master.get(), master.get());
    pp_scene_light_u::set_master(slave.get(), master.get());
    master->world_direction = {0.0f, 0.0f, -1.0f};
    set_scene_camera_packets({0, 0, 0}, placement_t{{5.0f, 0.0f, 0.0f}, quat_from_axis_angle({0, 1, 0}, half_pi)},
                             false);
    // World -z is to the right of a camera turned a quarter about y.
    expect_vec4_near(master->es_direction, {1.0f, 0.0f, 0.0f, 0.0f}, "master");
    EXPECT_EQ(slave->es_direction, master->es_direction);
    slave.reset();
    EXPECT_EQ(count_lights(), lights - 1);
}

class scene_light_blend : public scene_packets {
protected:
    void SetUp() override
    {
        scene_packets::SetUp();
        old_ = g_->master_scene_light.get();
        target_ = g_->extra_scene_lights[0].get();
        light_ = g_->default_slave_light.get();
        old_->ambient = {0.2f, 0.4f, 0.6f, 1.0f};
        old_->diffuse = {1.0f, 0.0f, 0.5f, 1.0f};
        old_->specular = {0.5f, 0.5f, 0.5f, 0.0f};
        old_->environment = {1.0f, 1.0f, 1.0f, 1.0f};
        pp_scene_light_u::set_direction(old_, {0.0f, 0.0f, -1.0f});
        light_->light_intensity = 0.5f;
        pp_scene_light_u::follow_master(light_);
        pp_scene_light_u::start_blend(light_, target_, 2.0f, 0.8f);
    }

    pp_scene_light_u* old_ = nullptr;
    pp_scene_light_u* target_ = nullptr;
    pp_scene_light_u* light_ = nullptr;
};

// A whole duration at once ends the blend: the target is the master, its
// intensity taken, nothing blending and no target held.
TEST_F(scene_light_blend, a_whole_duration_ends_it)
{
    pp_scene_light_u::update_blend(light_, 0.8f);
    EXPECT_FALSE(light_->blending);
    EXPECT_EQ(light_->master.get(), target_);
    EXPECT_EQ(light_->light_intensity, 2.0f);
    EXPECT_EQ(light_->blend_target.stored(), nullptr);
    expect_vec4_near(light_->ambient, scaled(target_->ambient, 2.0f), "the target's ambient, doubled");
    EXPECT_EQ(light_->es_direction, target_->es_direction);
}

// Halfway each colour is the mean of target x blend intensity and old
// master x old intensity; so is the direction.
TEST_F(scene_light_blend, halfway_each_value_is_the_mean_of_both_ends)
{
    pp_scene_light_u::update_blend(light_, 0.4f);
    EXPECT_TRUE(light_->blending);
    // Target ambient (0.9, 0.62, 0.11, 1) x 2 and old (0.2, 0.4, 0.6, 1) x 0.5.
    expect_vec4_near(light_->ambient, {(1.8f + 0.1f) / 2, (1.24f + 0.2f) / 2, (0.22f + 0.3f) / 2, (2.0f + 0.5f) / 2},
                     "ambient");
    // Target diffuse 0 and old (1, 0, 0.5, 1) x 0.5.
    expect_vec4_near(light_->diffuse, {0.25f, 0.0f, 0.125f, 0.25f}, "diffuse");
    expect_vec4_near(light_->specular, {0.125f, 0.125f, 0.125f, 0.0f}, "specular");
    expect_vec4_near(light_->environment, {1.25f, 1.25f, 1.25f, 1.25f}, "environment");
    // Target (0, -1, 0) and old (0, 0, -1).
    expect_vec4_near(light_->es_direction, {0.0f, -0.5f, -0.5f, 0.0f}, "direction");
    // The blend owns the values: a refresh leaves them.
    refresh_scene_lights(nullptr);
    expect_vec4_near(light_->diffuse, {0.25f, 0.0f, 0.125f, 0.25f}, "diffuse after a refresh");
}

TEST_F(scene_light_blend, a_duration_that_is_no_positive_number_ends_at_the_next_update)
{
    for (float duration : {0.0f, -1.0f, NAN, INFINITY}) {
        pp_scene_light_u::start_blend(light_, target_, 1.0f, duration);
        pp_scene_light_u::update_blend(light_, 0.0f);
        EXPECT_FALSE(light_->blending) << duration;
        EXPECT_TRUE(std::isfinite(light_->ambient.x)) << duration;
    }
}

// Mirrored views negate the eye-space x of both camera packets; each
// matrix stays the inverse of the other.
TEST_F(scene_packets, camera_packets_follow_the_placement_mirrored_or_not)
{
    const placement_t at{{1.5f, -2.0f, 3.25f}, quat_from_axis_angle({0.6f, 0.8f, 0.0f}, 0.7f)};
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        set_scene_camera_packets({256000, 0, -512}, at, mirrored);
        for (const pp_camera_u* camera : {g_->main_camera.get(), g_->origin_camera.get()}) {
            expect_identity(test::times(camera->matrix, camera->matrix_inv), "matrix x matrix_inv");
            EXPECT_EQ(camera->cells[0], 256000);
            EXPECT_EQ(camera->cells[2], -512);
        }
        const pp_camera_u& main = *g_->main_camera.get();
        const pp_camera_u& origin = *g_->origin_camera.get();
        mat4_t expected = placement_to_inverse_matrix(at);
        if (mirrored)
            for (int c = 0; c < 4; ++c)
                expected.at(0, c) = -expected.at(0, c);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(main.matrix[i], expected[i], 1e-6f) << i;
        EXPECT_EQ(mat4_get_translation(origin.matrix_inv), (vec3_t{0.0f, 0.0f, 0.0f}));
        // The origin camera sees the same directions as the main one.
        const vec4_t d{0.3f, -0.4f, 0.5f, 0.0f};
        expect_vec4_near(times(origin.matrix, d), times(main.matrix, d), "turned alike");
    }
}

// The camera-relative position is exact far from the map's zero point.
TEST_F(scene_packets, a_far_truck_light_is_placed_relative_to_the_camera_cells)
{
    set_scene_camera_packets({256000, 0, 0}, placement_t{}, false);
    pp_truck_light_u& light = *g_->truck_light.get();
    pp_truck_light_u::set_placement(&light, placement_t{{1000.3f, 2.0f, -1.0f}, quat_t{}});
    EXPECT_NEAR(light.position.x, 0.3f, 1e-4f);
    EXPECT_EQ(light.position.y, 2.0f);
    EXPECT_EQ(light.position.z, -1.0f);
    EXPECT_EQ(light.position.w, 1.0f);
}

// The lamp texture matrices: a point of lamp i's own frame at x, y and z
// ends, after the divide by q, at s = x / 32 + 0.5 (mirrored for lamp 1),
// t = -y / 32 + 0.5 and r = z / 400 + 0.5, whatever the camera and the
// light's placement; the spot direction and position are the light's in eye
// space.
TEST_F(scene_packets, lamp_matrices_map_the_lamps_square_onto_the_texture)
{
    const int32_t cells[3] = {256000, 512, -2560};
    const placement_t eye{{3.0f, 1.0f, -2.0f}, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 0.4f)};
    set_scene_camera_packets(cells, eye, false);
    const placement_t light_at{{1010.0f, 2.5f, -5.0f}, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, -0.3f)};
    pp_truck_light_u& light = *g_->truck_light.get();
    pp_truck_light_u::set_placement(&light, light_at);
    const pp_camera_u& camera = *g_->main_camera.get();
    // The light relative to the camera's cells: (1010 - 1000, 2.5 - 2, -5 + 10).
    const vec3_t r{10.0f, 0.5f, 5.0f};

    struct case_t {
        int lamp;
        vec3_t in_lamp;
        float s, t, rr;
    };
    const case_t cases[] = {
        {0, {-16.0f, 0.0f, 0.0f}, 0.0f, 0.5f, 0.5f},  {0, {16.0f, 0.0f, 0.0f}, 1.0f, 0.5f, 0.5f},
        {0, {0.0f, -16.0f, -20.0f}, 0.5f, 1.0f, 0.45f}, {0, {8.0f, 16.0f, 0.0f}, 0.75f, 0.0f, 0.5f},
        {1, {-16.0f, 0.0f, 0.0f}, 1.0f, 0.5f, 0.5f},  {1, {16.0f, 0.0f, 0.0f}, 0.0f, 0.5f, 0.5f},
        {1, {8.0f, 0.0f, 0.0f}, 0.25f, 0.5f, 0.5f},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE("lamp " + std::to_string(c.lamp) + " x " + std::to_string(c.in_lamp.x));
        const vec3_t lamp_offset{c.lamp == 0 ? -0.9f : 0.9f, 0.0f, 0.0f};
        const vec3_t relative =
            r + quat_rotate_vector(light_at.orientation, lamp_offset + c.in_lamp);
        const vec4_t in_eye = times(camera.matrix, {relative.x, relative.y, relative.z, 1.0f});
        const vec4_t p = times(c.lamp == 0 ? light.projection_left : light.projection_right, in_eye);
        ASSERT_NEAR(p.w, 2.0f, 1e-5f);
        EXPECT_NEAR(p.x / p.w, c.s, 1e-4f);
        EXPECT_NEAR(p.y / p.w, c.t, 1e-4f);
        EXPECT_NEAR(p.z / p.w, c.rr, 1e-4f);
    }
    const vec3_t forward = quat_rotate_vector(light_at.orientation, {0.0f, 0.0f, -1.0f});
    expect_vec4_near(times(camera.matrix, {forward.x, forward.y, forward.z, 0.0f}),
                     {light.spot_direction.x, light.spot_direction.y, light.spot_direction.z, 0.0f},
                     "spot direction");
    expect_vec4_near(times(camera.matrix, {r.x, r.y, r.z, 1.0f}), light.position, "position", 1e-4f);
}

// A camera change brings every head light up to date, a light made
// elsewhere among them.
TEST_F(scene_packets, a_camera_change_refreshes_every_truck_light)
{
    owner_ptr_ret_t<pp_truck_light_u> made = create_default_unit<pp_truck_light_u>();
    owner_ptr_t<pp_truck_light_u> own;
    own.adopt(made);
    own->light_placement = placement_t{{0.0f, 0.0f, -4.0f}, quat_t{}};
    g_->unlit_truck_light->light_placement = placement_t{{2.0f, 0.0f, 0.0f}, quat_t{}};
    set_scene_camera_packets({0, 0, 0}, placement_t{{0.0f, 0.0f, 1.0f}, quat_t{}}, false);
    expect_vec4_near(own->position, {0.0f, 0.0f, -5.0f, 1.0f}, "own light");
    expect_vec4_near(g_->unlit_truck_light->position, {2.0f, 0.0f, -1.0f, 1.0f}, "unlit light");
    uint32_t listed = 0;
    for (pp_truck_light_u* l = truck_lights().first(); l; l = truck_light_list_t::next_of(l))
        ++listed;
    EXPECT_EQ(listed, 3u);
}

// The model holds the new array with its own model packet in slot 1, which
// its pieces draw with.
TEST(scene_packets_model, a_model_gets_an_array_with_its_own_model_packet)
{
    test::model_scene_t scene;
    ASSERT_TRUE(scene.make_fixtures());
    create_global_packets();
    model_desc_u* cube = load_model_desc("/model/test/cube.zmd");
    ASSERT_NE(cube, nullptr);
    model_object_u* model = cube->create_object(0, 0, model_packet_map_t{}, false);
    ASSERT_NE(model, nullptr);
    set_up_model_packets(model);
    ASSERT_NE(model->packets.array, nullptr);
    const parameter_packet_u* own = model->packets.extra.get();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(unit_class_is_kind_of(own, &rynpp_model_u::descriptor));
    EXPECT_EQ((*model->packets.array)[1].get(), own);
    EXPECT_EQ((*model->packets.array)[0].get(), global_packets()->main_camera.get());
    ASSERT_GT(model->protos.count(), 0u);
    EXPECT_EQ(model->protos[0]->packets, model->packets.array.get());
    destroy_unit(model);
    destroy_global_packets();
}

TEST(scene_packets_absent, arrays_are_empty_and_destroying_twice_is_harmless)
{
    EXPECT_EQ(global_packets(), nullptr);
    const pp_array_t a;
    ASSERT_EQ(a.count(), 8u);
    for (uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(a[slot].get(), nullptr);
    destroy_global_packets();
    EXPECT_EQ(global_packets(), nullptr);
}

}  // namespace
}  // namespace zarel
