/*
 * Simulates a generator's particles and turns them into one batch of camera-facing sprites.
 * Loading prepares the colour table and the timing, bind_to_owner places the generator, and
 * build_buffers sizes the arrays and the capacity that limits births. Each update ages and moves
 * the live particles and then emits new ones; draw rewrites the arrays, which the prototype's
 * streams read through the range callbacks. Live particles hang in a ring closed by head_, and
 * dead ones return to the pool. Until build_buffers has sized the arrays, draw has no room for a
 * sprite.
 */
#include "gamesup/hookup/particle_gen.h"

#include <algorithm>
#include <cmath>

#include "gamesup/hookup/particle_set.h"
#include "render/draw_context.h"
#include "render/material.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(particle_gen_u, "particle_gen", ZL_ATTR(list_order_up), ZL_ATTR(blend_alpha), ZL_ATTR(gen_pos),
                   ZL_ATTR(scale_acc), ZL_ATTR(rotation_speed), ZL_ATTR(alpha_blend_coef), ZL_ATTR(base_alpha),
                   ZL_ATTR(alpha_attack_time), ZL_ATTR(flow_speed), ZL_ATTR(flow_speed_acc), ZL_ATTR(particle_size),
                   ZL_ATTR(particle_size_var), ZL_ATTR(particle_displacement), ZL_ATTR(color_multiplier),
                   ZL_ATTR(key_pos), ZL_ATTR(key_color), ZL_ATTR(time_to_live), ZL_ATTR(particles_max_count),
                   ZL_ATTR(model), ZL_ATTR(relative_space))

namespace {

// Sprite indices are 16-bit.
constexpr uint32_t max_sprite_vertices = 0x10000;
// Three indices for every vertex the batch can reach: more only repeat
// triangles, and a sprite of one vertex and a long index list would
// otherwise ask for gigabytes.
constexpr uint32_t max_sprite_indices = 3 * max_sprite_vertices;
constexpr float default_life = 3.0f;
// Three spans of zero length and one over the whole table.
constexpr int32_t default_ages[particle_gen_u::key_count] = {0, 0, 0, 0, 255};
constexpr uint32_t default_key_color = 0xFFFFFF;

// A life the particles can spend: a finite number whose spread at birth
// (up to 1.2 times it) stays finite. Lives of 0 or below are the shortest
// life, as set_time_to_live makes them.
bool is_finite_life(float seconds) { return std::isfinite(seconds * 1.2f); }

// The owner is the generator that the constructor put in the reference. Asking it for the range
// each time follows a resize of the array, and the count covers only what the last draw filled.
buffer_range_t particle_vertex_range(const buffer_ref_t& reference)
{
    const auto* gen = static_cast<const particle_gen_u*>(reference.owner);
    return {gen->vertices.data(), gen->vertex_count};
}

buffer_range_t particle_index_range(const buffer_ref_t& reference)
{
    const auto* gen = static_cast<const particle_gen_u*>(reference.owner);
    return {gen->indices.data(), gen->index_count};
}

const stream_descriptor_t particle_vertex_stream = {&sysmem_vertex_layout, particle_vertex_range};
const stream_descriptor_t particle_index_stream = {&index16_layout, particle_index_range};

// Clamps before converting: 0.5 gives 127, 1.2 gives 255, and a negative alpha or one that is no
// number gives 0.
uint32_t alpha_byte(float alpha)
{
    if (!(alpha > 0.0f))
        return 0;
    return alpha * 255.0f >= 255.0f ? 255u : uint32_t(alpha * 255.0f);
}

}  // namespace

// When the free list is empty, adds a chunk twice the size of the one before. Old chunks are never
// moved, so the pointers that link live particles stay valid as the pool grows.
particle_t* particle_pool_t::take()
{
    if (!free_) {
        std::unique_ptr<particle_t[]> chunk(new particle_t[next_chunk_]);
        for (uint32_t i = 0; i < next_chunk_; ++i) {
            chunk[i].next = free_;
            free_ = &chunk[i];
        }
        chunks_.push_back(std::move(chunk));
        next_chunk_ *= 2;
    }
    particle_t* particle = free_;
    free_ = particle->next;
    *particle = particle_t{};
    return particle;
}

// Overwrites the particle's next link, so the caller must have taken it out of the live list and
// read its successor already.
void particle_pool_t::give_back(particle_t* particle)
{
    particle->next = free_;
    free_ = particle;
}

particle_gen_u::particle_gen_u() : proto(smart_proto_t::adopt(proto_alloc()))
{
    // An empty ring is head_ linked to itself; linking and unlinking then need no null checks.
    head_.next = head_.prev = &head_;
    mt_random_t::seed(random, random_seed);
    fill_default_keys();
    build_color_table();
    set_time_to_live(time_to_live);
    proto->primitive_type = r_triangle_list;
    proto->vertex_refs.emplace_back(&particle_vertex_stream, nullptr, this, nullptr, -1);
    proto->index_refs.emplace_back(&particle_index_stream, nullptr, this, nullptr, -1);
}

particle_gen_u::~particle_gen_u() { clear_particles(); }

void particle_gen_u::destroy_attributes()
{
    // The particles go back while the ring and the pool are still there, and the prototype is let
    // go before the arrays its streams point to.
    clear_particles();
    proto.reset();
    vertices.clear();
    indices.clear();
    owner.reset();
    node.detach();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* particle_gen_u::clone() const
{
    auto* copy = static_cast<particle_gen_u*>(clone_unit_of_class(&descriptor, this));
    if (copy) {
        // The colour table and the values derived from the life are not in the attribute list, so
        // the copy gets the first by hand and has the others computed anew.
        std::copy(std::begin(color_table), std::end(color_table), copy->color_table);
        copy->set_time_to_live(copy->time_to_live);
    }
    return copy;
}

void particle_gen_u::after_creation()
{
    // Drops the constructor's default keys, so that on_loaded can tell a list the file gave from
    // one it left out.
    key_pos.clear();
    key_color.clear();
}

// A list the file left empty takes the default keys, as if the key were not
// there: only a list the file gave can be refused.
void particle_gen_u::fill_default_keys()
{
    if (key_pos.count() == 0)
        for (int32_t age : default_ages)
            key_pos.append_copy(key_pos.count() - 1, age);
    if (key_color.count() == 0)
        for (uint32_t i = 0; i < key_count; ++i)
            key_color.append_copy(key_color.count() - 1, default_key_color);
}

bool particle_gen_u::on_loaded()
{
    fill_default_keys();
    build_color_table();
    // Neither a bad life nor refused keys fail the load: both are logged and the generator goes
    // on. A life of 3e38 is refused too, since 1.2 times it overflows a float.
    if (!is_finite_life(time_to_live)) {
        log_error("[model] Particle generator time_to_live %g is not a finite number of seconds; the particles "
                  "live the default %g s.",
                  double(time_to_live), double(default_life));
        time_to_live = default_life;
    }
    set_time_to_live(time_to_live);
    return true;
}

bool particle_gen_u::build_color_table()
{
    // Everything is checked before the first write, so refused keys leave no half-built table.
    // Equal neighbouring ages are allowed.
    bool valid = key_pos.count() == key_count && key_color.count() == key_count;
    for (uint32_t i = 0; valid && i < key_count; ++i)
        valid = key_pos[i] >= 0 && key_pos[i] <= 255 && (i == 0 || key_pos[i] >= key_pos[i - 1]);
    if (!valid) {
        log_error("[model] Particle generator keys need five ages ascending within 0..255 and five colours; "
                  "the colours stay as they were.");
        return false;
    }
    for (uint32_t i = 0; i + 1 < key_count; ++i) {
        const int32_t from = key_pos[i];
        const int32_t to = key_pos[i + 1];
        // Equal ages would divide by zero. Such a span writes one entry, which the next span
        // overwrites: with ages 0, 0, 0, 0, 255 the entry for age 0 ends with the fourth key's
        // colour.
        const float span = to == from ? 1.0f : float(to - from);
        float slope[3];
        float start[3];
        // Each colour byte runs linearly on its own: from 0 at age 0 to 200 at age 100 the slope
        // is 2, so age 25 gets 50.
        for (int b = 0; b < 3; ++b) {
            start[b] = float((key_color[i] >> (8 * b)) & 0xFF);
            slope[b] = (float((key_color[i + 1] >> (8 * b)) & 0xFF) - start[b]) / span;
        }
        for (int32_t age = from; age <= to; ++age) {
            uint32_t packed = 0;
            for (int b = 0; b < 3; ++b)
                packed |= (uint32_t(start[b] + float(age - from) * slope[b]) & 0xFF) << (8 * b);
            // Stored back to front, because update looks up by the life left: entry 255 is birth
            // (age 0) and entry 0 is death (age 255).
            color_table[255 - age] = packed;
        }
    }
    return true;
}

// Derives the emission interval and the inverse life. A life of 3 s and 61 particles give 3 / 60 =
// 0.05 s between births. A count of 1 would divide by zero, so counts up to 1 use a fixed second.
// The negated comparison also sends a life that is no number to the shortest one.
void particle_gen_u::set_time_to_live(float seconds)
{
    const float life = !(seconds > 0.000001f) ? 0.0001f : seconds;
    if (particles_max_count <= 1) {
        emission_interval = 1.0f;
    } else {
        emission_interval = life / float(particles_max_count - 1);
        emission_timer = 0.0f;
    }
    inverse_life = 1.0f / life;
}

void particle_gen_u::bind_to_owner(particle_set_u* set)
{
    owner = link_ptr_t<particle_set_u>(set);
    placement_t local;
    local.position = gen_pos;
    attach_hookup_node(node, set, local);
    // In relative space the emitter is the node's local placement, whose position is gen_pos;
    // starting equal to it keeps the first births from being strung out from an old place.
    previous_emitter = relative_space ? gen_pos : hookup_world_placement(node).position;
    set_time_to_live(time_to_live);
}

// Only the model's first piece is used as the sprite, so only its arrays and counts are checked.
bool particle_gen_u::has_sprite() const
{
    const model_template_u* sprite = model.get();
    // A piece without vertices is no sprite: it would draw nothing and cap
    // nothing.
    return sprite && sprite->is_live() && sprite->piece_count > 0 && sprite->piece_positions.count() > 0 &&
           sprite->piece_indices.count() > 0 && sprite->piece_vertex_counts.count() > 0 &&
           sprite->piece_index_counts.count() > 0 && sprite->piece_positions[0] && sprite->piece_indices[0] &&
           sprite->piece_vertex_counts[0] > 0;
}

void particle_gen_u::build_buffers()
{
    vertices.clear();
    indices.clear();
    vertex_count = index_count = 0;
    capacity_ = 0;
    if (!has_sprite())
        return;
    // With 4 vertices a sprite, 65536 / 4 = 16384 particles fit; asking for 20000 is cut to that.
    // The products are taken in 64 bits so that they cannot wrap before the comparison.
    const uint32_t sprite_vertices = model->piece_vertex_counts[0];
    const uint32_t sprite_indices = model->piece_index_counts[0] / 3 * 3;
    capacity_ = particles_max_count;
    if (uint64_t(sprite_vertices) * capacity_ > max_sprite_vertices) {
        capacity_ = max_sprite_vertices / sprite_vertices;
        log_warning("[model] A particle generator of %u particles of %u vertices passes 16-bit indices; "
                    "it keeps %u particles.",
                    particles_max_count, sprite_vertices, capacity_);
    }
    // Applies to the capacity already cut above. A sprite of 4 vertices and 300 indices is held to
    // 196608 / 300 = 655 particles.
    if (sprite_indices > 0 && uint64_t(sprite_indices) * capacity_ > max_sprite_indices) {
        capacity_ = max_sprite_indices / sprite_indices;
        log_warning("[model] A particle generator of sprites of %u indices passes %u indices; it keeps %u "
                    "particles.",
                    sprite_indices, max_sprite_indices, capacity_);
    }
    vertices.resize(size_t(sprite_vertices) * capacity_);
    indices.resize(size_t(sprite_indices) * capacity_);
    c_item_t* material = nullptr;
    if (model->materials.count() > 0 && model->materials[0])
        material = model->materials[0]->get_item();
    proto->set_material(material);
    // Live particles may outnumber the new capacity, so the generator starts empty.
    clear_particles();
}

float particle_gen_u::next_random() { return random_float01(random); }

void particle_gen_u::remove(particle_t* particle)
{
    particle->prev->next = particle->next;
    particle->next->prev = particle->prev;
    pool_.give_back(particle);
    --count_;
}

void particle_gen_u::clear_particles()
{
    while (head_.next != &head_)
        remove(head_.next);
}

void particle_gen_u::update(float dt, bool emit)
{
    if (!has_sprite())
        return;
    // A power of the step makes the fade independent of the frame rate: with a coefficient of 0.5
    // alpha halves each second, in one step or in sixty.
    const float fade = blend_alpha ? std::pow(alpha_blend_coef, dt) : 1.0f;
    for (particle_t* p = head_.next; p != &head_;) {
        // Read first, because remove hands the particle to the pool, which reuses its next link.
        particle_t* const next = p->next;
        p->life -= dt;
        // A life that is no number ends too: no particle lives for ever.
        if (!(p->life > 0.0f)) {
            remove(p);
            p = next;
            continue;
        }
        // The velocity is stepped before the position: from rest, an acceleration of 2 over 0.5 s
        // gives velocity 1 and a move of 0.5.
        p->velocity = p->velocity + p->acceleration * dt;
        p->position = p->position + p->velocity * dt;
        if (p->attack > 0.0f) {
            p->attack -= dt;
            if (p->attack <= 0.0f) {
                p->attack = 0.0f;
                p->alpha = base_alpha;
            } else {
                // Alpha rises linearly while the attack time runs out: with 0.5 s of 2 s left it
                // is 0.75 of base_alpha. Fading starts only after that.
                p->alpha = (1.0f - p->attack / alpha_attack_time) * base_alpha;
            }
        } else {
            p->alpha *= fade;
        }
        p->size.x += scale_acc * dt;
        p->size.y += scale_acc * dt;
        // The life is finite and positive here, so the age is too; the
        // comparison still sends anything else to the birth colour.
        const float age = 255.0f * inverse_life * p->life;
        // The value counts life left, 255 down to 0. A particle born with 3.6 s where the life is
        // 3 s starts at 306 and holds the birth colour until it falls below 255.
        const uint32_t k = age < 255.0f ? uint32_t(std::max(age, 0.0f)) : 255u;
        p->colour = alpha_byte(p->alpha) << 24 | color_table[k];
        p->angle += p->spin * dt;
        p = next;
    }
    // Emission comes last, so newborn particles are first aged and moved by the next update.
    emit_particles(dt, emit);
}

void particle_gen_u::emit_particles(float dt, bool emit)
{
    emission_timer -= dt;
    if (emission_timer >= 0.0f)
        return;
    placement_t emitter;
    // Relative particles stay in the generator's frame and follow it, since draw applies the
    // node's current world placement to them. The others are born in world space and stay behind
    // when the emitter moves.
    if (relative_space) {
        emitter = node.local_placement;
    } else if (particle_set_u* set = owner.get()) {
        emitter = hookup_world_placement(*set->get_placement_node());
        const placement_t transform = set->emitter_transform();
        emitter.position = quat_rotate_vector(transform.orientation, emitter.position) + transform.position;
    } else {
        emitter = hookup_world_placement(node);
    }
    // Spreads the births of a long step back along the emitter's path. With the timer at -0.25 and
    // an interval of 0.1 the step is 0.4 of the way back, so three births fall at 0, 0.4 and 0.8
    // of it.
    const vec3_t step = (previous_emitter - emitter.position) * (emission_interval / -emission_timer);
    // Updated even when emission is off, so switching it on again does not string births from
    // where it stopped.
    previous_emitter = emitter.position;
    vec3_t spawn_point = emitter.position;
    // In the example above the timer goes -0.15, -0.05, 0.05. If the generator is full or off, the
    // rounding below adds ceil(2.5) = 3 intervals at once and ends at the same 0.05.
    while (emission_timer < 0.0f && emit && count_ < capacity_) {
        emission_timer += emission_interval;
        spawn(spawn_point, emitter.orientation);
        spawn_point = spawn_point + step;
    }
    // Births that find the generator full are skipped in one go, however
    // short the interval.
    if (emission_timer < 0.0f)
        emission_timer += std::ceil(-emission_timer / emission_interval) * emission_interval;
}

particle_t* particle_gen_u::spawn(const vec3_t& position, const quat_t& emitter_rotation)
{
    particle_t* p = pool_.take();
    // The variation is a fraction of the size: size 2 with variation 0.25 gives 1.5 to 2.5.
    p->size.x = particle_size.x + (2.0f * next_random() - 1.0f) * particle_size_var.x * particle_size.x;
    p->size.y = particle_size.y + (2.0f * next_random() - 1.0f) * particle_size_var.y * particle_size.y;
    // Drawn in separate statements to fix their order, as the order of evaluation inside one
    // expression could vary. The offset runs from 0 to the full displacement, to one side only.
    const float r1 = next_random();
    const float r2 = next_random();
    const float r3 = next_random();
    const vec3_t offset{r3 * particle_displacement.x, r2 * particle_displacement.y, r1 * particle_displacement.z};
    // World directions into the emitter's frame.
    p->position = position + quat_rotate_vector_inverse(emitter_rotation, offset);
    // Within a fifth of the nominal life either way: 3 s gives 2.4 to 3.6 s.
    p->life = time_to_live + (2.0f * next_random() - 1.0f) * time_to_live * 0.2f;
    p->velocity = quat_rotate_vector_inverse(emitter_rotation, flow_speed);
    p->acceleration = quat_rotate_vector_inverse(emitter_rotation, flow_speed_acc) * (0.6f + 0.4f * next_random());
    p->attack = alpha_attack_time;
    p->alpha = alpha_attack_time > 0.0f ? 0.0f : base_alpha;
    p->angle = 0.0f;
    // Table entries carry no alpha, so the top byte stays 0 until the next update packs it.
    p->colour = color_table[255];
    p->spin = rotation_speed + (2.0f * next_random() - 1.0f) * rotation_speed * 0.1f;
    // Adding at the tail keeps the ring oldest first; adding after head_ makes it newest first.
    // The ring's order decides the order of the sprites in the batch.
    if (list_order_up) {
        p->prev = head_.prev;
        p->next = &head_;
    } else {
        p->prev = &head_;
        p->next = head_.next;
    }
    p->prev->next = p;
    p->next->prev = p;
    ++count_;
    return p;
}

void particle_gen_u::draw(r_draw_context_t& context)
{
    if (!proto->material || !has_sprite())
        return;
    vertex_count = index_count = 0;
    const uint32_t sprite_vertices = model->piece_vertex_counts[0];
    // Whole triangles only.
    const uint32_t sprite_indices = model->piece_index_counts[0] / 3 * 3;
    const float* positions = model->piece_positions[0];
    const float* texcoords = model->piece_texcoords.count() ? model->piece_texcoords[0] : nullptr;
    const uint16_t* source = model->piece_indices[0];
    const placement_t& camera = context.camera;
    const placement_t* frame = relative_space ? &hookup_world_placement(node) : nullptr;
    for (const particle_t* p = first_particle(); p; p = next_particle(p)) {
        if (vertex_count + sprite_vertices > vertices.size() || index_count + sprite_indices > indices.size())
            break;
        vec3_t world = relative_space ? p->position : position_relative_to_origin(p->position, context.view_origin);
        if (frame)
            world = quat_rotate_vector(frame->orientation, world) + frame->position;
        // Into the camera's axes. The sprite's corners are added to this point unrotated by the
        // camera, which is what makes it face the viewer.
        const vec3_t pv = quat_rotate_vector_inverse(camera.orientation, world - camera.position);
        const float radians = p->angle * 3.14159265358979f / 180.0f;
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        for (uint32_t i = 0; i < sprite_vertices; ++i) {
            // Size is applied before the turn: at 90 degrees and size (2, 1) the corner (1, 0)
            // becomes (2, 0) and then (0, 2). Depth is not scaled.
            const float x = positions[3 * i] * p->size.x;
            const float y = positions[3 * i + 1] * p->size.y;
            sysmem_vertex_t& v = vertices[vertex_count + i];
            v.position[0] = x * c - y * s + pv.x;
            v.position[1] = x * s + y * c + pv.y;
            v.position[2] = positions[3 * i + 2] + pv.z;
            v.color = p->colour;
            v.tex_coord[0] = texcoords ? texcoords[2 * i] : 0.0f;
            v.tex_coord[1] = texcoords ? texcoords[2 * i + 1] : 0.0f;
        }
        // Indices are shifted past the sprites already written: index 2 of the third sprite of 4
        // vertices becomes 10. Clamping to the sprite's last vertex keeps a bad index from
        // reaching into another sprite, and the capacity keeps the sum within 65535.
        for (uint32_t i = 0; i < sprite_indices; ++i)
            indices[index_count + i] = uint16_t(std::min<uint32_t>(source[i], sprite_vertices - 1) + vertex_count);
        vertex_count += sprite_vertices;
        index_count += sprite_indices;
    }
    if (vertex_count > 0)
        context.add(proto.get(), 0.0f);
}

}  // namespace zarel
