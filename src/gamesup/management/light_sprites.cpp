#include "gamesup/management/light_sprites.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "model/model_template.h"
#include "render/draw_context.h"
#include "render/material.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

namespace {

constexpr float fade_start_squared = 90000.0f;   // 300 m
constexpr float fade_end_squared = 160000.0f;    // 400 m
constexpr float fade_span_squared = fade_end_squared - fade_start_squared;
// The queued position is moved this far along the way to the camera, so
// the sprite is not hidden by the lamp it belongs to.
constexpr float towards_camera = 0.5f;
constexpr uint32_t max_batch_vertices = 0x10000;

buffer_range_t batch_vertex_range(const buffer_ref_t& reference)
{
    const auto* batch = static_cast<const light_sprite_batch_t*>(reference.owner);
    return {batch->vertices.data(), batch->vertex_count};
}

buffer_range_t batch_index_range(const buffer_ref_t& reference)
{
    const auto* batch = static_cast<const light_sprite_batch_t*>(reference.owner);
    return {batch->indices.data(), batch->index_count};
}

const stream_descriptor_t batch_vertex_stream = {&pnct_vertex_layout, batch_vertex_range};
const stream_descriptor_t batch_index_stream = {&index16_layout, batch_index_range};

// Lamps are placed as the models they hang on are, measured from the view's
// origin; the camera's world position is measured the same way before the
// two meet, or every lamp lands as far off as the camera is from the map's
// zero point.
vec3_t eye_from_origin(const r_draw_context_t& view)
{
    return position_relative_to_origin(view.camera_position, view.view_origin);
}

// Piece 0 carries the sprite; a model without one cannot be drawn.
bool has_sprite_piece(const model_template_u& model)
{
    if (model.piece_count == 0 || model.piece_positions.count() == 0 || model.piece_indices.count() == 0 ||
        model.piece_vertex_counts.count() == 0 || model.piece_index_counts.count() == 0)
        return false;
    return model.piece_positions[0] && model.piece_indices[0] && model.piece_vertex_counts[0] > 0;
}

}  // namespace

uint8_t light_sprite_alpha(uint32_t kind, const vec3_t& camera, const placement_t& placement)
{
    vec3_t d = camera - placement.position;
    const float squared = vec3_t::length_squared(d);
    if (squared > fade_end_squared)
        return 0;
    vec3_normalize(d);
    float factor = 1.0f;
    if (kind != LIGHT_SPRITE_omni) {
        const vec3_t axis = quat_rotate_vector(placement.orientation, vec3_t{0.0f, 0.0f, -1.0f});
        factor = vec3_t::dot(axis, d);
        if (kind == LIGHT_SPRITE_directional)
            factor = std::clamp(5.0f * factor, 0.0f, 1.0f);
    }
    if (squared > fade_start_squared)
        factor *= (fade_end_squared - squared) / fade_span_squared;
    if (!(factor > 0.0f))
        return 0;
    // A traffic light's factor is a cosine; it never reaches past 1.
    return uint8_t(int(std::min(factor, 1.0f) * 255.49f));
}

light_sprite_batch_t::light_sprite_batch_t(c_item_t* material_item, const packet_array_t* packets)
    : material(material_item), proto(smart_proto_t::adopt(proto_alloc()))
{
    proto->primitive_type = r_triangle_list;
    proto->set_material(material_item);
    proto->packets = packets;
    proto->vertex_refs.emplace_back(&batch_vertex_stream, nullptr, this, nullptr, -1);
    proto->index_refs.emplace_back(&batch_index_stream, nullptr, this, nullptr, -1);
}

light_sprite_batch_t::~light_sprite_batch_t() { proto.reset(); }

light_sprite_batch_t* light_sprite_queue_t::batch_for(c_item_t* material, const packet_array_t* world)
{
    const packet_array_t* packets = view_packets_for(world);
    for (const std::unique_ptr<light_sprite_batch_t>& batch : batches_)
        if (batch->material == material && batch->proto->packets == packets)
            return batch.get();
    batches_.push_back(std::make_unique<light_sprite_batch_t>(material, packets));
    return batches_.back().get();
}

// Each set of world packets gets one copy of its own, so that sprites queued
// with different packets (the sky's, the map's) keep their lights and fog.
const packet_array_t* light_sprite_queue_t::view_packets_for(const packet_array_t* world)
{
    // Without a unit system (a bare renderer) there are no packets to make.
    if (!view_camera_ && get_default_unit_system()) {
        view_camera_.move_assign(create_default_unit<pp_camera_u>());
        view_model_.move_assign(create_default_unit<pp_model_identity_u>());
    }
    for (const view_packet_set_t& set : view_packet_sets_)
        if (set.world == world)
            return set.view.get();
    view_packet_set_t set{world, std::make_unique<array_dyn_t<link_ptr_t<parameter_packet_u>>>()};
    array_dyn_t<link_ptr_t<parameter_packet_u>>& view = *set.view;
    const uint32_t count = world ? world->count() : 0;
    view.set_count(count > packet_slot_model ? count : packet_slot_model + 1);
    for (uint32_t i = 0; i < count; ++i)
        view[i] = (*world)[i];
    if (view_camera_ && view_model_) {
        view[packet_slot_camera].assign(view_camera_.get());
        view[packet_slot_model].assign(view_model_.get());
    }
    view_packet_sets_.push_back(std::move(set));
    return view_packet_sets_.back().view.get();
}

void light_sprite_queue_t::add(const r_draw_context_t& view, model_template_u* model, const placement_t& placement,
                               uint32_t kind, float intensity, uint32_t colour, const packet_array_t* packets)
{
    if (!model || !has_sprite_piece(*model))
        return;
    light_sprite_t sprite;
    if (kind == LIGHT_SPRITE_view_space) {
        sprite.position = placement.position;
        sprite.alpha = colour ? uint8_t(colour >> 24) : 255;
    } else {
        const vec3_t eye = eye_from_origin(view);
        sprite.alpha = light_sprite_alpha(kind, eye, placement);
        if (sprite.alpha == 0)
            return;
        const vec3_t d = eye - placement.position;
        sprite.position =
            quat_rotate_vector_inverse(view.camera.orientation, placement.position + d * towards_camera - eye);
    }
    c_item_t* material = nullptr;
    if (model->materials.count() > 0 && model->materials[0])
        material = model->materials[0]->get_item();
    light_sprite_batch_t* batch = batch_for(material, packets);
    // The batch's indices are 16-bit: a sprite that would reach past them
    // is left out of this drawing (sprites are queued anew for each one).
    const uint32_t vertices = model->piece_vertex_counts[0];
    if (batch->queued_vertices + vertices > max_batch_vertices)
        return;
    batch->queued_vertices += vertices;
    batch->queued_indices += model->piece_index_counts[0];
    sprite.batch = batch;
    sprite.model = link_ptr_t<model_template_u>(model);
    sprite.intensity = intensity;
    sprite.colour = colour;
    sprites_.push_back(std::move(sprite));
}

void light_sprite_queue_t::fill(const light_sprite_t& sprite, bool mirror, float scale)
{
    const model_template_u* model = sprite.model.get();
    light_sprite_batch_t& batch = *sprite.batch;
    // A model that died after it was queued is left out.
    if (!model || !has_sprite_piece(*model))
        return;
    const uint32_t base = batch.vertex_count;
    const uint32_t count = model->piece_vertex_counts[0];
    if (base + count > max_batch_vertices)
        return;
    const float* positions = model->piece_positions[0];
    const float* normals = model->piece_normals.count() ? model->piece_normals[0] : nullptr;
    const float* texcoords = model->piece_texcoords.count() ? model->piece_texcoords[0] : nullptr;
    const uint32_t* colours = model->piece_colors.count() ? model->piece_colors[0] : nullptr;
    const float size = sprite.intensity * scale;
    batch.vertices.resize(std::max<size_t>(batch.vertices.size(), base + count));
    for (uint32_t i = 0; i < count; ++i) {
        pnct_vertex_t& v = batch.vertices[base + i];
        for (int axis = 0; axis < 3; ++axis) {
            const float offset = (&sprite.position.x)[axis];
            v.position[axis] = positions[3 * i + axis] * size + offset;
            v.normal[axis] = normals ? normals[3 * i + axis] : 0.0f;
        }
        if (mirror)
            v.position[0] = -v.position[0];
        v.s = texcoords ? texcoords[2 * i] : 0.0f;
        v.t = texcoords ? texcoords[2 * i + 1] : 0.0f;
        const uint32_t rgb = sprite.colour ? sprite.colour : colours ? colours[i] : 0xFFFFFFu;
        v.colour = (rgb & 0xFFFFFFu) | uint32_t(sprite.alpha) << 24;
    }
    const uint32_t first = batch.index_count;
    const uint32_t indices = model->piece_index_counts[0] / 3 * 3;
    batch.indices.resize(std::max<size_t>(batch.indices.size(), first + indices));
    const uint16_t* source = model->piece_indices[0];
    uint32_t written = 0;
    for (uint32_t i = 0; i < indices; i += 3) {
        // A triangle reaching past the piece's vertices would draw another
        // sprite's, or none: it is left out.
        if (source[i] >= count || source[i + 1] >= count || source[i + 2] >= count)
            continue;
        uint16_t* triangle = &batch.indices[first + written];
        triangle[0] = uint16_t(base + source[i]);
        triangle[1] = uint16_t(base + source[i + (mirror ? 2 : 1)]);
        triangle[2] = uint16_t(base + source[i + (mirror ? 1 : 2)]);
        written += 3;
    }
    batch.vertex_count = base + count;
    batch.index_count = first + written;
}

void light_sprite_queue_t::draw(r_draw_context_t& view, bool mirror, float scale)
{
    for (const std::unique_ptr<light_sprite_batch_t>& batch : batches_)
        batch->vertex_count = batch->index_count = batch->queued_vertices = batch->queued_indices = 0;
    for (const light_sprite_t& sprite : sprites_)
        fill(sprite, mirror, scale);
    for (const std::unique_ptr<light_sprite_batch_t>& batch : batches_)
        if (batch->index_count > 0)
            view.add(batch->proto.get(), 0.0f);
    sprites_.clear();
}

std::vector<light_sprite_t> light_sprite_queue_t::set_aside() { return std::exchange(sprites_, {}); }

void light_sprite_queue_t::put_back(std::vector<light_sprite_t> sprites)
{
    sprites.insert(sprites.end(), std::make_move_iterator(sprites_.begin()), std::make_move_iterator(sprites_.end()));
    sprites_ = std::move(sprites);
    // The batches count what is queued now, whether a drawing in between
    // emptied their counts or not.
    for (const std::unique_ptr<light_sprite_batch_t>& batch : batches_)
        batch->queued_vertices = batch->queued_indices = 0;
    for (const light_sprite_t& sprite : sprites_)
        if (const model_template_u* model = sprite.model.get(); model && has_sprite_piece(*model)) {
            sprite.batch->queued_vertices += model->piece_vertex_counts[0];
            sprite.batch->queued_indices += model->piece_index_counts[0];
        }
}

void light_sprite_queue_t::clear()
{
    sprites_.clear();
    batches_.clear();
    view_packet_sets_.clear();
}

}  // namespace zarel
