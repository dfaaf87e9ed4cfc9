// A particle generator: simulates its particles on the CPU and writes them
// as camera-facing sprites, in view space, into one vertex and index buffer
// that a single render prototype draws. Generators belong to a particle set
// (a hookup), which binds, runs and draws them; the sprite is piece 0 of the
// generator's model.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/hookup/hookup_node.h"
#include "model/model_template.h"
#include "render/parameter_packet.h"
#include "render/render_proto.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class particle_set_u;

struct particle_t {
    particle_t* prev = nullptr;
    particle_t* next = nullptr;
    float life = 0.0f;  // seconds left
    float attack = 0.0f;
    float angle = 0.0f;  // degrees
    float spin = 0.0f;   // degrees per second
    vec2_t size{0.0f, 0.0f};
    vec3_t velocity{0.0f, 0.0f, 0.0f};
    vec3_t acceleration{0.0f, 0.0f, 0.0f};
    vec3_t position{0.0f, 0.0f, 0.0f};
    float alpha = 0.0f;
    uint32_t colour = 0;  // 0xAARRGGBB
};

// Hands out particles from chunks that are never given back before the
// pool goes: the first of 7, each further one twice the last.
class particle_pool_t {
public:
    particle_t* take();
    void give_back(particle_t* particle);

private:
    std::vector<std::unique_ptr<particle_t[]>> chunks_;
    particle_t* free_ = nullptr;
    uint32_t next_chunk_ = 7;
};

class particle_gen_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(particle_gen_u, unit_t)

    static constexpr uint32_t key_count = 5;
    static constexpr uint32_t random_seed = 1953781;

    particle_gen_u();
    ~particle_gen_u() override;
    void destroy_attributes() override;
    // The attributes and the colour table.
    unit_base_t* clone() const override;
    // The reader appends the file's keys to empty lists.
    void after_creation() override;
    // The colour table from the keys (a list the file left empty takes the
    // defaults), then the emission from the life; a life that is no finite
    // number is refused (logged) for the default 3 s.
    bool on_loaded() override;

    void bind_to_owner(particle_set_u* owner);
    // The buffers sized for the model's sprite and the most particles; the
    // particles go.
    void build_buffers();
    void set_time_to_live(float seconds);
    void update(float dt, bool emit);
    void draw(r_draw_context_t& context);

    // Refuses key lists that are not five ages ascending within 0..255 with
    // five colours (logged; the table stays as it was).
    bool build_color_table();

    uint32_t particle_count() const { return count_; }
    const particle_t* first_particle() const { return head_.next == &head_ ? nullptr : head_.next; }
    const particle_t* next_particle(const particle_t* p) const { return p->next == &head_ ? nullptr : p->next; }
    // The most particles alive at once: the key, cut down to what 16-bit
    // indices can reach and to a bounded index list.
    uint32_t capacity() const { return capacity_; }

    bool list_order_up = false;
    bool blend_alpha = true;
    vec3_t gen_pos{0.0f, 0.0f, 0.0f};
    float scale_acc = 1.0f;
    float rotation_speed = 0.0f;
    float alpha_blend_coef = 0.3f;
    float base_alpha = 1.0f;
    float alpha_attack_time = 0.0f;
    vec3_t flow_speed{0.0f, 1.0f, 0.0f};
    vec3_t flow_speed_acc{0.0f, 6.0f, 0.0f};
    vec2_t particle_size{1.0f, 1.0f};
    vec2_t particle_size_var{0.0f, 0.0f};
    vec3_t particle_displacement{0.15f, 0.0f, 0.15f};
    uint32_t color_multiplier = 0xFFFFFFFF;
    array_dyn_t<int32_t> key_pos;
    array_dyn_t<uint32_t> key_color;
    float time_to_live = 3.0f;
    uint32_t particles_max_count = 25;
    owner_ptr_t<model_template_u> model;
    bool relative_space = false;

    // Index 255 is the colour at birth, 0 at death.
    uint32_t color_table[256] = {};
    mt_random_t random;
    hookup_node_t node;
    vec3_t previous_emitter{0.0f, 0.0f, 0.0f};
    float emission_timer = 0.0f;
    float emission_interval = 1.0f;
    float inverse_life = 1.0f;
    smart_proto_t proto;
    std::vector<sysmem_vertex_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t vertex_count = 0;
    uint32_t index_count = 0;
    link_ptr_t<particle_set_u> owner;

private:
    void fill_default_keys();
    float next_random();
    bool has_sprite() const;
    void emit_particles(float dt, bool emit);
    particle_t* spawn(const vec3_t& position, const quat_t& emitter_rotation);
    void remove(particle_t* particle);
    void clear_particles();

    particle_pool_t pool_;
    particle_t head_;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

}  // namespace zarel
