/*
 * Two copies of the display mode are kept, the applied one read from the settings and a pending
 * one that the mode controls edit, so a mode under test can be switched back. Showing the page
 * loads both, then fills the controls, and on_event routes what the player does to them. The apply
 * button posts the pending copy and opens the test dialog; finish_mode_test then either makes the
 * pending copy the applied one or reposts the applied one. The other quality settings bypass this
 * path and are written at once. Hiding the page saves the settings.
 */
#include "game/screens/display_hdl.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/actors/game_actor_hud.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/management/game_ctrl.h"
#include "game/screens/display_mode_text.h"
#include "game/screens/gfx_test_hdl.h"
#include "game/screens/menu_screen_parts.h"
#include "game/screens/option_lists.h"
#include "game/screens/widgets/ui_map.h"
#include "input/input_events.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "system/cvar.h"
#include "ui/button.h"
#include "ui/droplist.h"
#include "ui/list.h"
#include "ui/slider.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(display_hdl_u, "display_hdl")

namespace {

// The rows of the reflection list by level; level 2 is not offered.
constexpr const char* reflection_level_texts[] = {"@@ui_low@@", "@@ui_medium@@", "", "@@ui_high@@"};

// A missing setting and one holding an empty text both give null, so callers keep the value they
// already have instead of reading an empty text as a number.
cvar_t* display_cvar_with_value(const char* name)
{
    cvar_t* variable = find_cvar(name);
    return variable && *cvar_value_string(variable) ? variable : nullptr;
}

std::string display_float_text(float value)
{
    // "%g" drops trailing zeros: a gamma of 1 is written as "1", an anisotropy position of 8 as
    // "0.5".
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// This text is the key of a resolution row: "1920x1080" is stored as its second text, compared
// with the pending mode, and later becomes the front half of a new mode text.
std::string display_size_text(int32_t width, int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The road map of a running drive's HUD collects the map anew at its next
// update: the old one was laid out for the other screen size.
void invalidate_drive_road_map()
{
    // Each link in this chain may be null, for instance with no drive running, and the function
    // then does nothing.
    game_ctrl_u* drive = running_drive();
    game_actor_u* actor = drive ? drive->actor.get() : nullptr;
    game_actor_hud_u* hud = actor ? actor->hud.get() : nullptr;
    ui::window_u* window = hud ? hud->hud_window.get() : nullptr;
    if (auto* map = window ? dynamic_cast<ui_map_u*>(window->find_view_by_id(game_actor_hud_u::map_view, false))
                           : nullptr)
        map->invalidate();
}

void set_display_level(void (*setter)(core_game_proc_t&, int32_t), const char* name, int32_t value)
{
    // With a process the setter receives the level together with it; without one only the setting
    // is written.
    if (core_game_proc_t* process = core_game_process())
        setter(*process, value);
    else
        set_option_cvar_int(name, value);
}

}  // namespace

void display_hdl_u::attached()
{
    options_base_hdl_u::attached();
    // Of the dialogs' class, as the message box and the low frame-rate
    // dialog are: the window manager shows one window of a class at a time.
    load_sub_window(test_window, "/ui/options/gfxtest.kul", "gfx_test", "dialog",
                    ui::UI_SHOW_MODAL | ui::UI_SHOW_TOPMOST);
    // The dialog's handler gets a link to this page's window so that it can find the page again.
    // Nothing is linked when the dialog did not load or has another handler.
    if (ui::window_u* dialog = test_window.get())
        if (auto* test = dynamic_cast<gfx_test_hdl_u*>(dialog->handler()))
            test->display_window.assign(window_link.get());
}

void display_hdl_u::detached() { test_window.reset(); }

// The applied copy is read first, then copied to the pending one, and only then are the mode
// controls filled, because they read the pending copy. A choice left unapplied at the last showing
// is dropped here.
void display_hdl_u::shown()
{
    // Cut to the same length as the pending texts, so that apply_mode compares like with like.
    if (const cvar_t* mode = display_cvar_with_value("r_mode"))
        applied_mode = std::string(cvar_value_string(mode)).substr(0, mode_text_limit);
    if (const cvar_t* fullscreen = display_cvar_with_value("r_fullscreen"))
        applied_fullscreen = cvar_get_int(fullscreen) != 0;
    if (const cvar_t* msaa = display_cvar_with_value("r_msaa"))
        applied_msaa = cvar_get_int(msaa);
    pending_mode = applied_mode;
    pending_fullscreen = applied_fullscreen;
    pending_msaa = applied_msaa;
    fill_mode_lists();
    sync_fullscreen_button();
    fill_reflection_list();
    fill_vegetation_list();
    fill_texture_detail_list();
    fill_msaa_list();
    init_anisotropy_slider();
    init_gamma_slider();
    update_gamma_enabled();
    input_clear_key_queue();
}

void display_hdl_u::hidden()
{
    options_base_hdl_u::hidden();
    // The reset comes before save_option_settings so that the save already sees it.
    if (settings_changed) {
        // The new settings may run smoothly enough: the warning may come again.
        set_option_cvar("g_ignore_low_fps", "0");
        settings_changed = false;
    }
    save_option_settings();
}

bool display_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (!sender)
        return false;
    if (code == ui::UI_MSG_CLICKED) {
        // The position comes from the event if it carries one, otherwise from the slider itself; a
        // sender that is no slider gives 0.
        const auto position = [&] {
            if (parameter)
                return *static_cast<const int32_t*>(parameter);
            const auto* slider = dynamic_cast<const ui::slider_u*>(sender);
            return slider ? slider->get_value() : 0;
        };
        switch (sender->id) {
        case anisotropy_slider:
            set_anisotropy(position());
            return true;
        case fullscreen_toggle:
            play_click_sound();
            // A click without a parameter counts as unchecked. Only the pending copy changes; the
            // screen waits for the apply button.
            pending_fullscreen = parameter && *static_cast<const bool*>(parameter);
            settings_changed = true;
            return true;
        case gamma_slider:
            set_gamma(position());
            return true;
        case apply_button:
            play_click_sound();
            apply_mode(false);
            return true;
        case defaults_button:
            play_click_sound();
            restore_defaults();
            return true;
        default:
            return false;
        }
    }
    if (code != ui::UI_MSG_LIST_CHOSEN || !parameter)
        return false;
    const auto* row = static_cast<const ui::list_message_t*>(parameter);
    const uint32_t id = sender->id;
    // Tested before the click sound, so a list this page does not own makes no sound and is
    // reported as unhandled.
    if (id != resolution_list && id != refresh_list && id != reflection_list && id != texture_detail_list &&
        id != msaa_list && id != vegetation_list)
        return false;
    play_click_sound();
    // A new mode text replaces only the chosen part of the pending one. From "1920x1080x32x60",
    // the size row "1280x720" gives "1280x720x32x60", and the default refresh row, value 0, then
    // gives "1280x720x32x0".
    const mode_parts_t old = split_mode_text(pending_mode.c_str());
    char text[96];
    switch (id) {
    case resolution_list:
        std::snprintf(text, sizeof text, "%sx%dx%d", row->second_text ? row->second_text : "", old.bits,
                      old.refresh);
        pending_mode = std::string(text).substr(0, mode_text_limit);
        break;
    case refresh_list:
        std::snprintf(text, sizeof text, "%dx%dx%dx%d", old.width, old.height, old.bits, int32_t(row->value));
        pending_mode = std::string(text).substr(0, mode_text_limit);
        break;
    case reflection_list:
        set_display_level(set_reflection_option, "g_reflection", int32_t(row->value));
        settings_changed = true;
        break;
    case texture_detail_list:
        set_texture_detail(int32_t(row->value));
        settings_changed = true;
        break;
    case msaa_list:
        // Held back like the mode, since multisampling is part of the posted command; r_msaa is
        // written once the test is kept.
        pending_msaa = int32_t(row->value);
        settings_changed = true;
        break;
    case vegetation_list:
        set_display_level(set_detail_vegetation_option, "g_detail_veg", int32_t(row->value));
        settings_changed = true;
        break;
    }
    return true;
}

void display_hdl_u::fill_mode_lists()
{
    // Both lists are built from one collection of the context's modes. Without a render context
    // the sizes stay empty and the rates hold just the default row.
    const mode_parts_t pending = split_mode_text(pending_mode.c_str());
    r_context_t* context = current_render_context();
    const uint32_t count = context ? context->get_mode_count() : 0;
    std::vector<r_display_mode_t> modes;
    for (uint32_t i = 0; i < count; ++i) {
        r_display_mode_t mode;
        if (context->get_mode(i, mode))
            modes.push_back(mode);
    }
    if (ui::droplist_u* sizes = empty_drop_list(*this, resolution_list)) {
        ui::list_u* list = sizes->linked_list();
        for (const r_display_mode_t& mode : modes) {
            if (mode.width < 960 || mode.bits_per_pixel != 32)
                continue;
            const std::string size = display_size_text(int32_t(mode.width), int32_t(mode.height));
            ui::list_query_t query;
            query.text = size;
            query.mask = ui::LIST_FIELD_SECOND_TEXT;
            // One size can come with several refresh rates: 1920x1080 at 60 and at 144 share a
            // key, and the second is skipped.
            if (list->find_item(query) >= 0)
                continue;
            // The blanks are for display alone. split_mode_text would read "1920 " as 0, which is
            // why the row also carries the key without blanks.
            const std::string shown = std::to_string(mode.width) + " x " + std::to_string(mode.height);
            add_drop_row(*sizes, shown.c_str(), 0, size.c_str());
        }
        // Sorting moves rows, so the pending size is chosen afterwards.
        list->sort_items([](const ui::list_base_item_t& a, const ui::list_base_item_t& b) {
            return compare_resolution_rows(a.second_text, b.second_text);
        });
        const std::string wanted = display_size_text(pending.width, pending.height);
        choose_drop_row(*sizes, [&](const ui::list_base_item_t& row) { return row.second_text == wanted; });
    }
    if (ui::droplist_u* rates = empty_drop_list(*this, refresh_list)) {
        add_drop_row(*rates, "@@ui_default_refresh@@", 0);
        // Widened to 64 bits because the mode's sizes are unsigned and the pending ones signed: a
        // negative pending size matches nothing instead of wrapping to a large number.
        for (const r_display_mode_t& mode : modes)
            if (int64_t(mode.width) == pending.width && int64_t(mode.height) == pending.height &&
                mode.bits_per_pixel == 32)
                add_drop_row(*rates, (std::to_string(mode.refresh_rate) + " @@ui_hz@@").c_str(), mode.refresh_rate);
        // A negative rate is no row value; cast to unsigned, -1 would become 4294967295, so index
        // -1 is passed instead.
        if (pending.refresh >= 0)
            choose_drop_value(*rates, uint32_t(pending.refresh));
        else
            choose_drop_index(*rates, -1);
    }
}

void display_hdl_u::apply_mode(bool revert)
{
    if (!revert) {
        // All three parts must be equal to count as unchanged; then nothing is posted and the road
        // map is left alone.
        if (pending_mode == applied_mode && pending_fullscreen == applied_fullscreen && pending_msaa == applied_msaa)
            return;
        // The test dialog opens only after the command was posted, so a refused mode text never
        // asks the player to judge a switch.
        if (post_mode_command(pending_mode.c_str(), pending_fullscreen, pending_msaa))
            if (ui::window_u* dialog = test_window.get())
                ui::show_window(dialog, 0);
    } else {
        (void)post_mode_command(applied_mode.c_str(), applied_fullscreen, applied_msaa);
        // These controls are rebuilt from the pending copy, so finish_mode_test must restore that
        // copy before it calls here.
        fill_mode_lists();
        sync_fullscreen_button();
        fill_msaa_list();
    }
    invalidate_drive_road_map();
}

void display_hdl_u::finish_mode_test(bool keep)
{
    if (!keep) {
        pending_mode = applied_mode;
        pending_fullscreen = applied_fullscreen;
        pending_msaa = applied_msaa;
        apply_mode(true);
        update_gamma_enabled();
        return;
    }
    // Until this point the applied copy still holds the mode to switch back to; it may be
    // overwritten only once the tested mode is kept.
    applied_mode = pending_mode;
    applied_fullscreen = pending_fullscreen;
    applied_msaa = pending_msaa;
    if (find_cvar("r_mode"))
        set_option_cvar("r_mode", pending_mode.c_str());
    if (find_cvar("r_fullscreen"))
        set_option_cvar("r_fullscreen", pending_fullscreen ? "1" : "0");
    if (find_cvar("r_msaa"))
        set_option_cvar("r_msaa", std::to_string(pending_msaa).c_str());
    if (core_game_proc_t* process = core_game_process())
        if (core_ctrl_u* controller = process->active_controller.get())
            controller->update_camera_view(false);
    settings_changed = true;
    // Must follow the writing of r_fullscreen, which decides whether the gamma slider is enabled.
    update_gamma_enabled();
}

void display_hdl_u::fill_reflection_list()
{
    ui::droplist_u* drop = empty_drop_list(*this, reflection_list);
    if (!drop)
        return;
    // The row's value is the level, and skipping level 2 makes the two differ: level 3 sits at row
    // 2. The current level is therefore chosen by value, not by index.
    for (uint32_t level = 0; level < std::size(reflection_level_texts); ++level)
        if (*reflection_level_texts[level])
            add_drop_row(*drop, reflection_level_texts[level], level);
    const int32_t level = option_cvar_int("g_reflection");
    if (level >= 0)
        choose_drop_value(*drop, uint32_t(level));
    else
        choose_drop_index(*drop, -1);
}

void display_hdl_u::fill_vegetation_list()
{
    ui::droplist_u* drop = empty_drop_list(*this, vegetation_list);
    if (!drop)
        return;
    add_drop_row(*drop, "@@ui_low@@", 0);
    add_drop_row(*drop, "@@ui_medium@@", 1);
    add_drop_row(*drop, "@@ui_high@@", 2);
    // Rows and levels coincide here, so the level serves directly as the row index.
    choose_drop_index(*drop, option_cvar_int("g_detail_veg"));
}

void display_hdl_u::fill_texture_detail_list()
{
    ui::droplist_u* drop = empty_drop_list(*this, texture_detail_list);
    if (!drop)
        return;
    add_drop_row(*drop, "@@ui_low@@", 2);
    add_drop_row(*drop, "@@ui_medium@@", 1);
    add_drop_row(*drop, "@@ui_high@@", 0);
    // Level 0 is the highest detail but the last row, so the index is mirrored: level 0 gives row
    // 2. A stored 5 is clamped to 2 and gives row 0, low.
    choose_drop_index(*drop, 2 - std::clamp(option_cvar_int("r_texture_detail"), 0, 2));
}

void display_hdl_u::set_texture_detail(int32_t level)
{
    level = std::clamp(level, 0, 2);
    // The setting is written only when the level differs, so choosing the current row again leaves
    // it untouched.
    if (find_cvar("r_texture_detail") && option_cvar_int("r_texture_detail") != level)
        set_option_cvar("r_texture_detail", std::to_string(level).c_str());
}

void display_hdl_u::fill_msaa_list()
{
    ui::droplist_u* drop = empty_drop_list(*this, msaa_list);
    if (!drop)
        return;
    // The levels are walked from the back: {1, 2, 4} gives the rows 4x, 2x and off. If none can be
    // listed, off is the sole row.
    std::vector<uint32_t> levels;
    if (!list_multisample_levels(levels) || levels.empty())
        levels = {1};
    // The device counts one sample for a picture without multisampling;
    // the settings write 0 for it.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        const uint32_t samples = *level <= 1 ? 0 : *level;
        if (samples == 0)
            add_drop_row(*drop, "@@ui_off@@", 0);
        else
            add_drop_row(*drop, (std::to_string(samples) + "x").c_str(), samples);
    }
    ui::list_u* list = drop->linked_list();
    ui::list_query_t query;
    query.value = uint32_t(pending_msaa);
    query.mask = ui::LIST_FIELD_VALUE;
    // Looked up by value, so with rows 4x, 2x and off a pending 2 gives row 1. A level the device
    // does not list falls back to row 0.
    const int32_t row = pending_msaa >= 0 ? list->find_item(query) : -1;
    choose_drop_index(*drop, row >= 0 ? row : 0);
}

void display_hdl_u::init_anisotropy_slider()
{
    // The factor 16 mirrors the 0.0625 in set_anisotropy, which is 1/16: position 8 stands for a
    // stored 0.5.
    place_slider(*this, anisotropy_slider, 0, 16, slider_position("r_anisotropy_factor", 16.0f));
}

void display_hdl_u::set_anisotropy(int32_t position)
{
    position = std::clamp(position, 0, 16);
    set_option_cvar("r_anisotropy_factor", display_float_text(float(position) * 0.0625f).c_str());
}

void display_hdl_u::init_gamma_slider()
{
    place_slider(*this, gamma_slider, 20, 200, slider_position("r_gamma", 100.0f));
}

void display_hdl_u::set_gamma(int32_t position)
{
    // The lower bound of 1 keeps the gamma above zero; positions 1 to 200 become 0.01 to 2, with
    // 100 giving 1. The render context, when there is one, receives the value at once.
    position = std::clamp(position, 1, 200);
    const float gamma = float(position) * 0.01f;
    set_option_cvar("r_gamma", display_float_text(gamma).c_str());
    if (r_context_t* context = current_render_context())
        context->set_gamma(gamma);
}

void display_hdl_u::update_gamma_enabled()
{
    // The stored setting is read, not pending_fullscreen, so checking the toggle alone does not
    // change the slider.
    if (ui::view_u* slider = find_view(gamma_slider))
        slider->set_enabled(option_cvar_int("r_fullscreen") != 0);
}

void display_hdl_u::sync_fullscreen_button()
{
    auto* toggle = dynamic_cast<ui::button_u*>(find_view(fullscreen_toggle));
    if (!toggle)
        return;
    // The button follows the pending copy, so after a refused test it shows the restored state.
    toggle->checked = pending_fullscreen;
    if (toggle->checked)
        toggle->uncheck_radio_group(false);
}

void display_hdl_u::restore_defaults()
{
    // Resolution, full screen and vegetation are not reset, so their controls are not refilled.
    for (const char* name : {"r_texture_detail", "r_gamma", "r_msaa", "r_anisotropy_factor", "g_reflection"})
        set_option_default(name);
    // Read before fill_msaa_list, which chooses its row by the pending value. The applied value
    // stays, so a differing default takes effect through the apply button.
    if (const cvar_t* msaa = display_cvar_with_value("r_msaa"))
        pending_msaa = cvar_get_int(msaa);
    fill_reflection_list();
    fill_texture_detail_list();
    fill_msaa_list();
    init_anisotropy_slider();
    init_gamma_slider();
    // Going through set_gamma also hands the default to the render context; the setting's own
    // position stands in when the page has no such slider.
    const auto* slider = dynamic_cast<const ui::slider_u*>(find_view(gamma_slider));
    set_gamma(slider ? slider->get_value() : slider_position("r_gamma", 100.0f));
}

}  // namespace zarel
