// A map controller for game tests that need one to hold their items or
// physics world and nothing more: no game, no map version, no item factory,
// no surface effects.
#pragma once

#include "gamesup/management/core_ctrl.h"

namespace zarel::test {

class quiet_map_ctrl_u : public core_ctrl_u {
    ZL_UNIT_CLASS(quiet_map_ctrl_u, core_ctrl_u)

    uint64_t get_game_id() const override { return 0; }
    uint32_t get_game_map_version() const override { return 0; }
    bool accept_game_map_version(uint32_t) const override { return true; }
    owner_ptr_ret_t<kdop_item_u> new_item(uint32_t) override { return owner_ptr_ret_t<kdop_item_u>(); }
    void switch_segment_materials(segment_t*) override {}
    bool effect_test_no_surface(uint32_t) const override { return false; }
    bool effect_test_model_no_surface(uint32_t) const override { return false; }
    bool effect_test_pass(uint32_t) const override { return false; }
    bool effect_test_secondary_projection(uint32_t) const override { return false; }
};

}  // namespace zarel::test
