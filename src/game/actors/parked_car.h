// A parked vehicle at a map model's locator: when the hookup is set up in a
// drive, a standing car or truck of the location's traffic may be put
// there, by a day and night chance, painted and lit as the traffic's are;
// either its body and low-detail models alone, or a physical body on its
// wheels with an optional trailer behind it.
#pragma once

#include <cstdint>
#include <memory>

#include "game/actors/game_traffic.h"
#include "gamesup/hookup/hookup_node.h"
#include "gamesup/hookup/model_hookups.h"

namespace zarel {

class core_ctrl_u;
class game_ctrl_u;

// The traffic's record of a vehicle that does not drive: it answers its
// direction and speed from its body, as the core's record does, and never
// rejoins a lane.
class parked_vehicle_t : public traffic_vehicle_t {
public:
    vec3_t get_direction() const override { return core_traffic_vehicle_t::get_direction(); }
    float get_speed() const override { return core_traffic_vehicle_t::get_speed(); }
    bool try_recover() override { return core_traffic_vehicle_t::try_recover(); }
};

class parked_car_u : public core_parked_car_u {
    ZL_UNIT_CLASS_CUSTOM(parked_car_u, core_parked_car_u)

    // Beyond this nothing is drawn; beyond the near distance the
    // low-detail model stands in for the body (squared metres).
    static constexpr float draw_distance_sq = 40000.0f;
    static constexpr float near_distance_sq = 1600.0f;
    // The locator stands on the ground: the vehicle is set down onto it.
    static constexpr float locator_lift = 0.2f;

    parked_car_u();
    ~parked_car_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The node under the owner's at the locator raised by locator_lift,
    // then update_hookup.
    void setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map) override;
    // Decides whether a vehicle stands here and builds it; only under a
    // drive's controller.
    void update_hookup(const hookup_map_t& map) override;
    // A physical vehicle is put to sleep once it rests; until then the
    // map's collision around it is asked for.
    void handler() override;
    void draw(r_draw_context_t& view) override;
    placement_node_t* get_placement_node() override { return &node; }

    // Day (flag set): the traffic's light; night: brighter and less
    // ambient, as the traffic's vehicles under street lights.
    void set_light_mode(bool day);

    // The chance a vehicle stands here: trucks by day, cars by night, less
    // with the lower vegetation details (0 and 1).
    static float placement_chance(bool truck, bool day, int32_t detail_vegetation);
    // Whether a vehicle stands at the hookup.
    bool has_vehicle() const;

    hookup_node_t node;
    std::unique_ptr<parked_vehicle_t> vehicle;
    // The drive's controller that built the vehicle; null while none stands.
    game_ctrl_u* controller = nullptr;

private:
    void release_vehicle();
    bool build_vehicle(game_ctrl_u& drive, const placement_t& at);
};

}  // namespace zarel
