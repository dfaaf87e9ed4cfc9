// The travel page of the jobs window: one button a location, in travel mode
// to move the career to another unlocked location, in unlock mode (while
// the accumulated experience allows one more location) to unlock one.
// Locations that can be chosen pulse; the current one carries a marker.
#pragma once

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class job_manager_u;
struct job_world_t;

struct travel_location_t {
    const char* unit_name;
    uint32_t button;
};

class travel_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(travel_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t title_view = 20;
    // A location's name and marker have its button's id plus these.
    static constexpr uint32_t name_offset = 1;
    static constexpr uint32_t marker_offset = 2;
    // Cycles of the pulse a second.
    static constexpr float pulse_rate = 1.5f;
    static constexpr travel_location_t travel_locations[] = {
        {"location.frost_lake", 100}, {"location.red_desert", 300}, {"location.cloud_pass", 200},
        {"location.river_delta", 400}, {"location.high_plains", 500},
    };

    void attached() override;
    void detached() override;
    void shown() override;
    void update() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    void on_confirmed(int32_t action) override;
    void on_declined(int32_t action) override;

    void refresh_locations();
    // Asks whether to travel to (or unlock) the location of the button.
    void ask_location(uint32_t button_id);
    // The pulse after dt seconds more: every enabled, unchecked location
    // button takes its text.
    void pulse_step(float dt);

    // The value "00" to "7f" of a phase in [0, 1]: a triangle wave.
    static uint32_t pulse_value(float phase);
    static const travel_location_t* find_travel_location(uint32_t button_id);

    link_ptr_t<ui::view_u> current_location_button;
    float pulse_phase = 0.0f;

private:
    // Whether a location waits to be unlocked (decided afresh each time).
    static bool unlock_mode(const job_manager_u& jobs, const job_world_t& world);
};

}  // namespace zarel
