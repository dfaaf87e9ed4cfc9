/*
 * Turns the engine bands into UI mark-up and lets a second window edit the same live data. An
 * update moves the speed line, watches the shortcut and redraws the curves when the truck's sound
 * set is no longer the one last drawn. Opening the data window hands it a link back to the curves
 * handler; a number typed there goes into the chosen band, the derived values are renewed and the
 * curves redrawn through that link. A band must be selected before typing has an effect. Neither
 * handler keeps a plain pointer to the set; it is looked up afresh when needed.
 */
#include "game/tools/engine_sound_hdl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/actors/game_actor.h"
#include "game/management/game_ctrl.h"
#include "game/screens/base_menu_hdl.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "input/input_triggers.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ui/input_line.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_writer.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(engine_sound_hdl_u, "engine_sound_hdl")
ZL_UNIT_ATTRIBUTES(engine_sound_data_hdl_u, "engine_sound_data_hdl")

float data_window_delay = 0.0f;

namespace {

// Bars then dots, per band in the order of the views.
constexpr const char* bar_colors[4] = {"8000FFFF", "80FF0000", "8000FF00", "800000FF"};
// Each entry differs from the bar colour at its index only in the first byte, FF instead of 80.
constexpr const char* dot_colors[4] = {"FF00FFFF", "FFFF0000", "FF00FF00", "FF0000FF"};
constexpr int32_t full_height = 252;

// Null for an index outside 0 to 3 as well as for a band the set lacks, so callers test one result
// for both.
sound_engine_data_u* band_of(sound_group_data_u& set, int32_t band)
{
    switch (band) {
    case 0:
        return set.idle.get();
    case 1:
        return set.low_freq.get();
    case 2:
        return set.mid_freq.get();
    case 3:
        return set.high_freq.get();
    default:
        return nullptr;
    }
}

// A value of 0 to 1 as the height of a 2-unit bar in a 252-unit view: a
// value beyond that range (a volume typed above 1) stays inside the view.
int32_t bar_height(float value)
{
    // NaN and infinity have no defined conversion to an integer, so they are drawn as the lowest
    // bar.
    if (!std::isfinite(value))
        return 2;
    // 0 gives 2, 0.5 gives 127 and 1 gives the full 252, so even a silent bar leaves a 2-unit
    // mark.
    return std::clamp(int32_t(std::floor(value * 250.0f + 2.0f)), 2, full_height);
}

bool trigger_held(const char* name)
{
    const input_trigger_t* trigger = input_find_trigger_by_name(name);
    return trigger && trigger->down;
}

float view_width(const ui::view_u& view)
{
    const ui::ui_rect_t rect = view.coords();
    return rect.right - rect.left;
}

// The case labels are the ids of the input lines, first_line to last_line in tens. A new line
// needs a case here, because select_band uses the result without a test.
float* band_field(sound_engine_data_u& band, uint32_t line)
{
    switch (line) {
    case 110:
        return &band.min_rpm;
    case 120:
        return &band.max_rpm;
    case 130:
        return &band.min_frequency;
    case 140:
        return &band.max_frequency;
    case 150:
        return &band.volume;
    default:
        return nullptr;
    }
}

// The leading decimal number of the text; false while it holds none (an
// empty line, a lone sign or point being typed) or no finite one.
bool leading_number(const char* text, float& out)
{
    if (!text)
        return false;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // strtof leaves end at text when it converted nothing and returns infinity for a number too
    // large. Trailing text is accepted: "1200rpm" reads as 1200.
    if (end == text || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

}  // namespace

sound_group_data_u* player_sound_group()
{
    game_ctrl_u* drive = running_drive();
    game_actor_u* actor = drive ? drive->actor.get() : nullptr;
    return actor ? actor->sound_set.get() : nullptr;
}

void engine_sound_hdl_u::attached()
{
    data_window.reset();
    data_window.move_assign(load_ui_script("data", "sound", 8, data_script));
}

void engine_sound_hdl_u::detached() { data_window.reset(); }

void engine_sound_hdl_u::shown() { draw_curves(); }

// With the link dropped, the next update that finds a sound set sees a difference and redraws.
void engine_sound_hdl_u::hidden() { drawn_sound_group.reset(); }

std::string engine_sound_hdl_u::curve_markup(const sound_engine_data_u& band, float width, const char* bar_color,
                                             const char* dot_color)
{
    // A bar is 2 units wide; the rpm walks in single precision as the bars
    // are laid, bounded by the bars the width holds so that a step too small
    // to move the sum cannot keep the walk going.
    if (!(width >= 2.0f) || !std::isfinite(width))
        return {};
    // A view 420 wide holds 210 bars, so each stands for 20 rpm; the one extra bar in most_bars
    // lets the walk reach 4200 itself.
    const float step = top_rpm / (width / 2.0f);
    const int64_t most_bars = int64_t(width / 2.0f) + 1;
    char piece[160];
    std::string text = std::string("<color value=") + bar_color + ">";
    int64_t bars = 0;
    int32_t x = 0;
    for (float rpm = 0.0f; rpm <= top_rpm && bars < most_bars; rpm += step, x += 2, ++bars) {
        // The height stays within 2 to 252, so the unsigned offset below cannot wrap. The offset
        // stands the bar on the view's bottom edge: a volume of 0.5 gives a height of 127 under an
        // offset of 125.
        const int32_t h = bar_height(band.band_volume(rpm));
        std::snprintf(piece, sizeof piece,
                      "<offset hshift=%d vshift=%u><img src=/material/ui/white.mat width=2 height=%d><ret>", x,
                      uint32_t(full_height - h), h);
        text += piece;
    }
    text += std::string("<color value=") + dot_color + ">";
    bars = 0;
    x = 0;
    // The same walk again, so a dot shares the hshift of its bar. The loop header advances x,
    // which keeps the columns aligned when a silent one is skipped.
    for (float rpm = 0.0f; rpm <= top_rpm && bars < most_bars; rpm += step, x += 2, ++bars) {
        if (!(band.band_volume(rpm) > 0.0f))
            continue;
        // Subtracting 0.5 spreads a pitch of 0.5 to 1.5 over the view: 1.0 gives 127, 1.5 the top.
        const int32_t h = bar_height(band.band_frequency(rpm) - 0.5f);
        std::snprintf(piece, sizeof piece,
                      "<offset hshift=%d vshift=%u><img src=/material/ui/white.mat width=2 height=2><ret>", x,
                      uint32_t(full_height - h));
        text += piece;
    }
    return text;
}

void engine_sound_hdl_u::draw_curves()
{
    ui::window_u* window = window_link.get();
    sound_group_data_u* set = player_sound_group();
    if (window && set) {
        for (int32_t i = 0; i < 4; ++i) {
            ui::view_u* view = window->find_view_by_id(band_views[i], false);
            if (!view)
                continue;
            const sound_engine_data_u* band = band_of(*set, i);
            const std::string text =
                band ? curve_markup(*band, view_width(*view), bar_colors[i], dot_colors[i]) : std::string();
            // A band the set lacks gets an empty text, which wipes the curve of the set drawn
            // before.
            view->set_text(text.c_str());
            view->refresh(0);
        }
    }
    // Recorded even when nothing could be drawn, null included, so that update does not call again
    // until the set changes.
    drawn_sound_group.assign(set);
}

void engine_sound_hdl_u::update()
{
    game_ctrl_u* drive = running_drive();
    game_actor_u* actor = drive ? drive->actor.get() : nullptr;
    ui::window_u* window = window_link.get();
    // Outside a drive there is no engine to follow.
    if (!actor || !window)
        return;
    if (ui::view_u* line = window->find_view_by_id(rpm_view, false)) {
        const float shift = actor->get_engine_speed() * view_width(*line) / top_rpm;
        char text[128];
        // The clamp comes before the cast because a float beyond the range of int32_t has no
        // defined conversion.
        std::snprintf(text, sizeof text, "<offset hshift=%d><img src=/material/ui/white.mat width=2 height=%u><ret>",
                      std::isfinite(shift) ? int32_t(std::clamp(shift, -1e6f, 1e6f)) : 0, uint32_t(full_height));
        line->set_text(text);
    }
    // The delay counts updates, not time: a developer's tool on a developer's
    // machine.
    if (data_window_delay > 0.0f) {
        // Set to 1 at an opening and cut by 0.01 here, the delay lasts about a hundred updates,
        // during which the shortcut is not looked at.
        data_window_delay -= 0.01f;
    } else if (trigger_held("lalt") && trigger_held("d") && data_window) {
        // The link is set before the window shows, so that a number entered there can redraw these
        // curves.
        if (auto* data = dynamic_cast<engine_sound_data_hdl_u*>(data_window->handler()))
            data->tuner.assign(this);
        ui::show_window(data_window.get());
        data_window_delay = 1.0f;
    }
    if (actor->sound_set.get() != drawn_sound_group.get())
        draw_curves();
}

void engine_sound_data_hdl_u::shown() { ui::select_pointer(2); }

void engine_sound_data_hdl_u::hidden()
{
    ui::window_manager_t* manager = ui::get_window_manager();
    // A negative index means that no pointer is active. The window is hidden before the selection
    // is cleared, since the active index is what finds it.
    if (manager && manager->active_pointer() >= 0) {
        if (ui::window_u* pointer = manager->pointer_window(uint32_t(manager->active_pointer())))
            ui::hide_window(pointer);
        manager->select_pointer(-1);
    }
    tuner.reset();
}

void engine_sound_data_hdl_u::select_band(int32_t band)
{
    // The choice is kept even when there is nothing to fill the lines from; store_number looks the
    // band up again by this index.
    selected_band = band;
    sound_group_data_u* set = player_sound_group();
    sound_engine_data_u* chosen = set ? band_of(*set, band) : nullptr;
    ui::window_u* window = window_link.get();
    if (!chosen || !window)
        return;
    for (uint32_t line = first_line; line <= last_line; line += 10) {
        ui::view_u* view = window->find_view_by_id(line, false);
        if (!view)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%g", double(*band_field(*chosen, line)));
        view->set_text(text);
    }
}

void engine_sound_data_hdl_u::store_number(uint32_t line)
{
    if (selected_band < 0)
        return;
    sound_group_data_u* set = player_sound_group();
    sound_engine_data_u* band = set ? band_of(*set, selected_band) : nullptr;
    ui::window_u* window = window_link.get();
    auto* input = window ? dynamic_cast<ui::inputline_u*>(window->find_view_by_id(line, false)) : nullptr;
    float* field = band ? band_field(*band, line) : nullptr;
    float value = 0.0f;
    // Half a number ("-", ".") is left alone until the player has typed the
    // rest; the band keeps what it had meanwhile.
    if (!input || !field || !leading_number(input->get_text().c_str(), value))
        return;
    *field = value;
    // Runs once the new number is in the band and before the widths, which are taken from the
    // limits it leaves. With min_rpm 800 and max_rpm 2000, band_width becomes 1200.
    set_up_engine_bands(*set);
    band->band_width = band->max_rpm - band->min_rpm;
    band->fade_in_width = band->fade_in_end - band->min_rpm;
    band->fade_out_width = band->max_rpm - band->fade_out_start;
    if (engine_sound_hdl_u* curves = tuner.get())
        curves->draw_curves();
}

bool engine_sound_data_hdl_u::export_bands()
{
    sound_group_data_u* set = player_sound_group();
    if (!set)
        return false;
    std::unique_ptr<file_t> file = fs_open_create(export_path);
    if (!file) {
        log_error("Unable to create the save file (%s) ...", export_path);
        return false;
    }
    unit_save_t save(file.get(), utm_owned_all_systems);
    // Bands the set lacks are left out, and the others are still exported.
    for (sound_engine_data_u* band : {set->idle.get(), set->low_freq.get(), set->mid_freq.get(), set->high_freq.get()})
        if (band)
            save.add(band);
    const bool written = save.write();
    save.clear();
    return written;
}

bool engine_sound_data_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    (void)parameter;
    if (!sender)
        return false;
    const uint32_t id = sender->id;
    if (code == ui::UI_MSG_CLICKED) {
        // Button 220 gives (220 - 200) / 10, band 2, while an id of 225 fails the remainder test.
        if (id >= first_band_button && id <= last_band_button && (id - first_band_button) % 10 == 0) {
            select_band(int32_t(id - first_band_button) / 10);
            return false;
        }
        if (id == close_button) {
            ui::hide_window(window_link.get());
            return false;
        }
        if (id == export_button) {
            export_bands();
            return false;
        }
    }
    // A click on an input line stores its number too, not just a change of its text.
    if ((code == ui::UI_MSG_CLICKED || code == ui::UI_MSG_TEXT_CHANGED) && id >= first_line && id <= last_line &&
        (id - first_line) % 10 == 0)
        store_number(id);
    return false;
}

}  // namespace zarel
