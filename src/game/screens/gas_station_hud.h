// The refuelling display of a drive: started when the truck stops at a fuel
// service, it pumps fuel in 0.3-second steps while the player holds the
// activate key with the engine off, and shows the litres pumped and a hint
// line in the HUD window (views 2000-2014), with its sounds.
#pragma once

#include <cstdint>
#include <string>

#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_vehicle_u;
class sound_u;

// What the display reads and drives of the HUD that owns it.
class gas_station_host_t {
public:
    virtual void show_view(int32_t id, bool shown) = 0;
    virtual void set_view_value(int32_t id, const char* text) = 0;
    virtual bool engine_running() const = 0;
    // The truck being filled and its tank in litres; null when there is none.
    virtual core_vehicle_u* fuel_truck() = 0;
    virtual float tank_size() const = 0;
    // A one-shot 2D sound in the drive's group.
    virtual void play_sound(const char* name);

protected:
    ~gas_station_host_t() = default;
};

class gas_station_hud_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(gas_station_hud_u, unit_t)
    gas_station_hud_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    static constexpr int32_t display_view = 2000;
    static constexpr int32_t hint_view = 2001;
    static constexpr int32_t engine_view = 2002;
    static constexpr int32_t tank_full_view = 2003;
    static constexpr int32_t first_digit_view = 2010;
    static constexpr uint32_t digit_views = 5;
    static constexpr uint32_t activate_impulse = 106;
    static constexpr uint32_t start_engine_impulse = 158;
    static constexpr int32_t sound_group = 10;
    static constexpr float step_seconds = 0.3f;
    static constexpr float full_fraction = 0.98f;
    static constexpr int32_t slow_steps = 10;
    static constexpr float slow_litres = 1.0f;
    static constexpr float fast_litres = 17.0f;
    static constexpr const char* flow_sound_name = "/sound/ui/gas_flow.ogg";
    static constexpr const char* nozzle_sound_name = "/sound/ui/gas_start.ogg";
    static constexpr const char* full_sound_name = "/sound/ui/gas_stop.ogg";
    static constexpr const char* message_sound_name = "/sound/ui/message.ogg";

    // The HUD links itself; a display without a host does nothing.
    void set_host(gas_station_host_t* host) { host_ = host; }
    gas_station_host_t* host() const { return host_; }

    void start(float factor);
    void stop();
    // Every frame of the drive, with the frame time.
    void update(float dt);

    // The litres the digits show for an amount counted at the price factor.
    static uint32_t shown_litres(float amount, float factor);

    bool active() const { return active_; }
    bool flowing() const;
    int32_t step_count() const { return step_count_; }
    float amount() const { return amount_; }
    float price_factor() const { return price_factor_; }
    sound_u* flow_sound() const;

private:
    void redraw(bool with_sound, const char* message);
    void fill_step();
    void finish_full();

    owner_ptr_t<sound_u> flow_sound_;
    gas_station_host_t* host_ = nullptr;
    bool active_ = false;
    float price_factor_ = 1.0f;
    int32_t step_count_ = 0;
    float amount_ = 0.0f;
    float step_timer_ = 0.0f;
    bool engine_shown_ = true;
    // The stop-engine message was shown for this press.
    bool engine_warned_ = false;
};

}  // namespace zarel
