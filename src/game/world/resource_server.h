// The game's resource server: the world definitions of the engine's server,
// the career's location catalogue and mission points, and the building and
// light-map effects whose day and night forms the map's segments exchange.
// A controller creates it empty when it loads its resources and owns it;
// every look-up of a location by name goes through it.
#pragma once

#include <cstdint>

#include "game/world/job_data.h"
#include "game/world/location.h"
#include "gamesup/management/core_resource_server.h"
#include "render/effect.h"

namespace zarel {

class core_ctrl_u;

class resource_server_u : public core_resource_server_u {
    ZL_UNIT_CLASS_CUSTOM(resource_server_u, core_resource_server_u)

    static constexpr const char* location_path = "/def/location_storage.kul";
    static constexpr const char* mission_point_path = "/def/mission_point/mission_points.kul";

    // The effects kept alive, each with the tag by which the segment
    // renderers know it; day and night forms alternate.
    struct tagged_effect_t {
        const char* name;
        uint32_t tag;
    };
    static constexpr tagged_effect_t tagged_effects[] = {
        {"ryn.building.day.fx", 15},         {"ryn.building.night.fx", 16}, {"ryn.building.add.env.day.fx", 17},
        {"ryn.building.add.env.night.fx", 18}, {"ryn.lightmap.day.fx", 19}, {"ryn.lightmap.night.fx", 20},
    };
    static constexpr uint32_t tagged_effect_count = sizeof tagged_effects / sizeof tagged_effects[0];

    resource_server_u() = default;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The world definitions, the locations, the mission points, then the
    // tagged effects.
    void load_all() override;
    // The locations only.
    void reload_game_data() override;

    // The first live location whose unit name is exactly the name; null
    // when there is none.
    location_u* find_location(const char* name) const;
    // Its index in the location list; -1 when there is none.
    int32_t find_location_index(const char* name) const;
    // The location of an entry; null for an entry that died or an unresolved
    // reference the file left (the lists keep both, as they were read).
    // An index past the list is a broken contract.
    location_u* location_at(uint32_t index) const;
    mission_point_data_u* mission_point_at(uint32_t index) const;
    // The effect of a tag of tagged_effects; null for another tag or one the
    // effect manager could not make.
    effect_u* tagged_effect(uint32_t tag) const;

    // In file order.
    owner_array_t<location_u> locations;
    owner_array_t<mission_point_data_u> mission_points;
    // In the order of tagged_effects.
    link_ptr_t<effect_u> effects[tagged_effect_count];

private:
    void load_locations();
    void take_tagged_effects();
};

// The controller's server when it is the game's; null otherwise (the
// editor's tools may give a controller the engine's own).
resource_server_u* game_resource_server(const core_ctrl_u& controller);

}  // namespace zarel
