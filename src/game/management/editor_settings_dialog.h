// The editor's settings window: the background colour, whether the free
// camera keeps to the ground, and the weather the map is shown under (its
// profile and time, the state of the slot, and a state of its own with the
// sun's scales that overrides the flow's). Every weather edit shows at once
// on the controller's live weather; only Save And Close stores the override
// in the editor's weather settings, and every Save And Close writes their
// file.
#pragma once

#include <cstdint>
#include <string>

#include "game/weather_defs.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class editor_u;
class editor_weather_settings_u;
class model_desc_u;
class weather_u;

class editor_settings_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 111;
    static constexpr const char* export_path = "/home/export/weather_state.kul";

    editor_settings_dialog_t() : editor_dialog_t(resource) {}
    ~editor_settings_dialog_t() override;

    int32_t resource_id() const override { return resource; }
    void fill() override;
    void apply() override;
    void on_close() override { on_ok(); }
    void on_cancel() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;
    void on_button(int control) override;
    void on_hscroll(int control, int position) override;

    void mark_changed();
    void clear_changed();
    // The live weather takes a copy of the edited state.
    void apply_edited_state();
    // The colour chooser started at a colour (red in the low byte); the
    // chosen colour with 0xFF in the top byte, or the start colour when the
    // map maker cancels.
    uint32_t pick_color(uint32_t initial, bool* confirmed = nullptr);
    // The live weather at the profile and the time (minutes, any number: the
    // day wraps), the controls and the stored settings following it.
    void apply_profile_and_time(uint32_t minutes, const std::string& name);
    void fill_profile_list();
    void fill_state_index_list();
    void fill_look_list(int control, model_desc_u* model, token_t current);

    // "HH:MM" or hours alone: the minutes they name; false for text that
    // starts with no number.
    static bool parse_time(const std::string& text, uint32_t& minutes);
    // A colour of three floats as the chooser takes it (red in the low
    // byte), each 0..1 rounded half to even, and back.
    static uint32_t pack_colour(const vec3_t& colour);
    static vec3_t unpack_colour(uint32_t packed);

    bool changed = false;
    owner_ptr_t<weather_state_u> edited_state;

private:
    editor_u* game_editor() const;
    editor_weather_settings_u* settings() const;
    weather_u* weather() const;
    // The scale field's leading number; false (out unchanged) when it starts
    // with none.
    bool read_scale(int control, float& out) const;
    void edit_colour(vec3_t& colour);
    void edit_colour(vec4_t& colour);
    void set_time_text(uint32_t minutes);
    void on_set();
    void on_preview();
    void on_clear_override();
    void on_export();
};

}  // namespace zarel
