// The game's map controller base, over the engine's map controller; the
// game, menu and editor controllers derive from it. It gives the map files
// the game's identity and turns stored kind codes into item units.
//
// Stand-in: only the identity, the item factory and a fresh resource server
// per resource load are here; the game's own server, vehicles, packets,
// weather hooks and day and night materials come with the game layer.
#pragma once

#include <cstdint>

#include "gamesup/management/core_ctrl.h"

namespace zarel {

class cargo_data_u;
class location_u;
class prefab_alteration_data_u;

class base_ctrl_u : public core_ctrl_u {
    ZL_UNIT_CLASS_CUSTOM(base_ctrl_u, core_ctrl_u)

    base_ctrl_u() = default;
    // The location's data goes before the engine controller's part.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Loading-screen steps of a load without a location's own count.
    static constexpr uint32_t default_loading_count = 46;

    // Stored in every map this game writes; maps of other games are refused.
    static constexpr uint64_t game_id = 1581043;

    uint64_t get_game_id() const override { return game_id; }
    uint32_t get_game_map_version() const override { return 0; }
    bool accept_game_map_version(uint32_t version) const override { return version == 0; }
    // "Unsupported item type !" for the unused codes, unknown ones and the
    // kinds whose class is not there yet. Roads start with the first look
    // and terrain profile of the resource server.
    owner_ptr_ret_t<kdop_item_u> new_item(uint32_t kind) override;
    // Replaces the resource server with a new one, then loads through it.
    void load_resources(bool definitions) override;
    // The segment materials do not change between day and night yet.
    void switch_segment_materials(segment_t* segment) override;
    // The same answers in the game, menu and editor controllers.
    bool effect_test_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x10; }
    bool effect_test_model_no_surface(uint32_t effect_flags) const override { return effect_flags & 0x50010; }
    bool effect_test_pass(uint32_t effect_flags) const override { return effect_flags & 0x83000; }
    bool effect_test_secondary_projection(uint32_t effect_flags) const override
    {
        return (effect_flags & 0x700000) == 0x100000;
    }
    // The steps of the loading screen of a location by its unit name: the
    // count of "/def/loading_" + the name after its first "." + ".kul";
    // the default count for an empty (or null) name or a file that fails.
    static uint32_t read_loading_count(const char* location_name);
    // The vehicle definitions and storages of a location, each list emptied
    // first; an empty storage name reads no file. Without a location they
    // are the fixed files the sample world ships.
    void load_vehicle_definitions(const location_u* location);
    void load_location_storages(const location_u* location);
    using core_ctrl_u::load_vehicle_definitions;
    // The location's traffic speed (location_traffic_speed).
    float get_traffic_speed_max() const override;

    // The location's cargo catalogue, its special cargo and its prefab
    // alterations.
    owner_array_t<cargo_data_u> cargo;
    owner_array_t<cargo_data_u> special_cargo;
    owner_array_t<prefab_alteration_data_u> prefab_alterations;
};

// The unit class of each kind code, as the game's factory makes it; null
// where the game has none (yet).
const unit_descriptor_t* game_item_descriptor(uint32_t kind);

}  // namespace zarel
