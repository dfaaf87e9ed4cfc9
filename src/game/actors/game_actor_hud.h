// The in-game HUD of the player's truck and the owner of every window that
// can appear over a drive: the HUD and overlay scripts, the radio, the pause
// menu with its background, the debriefing and the mission-failed screens,
// and the activation windows of the map's items. It opens the full-screen
// screens over a blurred picture of the frame, keeps the six lines of the
// message panel, records the job's first failure and drives the instruments
// (game_actor_hud_instruments.cpp) and the refuelling display.
//
// A HUD whose scripts are missing still keeps its state: the view setters
// remember what they were asked, so the actor's rules are the same with or
// without windows.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "game/screens/gas_station_hud.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class game_actor_u;
class kdop_item_u;
class ui_gauge_u;

// Job failure reasons as the HUD keeps them; none is 9.
enum fail_reason_t : int32_t {
    FAIL_no_fuel = 0,
    FAIL_totalled = 1,
    FAIL_over_cliff = 2,
    FAIL_got_stuck = 3,
    FAIL_ice_break = 4,
    FAIL_cargo_lost = 5,
    FAIL_slave_trailer_lost = 6,
    FAIL_overturn = 7,
    FAIL_got_stuck_snow = 8,
    FAIL_none = 9,
};

// The picture value the failed screen shows for a reason; "" for none or a
// code outside the list.
const char* fail_reason_key(int32_t code);

// A hint line: the text, then on a line of its own (moved down when it is
// the only line shown) the keys of the impulse in the key colour.
std::string hud_key_hint(const char* key, uint32_t impulse);

class game_actor_hud_u : public gas_station_host_t {
public:
    // Pending screens.
    enum screen_t : int32_t {
        SCREEN_none = 0,
        SCREEN_pause = 1,
        SCREEN_radio = 2,
        SCREEN_help = 3,
        SCREEN_debriefing = 4,
        SCREEN_failed = 5,
    };
    // Message panel states.
    enum panel_state_t : int32_t { PANEL_closed = 0, PANEL_opening = 1, PANEL_closing = 2, PANEL_open = 3 };
    // Activation types: refuelling, the two windows, the parking place, and
    // one with nothing to show.
    static constexpr int32_t refuel_activation = 0;
    static constexpr int32_t service_activation = 1;
    static constexpr int32_t job_offer_activation = 2;
    static constexpr uint32_t parking_activation = 3;
    static constexpr int32_t quiet_activation = 10;

    static constexpr uint32_t activate_impulse = 106;
    static constexpr uint32_t attach_impulse = 155;
    static constexpr uint32_t message_lines = 6;
    static constexpr uint32_t deliver_line = 0;
    static constexpr uint32_t attach_line = 2;
    static constexpr uint32_t activation_line = 3;
    static constexpr uint32_t first_timed_line = 4;
    static constexpr uint32_t view_table_size = 22;
    static constexpr float kmh_to_mph = 0.6213712f;
    static constexpr float panel_seconds = 0.2f;
    // Without a picture within this time the screen opens over a plain
    // dimmed background: a failed export must not leave the keys dead.
    static constexpr float picture_wait_seconds = 2.0f;

    // Views of the HUD window.
    static constexpr uint32_t whole_hud_view = 10;
    static constexpr uint32_t mirrors_view = 400;
    static constexpr uint32_t refuel_covered_view = 402;
    static constexpr uint32_t map_frame_view = 600;
    static constexpr uint32_t map_view = 610;
    static constexpr uint32_t panel_view = 700;
    static constexpr uint32_t panel_frame_view = 705;
    static constexpr uint32_t panel_inside_view = 710;
    static constexpr uint32_t panel_text_view = 715;
    static constexpr uint32_t refuel_view = 2000;
    // Views of the pause background: the frame picture and its dim stand-in.
    static constexpr uint32_t background_picture_view = 10;
    static constexpr uint32_t background_dim_view = 20;

    static constexpr const char* message_sound = "/sound/ui/message.ogg";
    static constexpr int32_t drive_sound_group = 10;
    static constexpr const char* preview_folder = "/home";
    static constexpr const char* preview_picture = "/home/preview.tga";
    static constexpr const char* preview_texture = "/home/preview.tobj";
    static constexpr const char* preview_material = "/home/preview.mat";

    game_actor_hud_u();
    // Virtual since tests derive from the HUD to watch what it does.
    virtual ~game_actor_hud_u();

    // Links the actor, loads the seven windows, shows the HUD and sets
    // everything to its start state. A missing script is logged and its
    // window stays empty.
    void load_windows(game_actor_u* actor);
    void update(float dt);

    void show_message(int32_t slot, const char* text, float seconds);
    void show_attach_hint(bool on);
    void show_deliver_hint(bool on);
    void set_activation_hint(const char* text);
    // Type 0 refuels at the item; the parking place's type shows its hint and
    // waits for the item to end it; 1 and 2 wait for the activate key to open
    // their window. Any other type opens nothing.
    void start_activation(int32_t type, kdop_item_u* item);
    void end_activation();
    // The truck left the gas station: the pumping stops and the activation ends.
    void close_activation_window();
    // The delivery the hint offered is taken: the debriefing opens, or,
    // without its window, the job is booked at once (nothing in a preview).
    void complete_activation();
    void show_job_done();
    void set_fail_reason(int32_t code);
    void set_hud_visible(bool on);

    // Instruments (game_actor_hud_instruments.cpp).
    void set_views_140_150(bool lights_on, bool low_beam);
    void set_view_130(bool on) { set_view_visible(130, on); }
    void set_view_100(bool on) { set_view_visible(100, on); }
    void set_view_110(bool on) { set_view_visible(110, on); }
    void show_views_401_402();
    void refresh_gauges();
    void set_steering_gauge(float value);
    void set_map_mode(int32_t mode);
    void reset_map();
    void update_instruments(float dt);
    void update_map_position();

    // The frame picture is asked of the application; the screen opens when
    // it exists (open_pending_screen).
    void request_frame_picture();
    bool open_pending_screen();

    // Views of the HUD window by id; without the window (or the view) the
    // setters only remember, and a view never set counts as shown.
    ui::view_u* hud_view(uint32_t id) const;
    void set_view_visible(int32_t id, bool visible);
    bool is_view_visible(int32_t id) const;
    void set_view_text(int32_t id, const char* text);
    const std::string& view_value(int32_t id) const;
    const std::string& line(uint32_t index) const { return lines_[index % message_lines]; }
    const std::string& delivery_prompt() const { return lines_[deliver_line]; }
    bool attach_hint_shown() const { return !lines_[attach_line].empty(); }
    // A new attempt at the job: its failures count again.
    void reset_fail_reason() { fail_reason = FAIL_none; }
    // The text the panel shows (view 715's value).
    const std::string& panel_text() const { return panel_text_; }
    uint32_t message_sounds() const { return message_sounds_; }

    // What the refuelling display reads and drives.
    void show_view(int32_t id, bool shown) override { set_view_visible(id, shown); }
    void set_view_value(int32_t id, const char* text) override { set_view_text(id, text); }
    bool engine_running() const override;
    core_vehicle_u* fuel_truck() override;
    float tank_size() const override;

    // Fields.
    link_ptr_t<kdop_item_u> activation_item;
    int32_t pending_screen = SCREEN_none;
    owner_ptr_t<ui::window_u> hud_window;
    owner_ptr_t<ui::window_u> overlay_window;
    owner_ptr_t<ui::window_u> debriefing_window;
    owner_ptr_t<ui::window_u> pause_menu_window;
    owner_ptr_t<ui::window_u> pause_background_window;
    owner_ptr_t<ui::window_u> radio_window;
    owner_ptr_t<ui::window_u> activation_window;
    owner_ptr_t<ui::window_u> mission_failed_window;
    owner_ptr_t<gas_station_hud_u> gas_station;
    game_actor_u* actor = nullptr;
    float damage_shown = -1.0f;
    bool hud_visible = true;
    int32_t map_mode = 0;
    float tick_timer = 0.0f;
    int32_t activation_type = 0;
    bool activation_requested = false;
    int32_t gear_shown = -2;
    std::array<float, 2> message_timers{};
    float panel_time = 0.0f;
    int32_t panel_state = PANEL_open;
    ui::ui_rect_t panel_rect{};
    bool mirrors_shown = true;
    int32_t fail_reason = FAIL_none;
    std::array<link_ptr_t<ui::view_u>, view_table_size> view_table{};
    // The turn each odometer drum of the table was last given (no number
    // until then): a drum standing still is neither formatted nor set again.
    static constexpr uint32_t odometer_drum_count = 6;
    static constexpr float no_turn = std::numeric_limits<float>::quiet_NaN();
    std::array<float, odometer_drum_count> drum_turns_shown{no_turn, no_turn, no_turn, no_turn, no_turn, no_turn};

    // The editor's HUD leaves the drive's keys (ESC among them) alone.
    bool drive_keys = true;
    // Seconds the pending screen has waited for its picture.
    float picture_wait = 0.0f;
    // The last screen opened without a picture (the dim background).
    bool opened_without_picture = false;
    // Deliveries booked at once, for want of a debriefing window.
    uint32_t booked_deliveries = 0;
    uint32_t completed_activations = 0;
    // Times the map was told to collect anew (the trailer coupled or left).
    uint32_t map_resets = 0;

private:
    void handle_drive_keys();
    void rebuild_panel();
    void animate_panel(float dt);
    void set_panel_rect(const ui::ui_rect_t& rect);
    void open_activation_window();
    void collect_view_table();
    void gauge_now(uint32_t entry, float value);
    void gauge_value(uint32_t entry, float value);
    ui_gauge_u* gauge(uint32_t entry) const;
    void update_direction_gauge(uint32_t entry, float degrees);
    void play_message_sound();
    void load_window(owner_ptr_t<ui::window_u>& field, const char* path, const char* name, const char* window_class,
                     uint32_t show_flags);

    std::array<std::string, message_lines> lines_{};
    std::string panel_text_;
    std::map<int32_t, std::string> view_values_;
    std::map<int32_t, bool> views_;
    // The HUD window's views found by id, each searched for in its tree
    // once (the blinker lamps are set every frame): emptied when the views
    // are collected anew.
    mutable std::map<uint32_t, link_ptr_t<ui::view_u>> found_views_;
    uint32_t message_sounds_ = 0;
    bool parking_type_logged_ = false;
    bool job_done_pending_ = false;
};

}  // namespace zarel
