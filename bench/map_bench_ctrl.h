// The map controller the map benchmarks own: no game identity, no items of
// its own making, no day and night materials.
#pragma once

#include "gamesup/management/core_ctrl.h"

namespace zarel {

class bench_ctrl_u : public core_ctrl_u {
    ZL_UNIT_CLASS(bench_ctrl_u, core_ctrl_u)

    uint64_t get_game_id() const override { return 0; }
    uint32_t get_game_map_version() const override { return 0; }
    bool accept_game_map_version(uint32_t) const override { return true; }
    owner_ptr_ret_t<kdop_item_u> new_item(uint32_t) override { return owner_ptr_ret_t<kdop_item_u>(); }
    void switch_segment_materials(segment_t*) override {}
    // The game controllers' answers.
    bool effect_test_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x10; }
    bool effect_test_model_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x50010; }
    bool effect_test_pass(uint32_t effect_flags) const override { return effect_flags & 0x83000; }
    bool effect_test_secondary_projection(uint32_t effect_flags) const override
    {
        return (effect_flags & 0x700000) == 0x100000;
    }
};

}  // namespace zarel
