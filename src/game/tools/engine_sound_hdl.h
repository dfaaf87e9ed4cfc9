// A developer's tool for the engine sound of the player's truck while it
// drives. The curves window (a UI script naming "engine_sound_hdl") draws,
// for each of the four engine bands, the volume as bars and the pitch as
// dots against 0-4200 rpm, with a line at the current engine speed. Left
// Alt + D opens the data window ("/system/ui/engine_sound_data.kul"), whose
// input lines edit one band's five numbers with immediate effect and whose
// export writes the four bands to "/home/sound_data_export.kul".
//
// Both read the truck through the running drive; outside a drive there is
// no truck and they do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui_handler.h"

namespace zarel {

class sound_engine_data_u;
class sound_group_data_u;

// Blocks a new opening of the data window while above 0: the shortcut's
// keys are held for several frames.
extern float data_window_delay;

class engine_sound_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(engine_sound_hdl_u, ui::handler_u)

public:
    // Text views of the bands idle, low_freq, mid_freq, high_freq, and of
    // the engine speed line.
    static constexpr uint32_t band_views[4] = {100, 110, 120, 130};
    static constexpr uint32_t rpm_view = 200;
    static constexpr float top_rpm = 4200.0f;
    static constexpr const char* data_script = "/system/ui/engine_sound_data.kul";

    void attached() override;
    void detached() override;
    void shown() override;
    void hidden() override;
    void update() override;

    // The four curves of the drive's sound set, each into its view.
    void draw_curves();
    // The mark-up of one band over a view of that width in UI units: the
    // volume bars in bar_color, then the pitch dots in dot_color. Empty for
    // a width that holds no bar.
    static std::string curve_markup(const sound_engine_data_u& band, float width, const char* bar_color,
                                    const char* dot_color);

    owner_ptr_t<ui::window_u> data_window;
    link_ptr_t<sound_group_data_u> drawn_sound_group;
};

class engine_sound_data_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(engine_sound_data_hdl_u, ui::handler_u)

public:
    // Input lines of min_rpm, max_rpm, min_frequency, max_frequency, volume.
    static constexpr uint32_t first_line = 110;
    static constexpr uint32_t last_line = 150;
    // Buttons choosing the bands 0-3, ten apart.
    static constexpr uint32_t first_band_button = 200;
    static constexpr uint32_t last_band_button = 230;
    static constexpr uint32_t close_button = 300;
    static constexpr uint32_t export_button = 310;
    static constexpr const char* export_path = "/home/sound_data_export.kul";

    void shown() override;
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // The four bands into the export file; false, logged, when it cannot be
    // made or there is no truck.
    bool export_bands();

    link_ptr_t<engine_sound_hdl_u> tuner;
    // 0 idle, 1 low_freq, 2 mid_freq, 3 high_freq; -1 none yet.
    int32_t selected_band = -1;

private:
    void select_band(int32_t band);
    void store_number(uint32_t line);
};

// The running drive's player sound set, null outside a drive or without a
// truck.
sound_group_data_u* player_sound_group();

}  // namespace zarel
