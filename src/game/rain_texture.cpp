#include "game/rain_texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/management/road_item.h"
#include "game/management/scene_packets.h"
#include "gamesup/segment/segment.h"
#include "render/draw_context.h"
#include "render/render_proto.h"
#include "render/texture_object.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_clone_destroy.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(rain_texture_u, "rain_texture")

rain_texture_u::rain_texture_u()
{
    set_up_packets();
    // The splashes take the sun's light like the ground under them, so the
    // light slot holds the scene's light rather than a projection: the
    // image's coordinates come from the material's generation sizes instead.
    if (const global_packets_t* globals = global_packets(); globals && packets.count() > packet_slot_light)
        packets[packet_slot_light].assign(globals->master_scene_light.get());
    primary_material = material_name;
    // Its stand-in would cover the roads in the missing-material checker.
    if (!fs_file_exists(material_name)) {
        log_error("[rain_texture] The decal material '%s' does not exist; no raindrops are drawn.", material_name);
        material_missing = true;
    } else {
        decal_material = load_material(material_name);
    }
    for (uint32_t n = 1; n <= max_textures; ++n) {
        char path[96];
        std::snprintf(path, sizeof path, "%s%u.tobj", texture_prefix, n);
        if (!fs_file_exists(path))
            continue;
        if (c_item_t* texture = texture_access_load(path)) {
            textures.emplace_back(texture);
            texture->release_reference();
        }
    }
}

void rain_texture_u::destroy_attributes()
{
    textures.clear();
    decal_material = {};
    destroy_unit_table(&descriptor, this);
    projected_texture_u::destroy_attributes();
}

unit_base_t* rain_texture_u::clone() const { return clone_unit_of_class(&descriptor, this); }

float rain_texture_u::scale_for_height(float height)
{
    const float s = 0.4f * height;
    return std::isnan(s) ? 1.0f : std::clamp(s, 1.0f, 2.5f);
}

void rain_texture_u::step(float dt, float height)
{
    if (std::isfinite(dt) && dt > 0.0f)
        frame_timer += dt;
    // One frame a call at most: a long frame does not skip splashes.
    if (frame_timer >= frame_seconds) {
        frame_timer -= frame_seconds;
        if (!textures.empty())
            current_frame = (current_frame + 1) % uint32_t(textures.size());
    }
    material_t* record = decal_material ? decal_material->resident_material() : nullptr;
    if (!record)
        return;
    if (current_frame < textures.size())
        record->textures[frame_slot].assign(textures[current_frame].get());
    const float s = scale_for_height(height);
    texture_scale = s;
    record->colours[material_colour_aux0 + generation_aux] = {s, s, 0.0f, 0.0f};
    changed = true;
}

void rain_texture_u::add_projected_piece(r_proto_t* piece, segment_t* segment, const kdop_bounds_t& box,
                                         bool secondary)
{
    kdop_item_u* item = segment ? segment->owner.get() : nullptr;
    r_proto_t* own = nullptr;
    if (item && item->get_type() == KIT_road && unit_class_is_kind_of(item, &road_item_u::descriptor))
        own = static_cast<const road_item_u*>(item)->raindrop_proto();
    if (!own) {
        projected_texture_u::add_projected_piece(piece, segment, box, secondary);
        return;
    }
    // The segment offers its pieces one after another; the road's own
    // prototype stands for all of them, once. Pieces of an item kept
    // earlier went when it was last forgotten, so one at the end of the
    // list is this call's.
    if (!pieces.empty() && pieces.back()->item.stored() == item)
        return;
    projected_texture_u::add_projected_piece(own, segment, item->bounds, false);
}

void rain_texture_u::draw(r_draw_context_t& view, const kdop_bounds_t& bounds)
{
    if (material_missing)
        return;
    for (const std::unique_ptr<proto_owner_t>& piece : pieces) {
        // A cached set-up still binds the frame it was made with.
        if (changed)
            proto_release_setups(piece->proto.get());
        if (kdop_bounds_t::overlap(piece->box, bounds) && piece_current(*piece))
            view.add(piece->proto.get(), 0.0f);
    }
    changed = false;
}

}  // namespace zarel
