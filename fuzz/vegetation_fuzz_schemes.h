// Vegetation schemes the segment build fuzz target gives the roads of a
// fuzzed map (which holds no definitions): a plain scheme, one without
// models, extreme and broken offsets (huge, negative, not a number, infinite)
// and wrap sizes (tiny, huge, zero, negative, not a number), and one whose
// unit is killed once the roads link it. Each road side's three slots and
// the median take schemes chosen by the road's index, quad counts and flags,
// so the input decides which road plants what; each prefab's node slots and
// its model's "veg_a" part likewise, by its index, origin and node terrain
// words. The models have no model files: the plants go through placement
// and counting and write nothing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/world/vegetation_defs.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_system.h"

namespace zarel::fuzz {

class map_vegetation_t {
public:
    // Every road and prefab of the controller gets its schemes; then the
    // dead scheme dies.
    explicit map_vegetation_t(core_ctrl_u& controller)
    {
        constexpr float nan = std::numeric_limits<float>::quiet_NaN();
        constexpr float inf = std::numeric_limits<float>::infinity();
        if (!models_.set_count(2))
            return;
        for (uint32_t m = 0; m < 2; ++m)
            models_[m].move_assign(create_default_unit<vegetation_model_u>());
        models_.at(1)->use_collision = true;
        // {models, min offset, max offset (both squared), wrap size}
        const struct {
            uint32_t models;
            float min_offset, max_offset, wrap;
        } kinds[] = {
            {2, 0.0f, 900.0f, 20.0f},  {0, 0.0f, 900.0f, 20.0f},   {1, 1e30f, 3e38f, 10.0f},
            {2, -100.0f, nan, 10.0f},  {1, 0.0f, 4.0f, 0.01f},     {2, 0.0f, 900.0f, 1e9f},
            {1, 0.0f, 900.0f, 0.0f},   {1, 0.0f, 900.0f, -5.0f},   {2, 0.0f, 900.0f, nan},
            {1, inf, inf, inf},        {2, 0.0f, 900.0f, 20.0f},
        };
        const uint32_t count = sizeof kinds / sizeof kinds[0];
        if (!schemes_.set_count(count))
            return;
        for (uint32_t s = 0; s < count; ++s) {
            schemes_[s].move_assign(create_default_unit<vegetation_data_u>());
            vegetation_data_u* scheme = schemes_.at(s);
            if (!scheme || !scheme->models.set_count(kinds[s].models))
                continue;
            for (uint32_t m = 0; m < kinds[s].models; ++m)
                scheme->models[m].assign(models_.at(m));
            scheme->min_offset = kinds[s].min_offset;
            scheme->max_offset = kinds[s].max_offset;
            scheme->wrap_size = kinds[s].wrap;
            scheme->min_size_perc = 0.5f;
            scheme->max_size_perc = 1.5f;
            scheme->hi_poly_veg_distance = 225.0f;
        }
        const uint32_t choices = count + 1;  // the last choice is none
        for (uint32_t i = 0; i < controller.items.count(); ++i) {
            auto* road = dynamic_cast<core_road_item_u*>(controller.items.at(i));
            if (!road)
                continue;
            for (uint32_t e = 0; e < road_side_t::vegetation_count; ++e) {
                road->right.vegetation[e].assign(at((i * 7 + e * 3 + road->right.quad_count) % choices));
                road->left.vegetation[e].assign(at((i * 5 + e + road->left.quad_count + 1) % choices));
            }
            road->center_vegetation.assign(at((i + (road->item_flags >> 12)) % choices));
        }
        for (uint32_t i = 0; i < controller.items.count(); ++i) {
            auto* prefab = dynamic_cast<core_prefab_item_u*>(controller.items.at(i));
            if (!prefab)
                continue;
            for (uint32_t e = 0; e < core_prefab_item_u::node_slot_count; ++e) {
                const uint32_t word = prefab->terrain_flags[e];
                prefab->vegetation_a[e].assign(at((i * 3 + e + word) % choices));
                prefab->vegetation_b[e].assign(at((i + e * 5 + (word >> 8)) % choices));
            }
            core_prefab_item_u::vegetation_assignment_t part;
            if (!token_t::from_string("veg_a", part.name))
                continue;
            part.first.assign(at((i + prefab->origin) % choices));
            part.second.assign(at((i * 7 + 2) % choices));
            prefab->vegetation.push_back(std::move(part));
        }
        // The last scheme's links now lead to a dead unit.
        schemes_[count - 1].reset();
    }

private:
    vegetation_data_u* at(uint32_t index) const { return index < schemes_.count() ? schemes_.at(index) : nullptr; }

    owner_array_t<vegetation_model_u> models_;
    owner_array_t<vegetation_data_u> schemes_;
};

}  // namespace zarel::fuzz
