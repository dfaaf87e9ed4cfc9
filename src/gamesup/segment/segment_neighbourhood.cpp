/*
 * Works out how far an item's shadows, decals and lights can fall, widens the item's bounds by
 * that distance and has the controller collect copies of the segment items found there. The
 * constructors for the item kinds reduce their input to one reach in metres and hand it to the
 * common constructor. Copies and private segments point at each other: adding links both ways,
 * while dropping and destruction end a private segment's job before the copy it reads goes, and
 * free the segment last.
 */
#include "gamesup/segment/segment_neighbourhood.h"

#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/sign_defs.h"
#include "gamesup/world/vegetation_defs.h"

namespace zarel {

namespace {

// The descriptor's 32-bit words the reach reads; 0 past its end.
constexpr size_t descriptor_node_count_at = 4;
constexpr size_t descriptor_traffic_lights_at = 16;

uint32_t descriptor_word(std::span<const uint8_t> descriptor, size_t at)
{
    // Put together byte by byte, lowest first, so neither the data's alignment nor the machine's
    // byte order matters: 03 00 00 00 reads as 3.
    uint32_t word = 0;
    if (descriptor.size() >= at + sizeof word) {
        const uint8_t* bytes = descriptor.data() + at;
        word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }
    return word;
}

// A vector's length with its z counted twice over: how far a decal of that
// size reaches.
float decal_length(const vec3_t& v) { return std::sqrt(v.x * v.x + v.y * v.y + 4.0f * v.z * v.z); }

// The larger value wins; an equal one changes nothing.
void keep_larger(float& reach, float value)
{
    if (value > reach)
        reach = value;
}

float signs_reach(std::span<const sign_model_u* const> signs)
{
    float reach = 0.0f;
    for (const sign_model_u* model : signs)
        keep_larger(reach, sign_model_reach(model));
    return reach;
}

}  // namespace

float vegetation_scheme_reach(const vegetation_data_u* scheme)
{
    float reach = 0.0f;
    if (!scheme)
        return reach;
    // For shadow size (2, 3, 1) and a factor of 1.5 the reach is sqrt(9 + 9 + 4 x 2.25) =
    // sqrt(27), about 5.2 m. The factor does not scale the y part.
    const float m = scheme->max_size_perc;
    for (uint32_t i = 0; i < scheme->models.count(); ++i) {
        const vegetation_model_u* model = scheme->models.at(i);
        if (!model)
            continue;
        const vec3_t& s = model->shadow_size;
        keep_larger(reach, std::sqrt(s.y * s.y + (m * s.x) * (m * s.x) + 4.0f * (m * s.z) * (m * s.z)));
    }
    return reach;
}

float sign_model_reach(const sign_model_u* model)
{
    if (!model)
        return 0.0f;
    // An offset of 3 in x and 4 in z gives 5; a decal size of (1, 2, 1) adds 3, so the decal
    // reaches 8 m. The offset's y is left out.
    const vec3_t& offset = model->decal_off;
    float reach = std::sqrt(offset.x * offset.x + offset.z * offset.z) + decal_length(model->decal_size);
    keep_larger(reach, decal_length(model->shadow_size));
    return reach;
}

// Every scheme of a side with quads counts, the third too: a third scheme's
// shadows would otherwise stop at the neighbourhood's edge.
float road_reach(const road_surroundings_t& surroundings)
{
    float reach = signs_reach(surroundings.signs);
    for (const road_surroundings_t::side_t& side : surroundings.sides) {
        // Taken before the quad test: a side without terrain quads can still have a sign model.
        keep_larger(reach, sign_model_reach(side.side_model));
        if (side.quad_count == 0)
            continue;
        for (const vegetation_data_u* scheme : side.schemes)
            keep_larger(reach, vegetation_scheme_reach(scheme));
    }
    return reach;
}

// The descriptor's node count comes from a file: only the nodes the item
// has are read.
float prefab_reach(const prefab_surroundings_t& surroundings, uint32_t item_flags)
{
    float reach = signs_reach(surroundings.signs);
    const uint32_t described = descriptor_word(surroundings.descriptor, descriptor_node_count_at);
    const size_t nodes = std::min<size_t>(described, surroundings.nodes.size());
    for (size_t i = 0; i < nodes; ++i)
        for (const vegetation_data_u* scheme : surroundings.nodes[i].schemes)
            keep_larger(reach, vegetation_scheme_reach(scheme));
    // Both the item's flag and the descriptor's word must be set. A descriptor shorter than 20
    // bytes reads as 0 here and adds no glow.
    if ((item_flags & segment_neighbourhood_t::prefab_uses_traffic_lights) &&
        descriptor_word(surroundings.descriptor, descriptor_traffic_lights_at) != 0)
        keep_larger(reach, segment_neighbourhood_t::traffic_light_reach);
    return reach;
}

float model_reach(const model_def_u* definition)
{
    return definition ? vec3_t::length(definition->shadow_size) : 0.0f;
}

segment_neighbourhood_t::segment_neighbourhood_t(kdop_item_u& item, const road_surroundings_t& surroundings)
    : segment_neighbourhood_t(item, road_reach(surroundings))
{
}

segment_neighbourhood_t::segment_neighbourhood_t(kdop_item_u& item, const prefab_surroundings_t& surroundings)
    : segment_neighbourhood_t(item, prefab_reach(surroundings, item.item_flags))
{
}

segment_neighbourhood_t::segment_neighbourhood_t(kdop_item_u& item, const model_def_u* definition)
    : segment_neighbourhood_t(item, model_reach(definition))
{
}

segment_neighbourhood_t::segment_neighbourhood_t(kdop_item_u& item, float reach) : bounds(item.bounds), item(&item)
{
    // Widening comes before the controller's call, because the controller is handed this object
    // and the bounds decide which items count as neighbours.
    kdop_bounds_t::widen(bounds, reach);
    bounds_set = 1;
    if (core_ctrl_u* controller = item.controller())
        controller->collect_neighbour_copies(*this);
}

// A private segment's job reads its copy's definitions: it is cancelled or
// waited for before any copy goes.
segment_neighbourhood_t::~segment_neighbourhood_t()
{
    for (const std::unique_ptr<segment_t>& segment : private_segments)
        segment->job.reset();
    // The copies still point at the private segments, so they go while those exist.
    neighbours.clear();
    private_segments.clear();
    surfaces.destroy();
}

segment_t* segment_neighbourhood_t::add_private_segment(kdop_segment_item_u& copy)
{
    auto made = std::make_unique<segment_t>();
    segment_t* segment = made.get();
    segment->flags = SEGF_private;
    // The segment refers to the copy through owner, and the copy to the segment; drop_neighbour
    // has to undo both links.
    segment->owner.assign(&copy);
    copy.segment = segment;
    private_segments.push_back(std::move(made));
    return segment;
}

void segment_neighbourhood_t::drop_neighbour(uint32_t index)
{
    kdop_item_u* copy = neighbours.at(index);
    // Fetched first, because the copy is unlinked and released below and cannot be asked
    // afterwards.
    segment_t* segment = copy ? copy->get_segment() : nullptr;
    // Its job ends before the copy it reads goes.
    if (segment && (segment->flags & SEGF_private))
        segment->job.reset();
    if (copy && unit_class_is_kind_of(copy, &kdop_segment_item_u::descriptor))
        static_cast<kdop_segment_item_u*>(copy)->segment = nullptr;
    neighbours.remove(index);
    if (!segment)
        return;
    segment->owner.reset();
    // A segment not owned here only loses its link to the copy; for one that is, erasing the entry
    // destroys it.
    const auto owned = std::find_if(private_segments.begin(), private_segments.end(),
                                    [segment](const std::unique_ptr<segment_t>& held) { return held.get() == segment; });
    if (owned != private_segments.end())
        private_segments.erase(owned);
}

}  // namespace zarel
