// The materials that blend one ground surface into another (the joint of two
// road materials, a road or stamp material into a terrain material) and the
// mirror variants of water surfaces. They are made on demand by copying and
// combining the two surfaces' materials; the blend effect follows from the
// two surfaces' effects, which are told apart by their effect file names.
// The terrain transitions and the water materials are shared through three
// caches that live for the run and are emptied when the map is cleared.
#pragma once

#include <cstdint>

#include "render/material.h"
#include "zlcore/units/resource_tie.h"

namespace zarel {

class core_ctrl_u;

// The surfaces that can be blended, by the effect their material uses.
enum surface_effect_t : uint32_t {
    SURFACE_other = 0,
    SURFACE_plain,
    SURFACE_weighted,
    SURFACE_weighted_tg0,
    SURFACE_overlay,
    SURFACE_overlay_tg0,
};

// The file name of the effect the material uses; empty without one.
const char* material_effect_file(const material_u* material);
surface_effect_t surface_effect_of(const material_u* material);
// A reflecting water surface: the water effect with a positive water
// parameter (the x of auxiliary vector 0).
bool is_water_surface(const material_u* material);

// A new blend between two road surfaces through the transition texture (not
// cached: the caller owns it). Swapped tells that the weighted surface was
// the second. Null when no material can be made.
resource_tie_t<material_u> create_surface_transition(const resource_tie_t<material_u>& first,
                                                     const resource_tie_t<material_u>& second,
                                                     c_item_t* transition_texture, bool& swapped);
// The shared blend of a surface into a terrain material, one per (first,
// second, texgen); null when no material can be made.
resource_tie_t<material_u> get_terrain_transition(const resource_tie_t<material_u>& first,
                                                  const resource_tie_t<material_u>& second, bool texgen);
// The shared mirror material of a surface at one of the controller's water
// levels (its drawable index), slot 2 sampling the level's mirror texture.
resource_tie_t<material_u> get_water_material(const resource_tie_t<material_u>& source, core_ctrl_u& controller,
                                              uint32_t water_level);
// The surface a water mirror material was made from; null for any other.
material_u* get_water_source_material(const material_u* mirror);
// The same for the material items prototypes draw with.
c_item_t* get_water_source_item(c_item_t* mirror);
// Drops the first water material whose mirror texture has this name (the
// level's drawable is gone), and its reverse entry.
void forget_water_materials(const char* mirror_texture_name);
// The number after "/procedural/precise_water" up to the first ".", read
// as a C integer (base prefixes allowed); 0 for any other name.
int32_t water_texture_number(const char* texture_name);
// Empties the three caches; their materials are let go.
void clear_surface_material_caches();
// How many the caches hold: terrain transitions, water materials, reverse
// entries.
void surface_material_cache_counts(uint32_t& terrain, uint32_t& water, uint32_t& reverse);

}  // namespace zarel
