#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "gamesup/hookup/particle_set.h"
#include "hookup_fixture.h"
#include "system/cvar.h"

namespace zarel::test {
namespace {

class particles : public hookup_fixture {
public:
    void TearDown() override
    {
        sets.clear();
        hookup_fixture::TearDown();
    }
    // A set hung on nothing at the origin with one generator that owns a
    // sprite; the generator neither moves nor spreads its particles unless
    // the test says so.
    template <typename T = particle_set_u>
    T* make_set()
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        T* set = made.get();
        sets.emplace_back(std::move(made));
        owner_ptr_ret_t<particle_gen_u> gen = new_flare<particle_gen_u>();
        gen.get()->flow_speed = gen.get()->flow_speed_acc = vec3_t{0.0f, 0.0f, 0.0f};
        gen.get()->particle_displacement = vec3_t{0.0f, 0.0f, 0.0f};
        set->gen_array.append_move(set->gen_array.count() - 1, owner_ptr_t<unit_base_t>(std::move(gen)));
        return set;
    }
    static particle_gen_u& gen_of(particle_set_u& set) { return *set.gen_array.at(0); }
    static std::vector<const particle_t*> list(const particle_gen_u& gen)
    {
        std::vector<const particle_t*> out;
        for (const particle_t* p = gen.first_particle(); p; p = gen.next_particle(p))
            out.push_back(p);
        return out;
    }
    static void move_to(particle_set_u& set, float x)
    {
        set.node.invalidate();
        set.node.local_placement.position = {x, 0.0f, 0.0f};
    }

    std::vector<owner_ptr_t<unit_base_t>> sets;
};

TEST_F(particles, emission_interval_from_the_life)
{
    const struct {
        float life;
        uint32_t max_count;
        float interval;
        float timer;  // the timer was 0.5 before
        float inverse_life;
    } cases[] = {
        {3.0f, 25, 0.125f, 0.0f, 1.0f / 3.0f},
        {3.0f, 1, 1.0f, 0.5f, 1.0f / 3.0f},
        {3.0f, 0, 1.0f, 0.5f, 1.0f / 3.0f},
        {0.0f, 25, 0.0001f / 24.0f, 0.0f, 10000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "life " << c.life << " count " << c.max_count);
        owner_ptr_t<particle_gen_u> gen(create_default_unit<particle_gen_u>());
        gen->particles_max_count = c.max_count;
        gen->emission_timer = 0.5f;
        gen->set_time_to_live(c.life);
        EXPECT_FLOAT_EQ(gen->emission_interval, c.interval);
        EXPECT_FLOAT_EQ(gen->emission_timer, c.timer);
        EXPECT_FLOAT_EQ(gen->inverse_life, c.inverse_life);
    }
}

// Index 255 is the colour at birth; equal ages make a one-step segment.
// Keys that are not five ascending ages within 0..255 with five colours are
// refused and the table stays.
TEST_F(particles, colour_table_from_the_keys)
{
    owner_ptr_t<particle_gen_u> gen(create_default_unit<particle_gen_u>());
    EXPECT_EQ(gen->color_table[0], 0xFFFFFFu);
    EXPECT_EQ(gen->color_table[255], 0xFFFFFFu);
    const int32_t ages[] = {0, 0, 100, 200, 255};
    const uint32_t colours[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x102030};
    for (uint32_t i = 0; i < 5; ++i) {
        gen->key_pos[i] = ages[i];
        gen->key_color[i] = colours[i];
    }
    ASSERT_TRUE(gen->build_color_table());
    EXPECT_EQ(gen->color_table[255], 0x0000FFu);
    EXPECT_EQ(gen->color_table[255 - 50], 0x007F7Fu);  // truncated
    EXPECT_EQ(gen->color_table[255 - 200], 0xFF0000u);
    EXPECT_EQ(gen->color_table[0], 0x0F1F30u);  // truncated, as every step

    // A clone has the same keys and the same table.
    owner_ptr_t<unit_base_t> copy(gen->clone());
    const auto* cloned = static_cast<const particle_gen_u*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->key_pos.count(), 5u);
    EXPECT_EQ(cloned->key_pos[2], 100);
    EXPECT_EQ(cloned->color_table[255 - 50], gen->color_table[255 - 50]);

    const uint32_t kept = gen->color_table[255 - 50];
    const std::vector<std::vector<int32_t>> refused = {{0, 0, 0, 255}, {0, 100, 50, 200, 255}, {0, 0, 0, 0, 256},
                                                       {-1, 0, 0, 0, 255}};
    for (const auto& keys : refused) {
        gen->key_pos.clear();
        for (int32_t age : keys)
            gen->key_pos.append_copy(gen->key_pos.count() - 1, age);
        log.messages.clear();
        EXPECT_FALSE(gen->build_color_table());
        EXPECT_TRUE(log.has_prefix("[model] Particle generator keys"));
        EXPECT_EQ(gen->color_table[255 - 50], kept);
    }
    gen->key_pos.clear();
    for (int32_t age : ages)
        gen->key_pos.append_copy(gen->key_pos.count() - 1, age);
    gen->key_color.set_count(4);
    EXPECT_FALSE(gen->build_color_table());
}

// The first frame emits at once; a long frame gives several particles,
// spread back along the emitter's way between the frames, newest first.
TEST_F(particles, births_along_the_emitters_path)
{
    particle_set_u* set = make_set();
    set->setup_hookup(nullptr, placement_t{}, published());
    particle_gen_u& gen = gen_of(*set);
    EXPECT_FLOAT_EQ(gen.emission_interval, 0.125f);
    gen.update(0.001f, true);
    ASSERT_EQ(gen.particle_count(), 1u);
    move_to(*set, 10.0f);
    gen.update(0.5f, true);
    // The timer was 0.124: births at -0.376, -0.251, -0.126 and -0.001, the
    // first at the emitter, each next one an interval's share further back.
    const std::vector<const particle_t*> born = list(gen);
    ASSERT_EQ(born.size(), 5u);
    const float step = 10.0f * 0.125f / 0.376f;
    const float xs[] = {10.0f - 3 * step, 10.0f - 2 * step, 10.0f - step, 10.0f, 0.0f};
    for (size_t i = 0; i < born.size(); ++i)
        EXPECT_NEAR(born[i]->position.x, xs[i], 1e-3f) << i;
    // Not emitting, the timer still runs and nothing is born.
    gen.update(0.5f, false);
    EXPECT_EQ(gen.particle_count(), 5u);

    gen.list_order_up = true;
    gen.update(0.125f, true);
    EXPECT_NEAR(list(gen).back()->position.x, 10.0f, 1e-4f);
}

TEST_F(particles, one_particle_a_second_with_a_count_of_one)
{
    particle_set_u* set = make_set();
    particle_gen_u& gen = gen_of(*set);
    gen.particles_max_count = 1;
    gen.time_to_live = 0.5f;
    set->setup_hookup(nullptr, placement_t{}, published());
    gen.update(0.001f, true);
    EXPECT_EQ(gen.particle_count(), 1u);
    for (int frame = 0; frame < 3; ++frame)
        gen.update(0.25f, true);
    EXPECT_EQ(gen.particle_count(), 0u);
    gen.update(0.25f, true);
    EXPECT_EQ(gen.particle_count(), 1u);
}

TEST_F(particles, attack_and_fade)
{
    const struct {
        float attack;
        float alpha_at_birth;
        float alpha_after;  // 0.25 s later
    } cases[] = {{0.0f, 0.8f, 0.8f * 0.5f}, {0.5f, 0.0f, 0.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "attack " << c.attack);
        particle_set_u* set = make_set();
        particle_gen_u& gen = gen_of(*set);
        gen.base_alpha = 0.8f;
        gen.alpha_blend_coef = 0.0625f;  // a half in a quarter second
        gen.alpha_attack_time = c.attack;
        set->setup_hookup(nullptr, placement_t{}, published());
        gen.update(0.001f, true);
        EXPECT_FLOAT_EQ(list(gen).back()->alpha, c.alpha_at_birth);
        gen.update(0.25f, false);
        EXPECT_NEAR(list(gen).back()->alpha, c.alpha_after, 1e-5f);
        EXPECT_EQ(list(gen).back()->colour >> 24, uint32_t(c.alpha_after * 255.0f));
    }
}

// A new generator draws the same sequence as any other: the same updates
// give the same particles.
TEST_F(particles, same_seed_same_particles)
{
    particle_set_u* sets_made[2] = {make_set(), make_set()};
    for (particle_set_u* set : sets_made) {
        particle_gen_u& gen = gen_of(*set);
        gen.particle_size_var = {0.5f, 0.5f};
        gen.particle_displacement = {1.0f, 1.0f, 1.0f};
        gen.flow_speed_acc = {0.0f, 6.0f, 0.0f};
        gen.rotation_speed = 90.0f;
        set->setup_hookup(nullptr, placement_t{}, published());
        for (int frame = 0; frame < 20; ++frame)
            gen.update(0.05f, true);
    }
    const std::vector<const particle_t*> a = list(gen_of(*sets_made[0]));
    const std::vector<const particle_t*> b = list(gen_of(*sets_made[1]));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 3u);
    bool spread = false;
    // Field by field: the structure's padding holds whatever the pool's
    // memory held before.
    auto fields = [](const particle_t& p) {
        return std::make_tuple(p.life, p.attack, p.angle, p.spin, p.size.x, p.size.y, p.velocity.x, p.velocity.y,
                               p.velocity.z, p.acceleration.x, p.acceleration.y, p.acceleration.z, p.position.x,
                               p.position.y, p.position.z, p.alpha, p.colour);
    };
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(fields(*a[i]), fields(*b[i])) << i;
        spread = spread || a[i]->size.x != a[0]->size.x;
    }
    EXPECT_TRUE(spread);
}

// Emission follows the vehicle's bits one frame late.
TEST_F(particles, vehicle_sets_follow_the_condition_bits_a_frame_late)
{
    auto* set = make_set<vehicle_particle_u>();
    set->active_flag = 0x2;
    vehicle_particle_state_t state;
    hookup_map_t map = published();
    map.set(&vehicle_particle_u::descriptor, &state);
    set->setup_hookup(nullptr, placement_t{}, map);
    particle_gen_u& gen = gen_of(*set);
    frame_clock_advance(0.1);
    set->handler();
    EXPECT_EQ(gen.particle_count(), 0u);
    state.condition_bits = 0x3;
    set->handler();
    EXPECT_EQ(gen.particle_count(), 0u);
    set->handler();
    EXPECT_EQ(gen.particle_count(), 1u);
    state.condition_bits = 0x1;
    for (int frame = 0; frame < 3; ++frame)
        set->handler();
    EXPECT_EQ(gen.particle_count(), 2u);
    // The vehicle's placement carries the emitter.
    state.condition_bits = 0x2;
    state.placement.position = {0.0f, 0.0f, 40.0f};
    for (int frame = 0; frame < 4; ++frame)
        set->handler();
    EXPECT_NEAR(list(gen).front()->position.z, 40.0f, 1e-4f);
    // Paused, nothing moves and nothing is born.
    set_game_paused(true);
    const uint32_t count = gen.particle_count();
    set->handler();
    EXPECT_EQ(gen.particle_count(), count);
}

// Drawn only within the distance, which the vegetation detail shortens
// (a quarter of the squared distance at level 1, nothing at 0) from the
// loaded distance, however often the owner updates the hookup.
TEST_F(particles, model_sets_drawn_within_their_distance)
{
    cvar_t detail;
    std::strcpy(detail.name, "g_detail_veg");
    std::strcpy(detail.default_text, "2");
    cvar_register(&detail, false);
    const struct {
        float distance;  // 0: the key is not set
        const char* level;
        float closer_drawn;
        float farther_hidden;
        int further_updates;
    } cases[] = {{50.0f, "2", 49.0f, 51.0f, 0}, {50.0f, "1", 24.0f, 26.0f, 0}, {50.0f, "0", -1.0f, 0.1f, 0},
                 {0.0f, "0", 10000.0f, -1.0f, 0}, {50.0f, "1", 24.0f, 26.0f, 3}, {50.0f, "2", 49.0f, 51.0f, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " detail " << c.level << " updates "
                                        << c.further_updates);
        ASSERT_TRUE(cvar_set_value(&detail, c.level));
        auto* set = make_set<model_particle_u>();
        if (c.distance > 0.0f) {
            set->active_distance = c.distance;
            ASSERT_TRUE(set->on_loaded());
        }
        set->setup_hookup(nullptr, placement_t{}, published());
        for (int update = 0; update < c.further_updates; ++update)
            set->update_hookup(hookup_map_t{});
        if (c.distance > 0.0f)
            EXPECT_EQ(set->active_distance, c.distance * c.distance);
        particle_gen_u& gen = gen_of(*set);
        int material_stand_in = 0;
        gen.proto->material = reinterpret_cast<c_item_t*>(&material_stand_in);
        gen.update(0.001f, true);
        for (float camera : {c.closer_drawn, c.farther_hidden}) {
            if (camera < 0.0f)
                continue;
            view.recorded.added.clear();
            view.camera_position = {camera, 0.0f, 0.0f};
            set->draw(view);
            EXPECT_EQ(view.recorded.added.size(), camera == c.closer_drawn ? 1u : 0u) << camera;
        }
        gen.proto->material = nullptr;
    }
    cvar_unregister(&detail);
}

// Sprites are written in view space, turned by their angle, sized, with the
// particle's colour; the indices of each sprite start at its first vertex.
TEST_F(particles, sprites_written_in_view_space)
{
    particle_set_u* set = make_set();
    particle_gen_u& gen = gen_of(*set);
    gen.particle_size = {2.0f, 3.0f};
    gen.scale_acc = 0.0f;
    placement_t ahead;
    ahead.position = {0.0f, 0.0f, -10.0f};
    set->setup_hookup(nullptr, ahead, published());
    int material_stand_in = 0;
    gen.proto->material = reinterpret_cast<c_item_t*>(&material_stand_in);
    gen.update(0.001f, true);
    gen.update(0.2f, true);
    ASSERT_GE(gen.particle_count(), 2u);
    view.camera.position = {0.0f, 0.0f, 5.0f};
    set->draw(view);
    EXPECT_EQ(view.recorded.added, std::vector<r_proto_t*>{gen.proto.get()});
    ASSERT_EQ(gen.vertex_count, 3u * gen.particle_count());
    // At (0, 0, -10), 15 m before the camera.
    EXPECT_FLOAT_EQ(gen.vertices[0].position[0], 2.0f);
    EXPECT_FLOAT_EQ(gen.vertices[0].position[2], -15.0f);
    EXPECT_FLOAT_EQ(gen.vertices[1].position[1], 3.0f);
    EXPECT_FLOAT_EQ(gen.vertices[2].position[2], 1.0f - 15.0f);
    EXPECT_EQ(gen.vertices[0].color, list(gen).front()->colour);
    EXPECT_EQ(gen.indices[3], 3u);
    EXPECT_EQ(gen.indices[5], 5u);
    gen.proto->material = nullptr;
}

// What a unit file gives is checked when the generator is loaded: a life
// that is no finite number of seconds (NaN, infinite, or one whose spread at
// birth overflows) is refused for the default; key lists the file left
// empty take the defaults without a word.
TEST_F(particles, loading_refuses_endless_lives_and_keeps_default_keys)
{
    const struct {
        float life;
        bool refused;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), true},
        {std::numeric_limits<float>::infinity(), true},
        {3.0e38f, true},
        {2.5f, false},
        {0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "life " << c.life);
        particle_set_u* set = make_set();
        particle_gen_u& gen = gen_of(*set);
        gen.after_creation();
        gen.time_to_live = c.life;
        log.messages.clear();
        ASSERT_TRUE(gen.on_loaded());
        EXPECT_EQ(log.has_prefix("[model] Particle generator time_to_live"), c.refused);
        EXPECT_FALSE(log.has_prefix("[model] Particle generator keys"));
        EXPECT_EQ(gen.key_pos.count(), 5u);
        EXPECT_EQ(gen.key_color.count(), 5u);
        EXPECT_EQ(gen.color_table[0], 0xFFFFFFu);
        EXPECT_EQ(gen.time_to_live, c.refused ? 3.0f : c.life);
        // Every particle dies within its life and its spread.
        set->setup_hookup(nullptr, placement_t{}, published());
        gen.update(0.001f, true);
        EXPECT_GE(gen.particle_count(), 1u);
        for (int frame = 0; frame < 40; ++frame)
            gen.update(0.1f, false);
        EXPECT_EQ(gen.particle_count(), 0u);
    }

    // A list the file gave is checked as before; the other takes the defaults.
    owner_ptr_t<particle_gen_u> coloured(create_default_unit<particle_gen_u>());
    coloured->after_creation();
    for (uint32_t colour : {0x000010u, 0x000020u, 0x000030u, 0x000040u, 0x000050u})
        coloured->key_color.append_copy(coloured->key_color.count() - 1, colour);
    ASSERT_TRUE(coloured->on_loaded());
    EXPECT_EQ(coloured->color_table[0], 0x000050u);
    EXPECT_EQ(coloured->color_table[255], 0x000040u);
}

// A sprite piece without vertices is no sprite: however many particles the
// key asks for, none lives and no buffer is made.
TEST_F(particles, a_sprite_without_vertices_makes_nothing)
{
    particle_set_u* set = make_set();
    particle_gen_u& gen = gen_of(*set);
    set_sprite_piece(*gen.model.get(), positions, texcoords, colours, indices, 0, 3);
    gen.particles_max_count = 100000000;
    set->setup_hookup(nullptr, placement_t{}, published());
    EXPECT_EQ(gen.capacity(), 0u);
    EXPECT_TRUE(gen.vertices.empty());
    EXPECT_TRUE(gen.indices.empty());
    gen.update(0.5f, true);
    EXPECT_EQ(gen.particle_count(), 0u);
}

// 16-bit indices: a generator whose sprites would pass them keeps fewer
// particles, with a warning.
TEST_F(particles, capacity_capped_by_16_bit_indices)
{
    particle_set_u* set = make_set();
    particle_gen_u& gen = gen_of(*set);
    gen.particles_max_count = 30000;
    set->setup_hookup(nullptr, placement_t{}, published());
    EXPECT_EQ(gen.capacity(), 65536u / 3);
    EXPECT_EQ(gen.vertices.size(), 3u * (65536u / 3));
    EXPECT_TRUE(log.has_prefix("[model] A particle generator of 30000 particles"));
    // A very short interval makes no more particles than fit, at once.
    gen.time_to_live = 0.0f;
    gen.set_time_to_live(0.0f);
    gen.update(0.1f, true);
    EXPECT_EQ(gen.particle_count(), gen.capacity());

    // One vertex and a long list of indices: the index buffer stays bounded
    // (three indices for each of the 65,536 vertices) too.
    particle_set_u* spiky = make_set();
    particle_gen_u& spikes = gen_of(*spiky);
    const std::vector<uint16_t> many(30000, 0);
    set_sprite_piece(*spikes.model.get(), positions, texcoords, colours, many.data(), 1, 30000);
    spikes.particles_max_count = 65536;
    log.messages.clear();
    spiky->setup_hookup(nullptr, placement_t{}, published());
    EXPECT_EQ(spikes.capacity(), 3u * 65536u / 30000u);
    EXPECT_EQ(spikes.indices.size(), 30000u * spikes.capacity());
    EXPECT_TRUE(log.has_prefix("[model] A particle generator of sprites of 30000 indices"));
}

}  // namespace
}  // namespace zarel::test
