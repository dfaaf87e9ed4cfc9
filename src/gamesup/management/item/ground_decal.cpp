#include "gamesup/management/item/ground_decal.h"

#include "gamesup/segment/segment.h"
#include "render/draw_context.h"
#include "system/resource_item.h"

namespace zarel {

ground_decal_t::ground_decal_t()
{
    owner_ptr_ret_t<segment_pp_model_u> made = create_segment_pp_model();
    model_packet.adopt(made);
}

ground_decal_t::~ground_decal_t()
{
    mesh.proto->packets = nullptr;
    model_packet.reset();
    packets.clear();
}

bool ground_decal_t::project(const decal_projection_t& projection, const segment_t& segment)
{
    for (int axis = 0; axis < 3; ++axis)
        fixed_position[axis] = segment.origin[axis];
    return current_projected_decal_builder().build(projection, segment, mesh);
}

void ground_decal_t::attach(c_item_t* material, const packet_array_t* world_packets)
{
    mesh.proto->set_material(material);
    if (world_packets)
        packets = *world_packets;
    else {
        packets.clear();
        packets.set_count(2);
    }
    // Bounds-checked: a world array without a model slot ends the program.
    packets[packet_slot_model].assign(model_packet.get());
    mesh.proto->packets = &packets;
    attached = true;
}

uint8_t ground_decal_t::fade_alpha(float distance_squared, float intensity)
{
    float fade = (draw_limit_squared - distance_squared) / (draw_limit_squared - fade_start_squared);
    fade = fade < 0.0f ? 0.0f : fade > 1.0f ? 1.0f : fade;
    const float alpha = fade * intensity * 255.0f;
    // Also what a NaN intensity gives.
    if (!(alpha > 0.0f))
        return 0;
    return alpha >= 255.0f ? 255 : uint8_t(alpha);
}

void ground_decal_t::draw(r_draw_context_t& view, float intensity)
{
    const float distance_squared = vec3_t::length_squared(position - view.camera_position);
    if (distance_squared > draw_limit_squared)
        return;
    // Spheres are tested in the view's frame, as the models' are.
    if (!view.is_visible(position_relative_to_origin(position, view.view_origin), radius))
        return;
    const uint8_t colour[4] = {255, 255, 255, fade_alpha(distance_squared, intensity)};
    submit(view, colour);
}

void ground_decal_t::submit(r_draw_context_t& view, const uint8_t colour[4])
{
    packet_list_set_value(mesh, colour);
    if (segment_pp_model_u* packet = model_packet.get())
        packet->place_for_view(fixed_position, view.view_origin);
    view.add(mesh.proto.get(), 0.0f);
}

}  // namespace zarel
