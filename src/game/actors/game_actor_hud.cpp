/*
 * Keeps the HUD's state for a drive and decides when a window may cover it. Keys, finished jobs
 * and failures do not open a screen themselves: they ask for a picture of the frame and set
 * pending_screen, which update polls through open_pending_screen until the picture comes, fails or
 * takes too long. Until then the rest of update is held back. Activations go another way, from a
 * hint line over the activate key to a window loaded on demand. load_windows has to run before
 * there is any window to show; the setters work without it.
 */
#include "game/actors/game_actor_hud.h"

#include <cmath>
#include <iterator>

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/frame_picture_filter.h"
#include "game/screens/missions_hdl.h"
#include "game/screens/pause_menu_hdl.h"
#include "game/screens/text_helpers.h"
#include "game/world/job_data.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "input/input_triggers.h"
#include "sound/sound_system.h"
#include "system/cvar.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

constexpr uint32_t impulse_cancel = 107;
constexpr uint32_t impulse_show_mirrors = 145;
constexpr uint32_t impulse_show_hud = 146;
constexpr uint32_t impulse_help = 148;
constexpr uint32_t impulse_nav_map = 160;
constexpr uint32_t impulse_radio = 161;
constexpr int32_t pointer_main = 2;

// Consumed whether or not it does anything.
bool take_impulse(uint32_t number)
{
    input_impulse_t& impulse = input_impulse(number);
    // Clearing the flag makes one press count once: a second take of the same number finds nothing
    // until it is pressed again.
    if (!impulse.pressed)
        return false;
    impulse.pressed = false;
    return true;
}

// The counters are raised, not set, so a pause already held elsewhere stays counted. Without a
// game process only the pointer changes.
void raise_pause()
{
    if (game_proc_t* game = game_process())
        for (int32_t& counter : game->pause_counts)
            ++counter;
    ui::select_pointer(pointer_main);
}

// open_pending_screen takes the mere presence of the texture file as a sign that the picture has
// come, so files of a screen already left must not linger.
void delete_preview_files()
{
    fs_device_t* root = fs_root_device();
    if (!root)
        return;
    for (const char* path : {game_actor_hud_u::preview_material, game_actor_hud_u::preview_texture,
                             game_actor_hud_u::preview_picture})
        if (fs_file_exists(path))
            root->remove(path);
}

// The next draw reads the filtered picture: an idle cached texture goes, a
// held one loads again.
void drop_cached_picture()
{
    memory_manager_t* manager = current_memory_manager();
    c_item_t* item = manager ? manager->find_item(game_actor_hud_u::preview_texture) : nullptr;
    if (!item)
        return;
    if (item->reference_count() == 0)
        item->destroy();
    else
        item->reload();
}

// Without the debriefing's window the delivery is booked at once, with the
// truck's wear as the cargo's damage and the drive's game minutes as the
// time taken. A preview has no job to book.
bool book_delivery(const game_actor_u* actor)
{
    game_proc_t* game = game_process();
    if (!game || game->game_mode == GAME_MODE_preview || !game->job_manager || !game->job_manager->active_job)
        return false;
    // Another kind of controller, or none, still books the job, with no routes and zero minutes; a
    // null actor likewise counts as zero damage.
    auto* drive = dynamic_cast<game_ctrl_u*>(game->active_controller.get());
    const float damage = actor ? actor->get_total_wear() : 0.0f;
    const uint32_t minutes = drive && drive->game_state ? drive->game_state->game_duration : 0;
    game->job_manager->complete_active_job(game->job_world(drive ? &drive->job_routes() : nullptr), damage,
                                           minutes);
    return true;
}

// A screen of the game's menus opens through its handler; any other window
// is shown plainly.
void open_screen(ui::window_u* window)
{
    if (!window)
        return;
    if (auto* screen = dynamic_cast<base_menu_hdl_u*>(window->handler()))
        screen->open();
    else
        ui::show_window(window, 0);
}

}  // namespace

const char* fail_reason_key(int32_t code)
{
    // Indexed by fail_reason_t, so the order must follow the enum. Codes 3 and 8 share one key on
    // purpose of display, and code 9 (none) equals the number of keys, so it fails the range test
    // and gives "".
    static constexpr const char* keys[] = {"no_fuel",    "totalled",           "over_cliff", "got_stuck", "ice_break",
                                           "cargo_lost", "slave_trailer_lost", "overturn",   "got_stuck"};
    return code >= 0 && code < int32_t(std::size(keys)) ? keys[code] : "";
}

// The refuelling display reaches the views, the truck and the tank size only through its host, so
// it is tied to this HUD from the start.
game_actor_hud_u::game_actor_hud_u()
{
    owner_ptr_ret_t<gas_station_hud_u> made = create_default_unit<gas_station_hud_u>();
    gas_station.adopt(made);
    if (gas_station)
        gas_station->set_host(this);
}

game_actor_hud_u::~game_actor_hud_u()
{
    // The display is a member and outlives this body, so its pointer back to the HUD is cut before
    // anything else is taken down.
    if (gas_station)
        gas_station->set_host(nullptr);
    activation_item.reset();
    // The table links to views inside the HUD window, so the links are dropped before the windows
    // are.
    for (auto& entry : view_table)
        entry.reset();
    for (owner_ptr_t<ui::window_u>* window : {&hud_window, &overlay_window, &debriefing_window, &pause_menu_window,
                                              &pause_background_window, &radio_window, &activation_window,
                                              &mission_failed_window})
        window->reset();
    delete_preview_files();
}

void game_actor_hud_u::load_window(owner_ptr_t<ui::window_u>& field, const char* path, const char* name,
                                   const char* window_class, uint32_t show_flags)
{
    // Emptied before the file test, so a missing script leaves no window instead of the one loaded
    // earlier.
    field.reset();
    // A screen whose script the data does not have is left out with one
    // line; a script that is there but broken gets the loader's error.
    if (!fs_file_exists(path)) {
        log_info("[hud] There is no '%s'; its screen is left out.", path);
        return;
    }
    owner_ptr_ret_t<ui::window_u> loaded = load_ui_script(name, window_class, show_flags, path);
    field.adopt(loaded);
}

void game_actor_hud_u::load_windows(game_actor_u* owner)
{
    actor = owner;
    load_window(hud_window, "/ui/ghud.kul", "game", "hud", 0x14);
    load_window(radio_window, "/ui/radio.kul", "radio", "hud", 0);
    load_window(overlay_window, "/ui/ghud_overlay.kul", "overlay", "hud", 4);
    load_window(debriefing_window, "/ui/debriefing.kul", "debriefing", "debriefing", 4);
    load_window(pause_menu_window, "/ui/pause_menu.kul", "menu", "pause", 0);
    // A class of its own: the window manager hides a shown window's class
    // mates, and under the pause menu ("pause") the background must stay.
    load_window(pause_background_window, "/ui/pause_background.kul", "background", "pause_background", 0x10);
    load_window(mission_failed_window, "/ui/mission_failed.kul", "mfailed", "mfailed", 0);
    // Read before rebuild_panel runs, so this is the rectangle the script gave the view.
    if (ui::view_u* panel = hud_view(panel_frame_view))
        panel_rect = panel->coords();
    collect_view_table();
    gear_shown = -2;
    if (hud_window)
        ui::show_window(hud_window.get(), 0);
    set_map_mode(0);
    rebuild_panel();
    // Both timed lines start empty with no time left, which also clears what an earlier load had
    // been showing.
    show_message(0, "", 0.0f);
    show_message(1, "", 0.0f);
    if (gas_station && gas_station->host() == this) {
        set_view_visible(refuel_view, false);
        gas_station->stop();
    }
}

ui::view_u* game_actor_hud_u::hud_view(uint32_t id) const
{
    ui::window_u* window = hud_window.get();
    if (!window)
        return nullptr;
    // Indexing creates an empty entry for a new id. A view once found is served from the map,
    // while an id the window lacks leaves the entry empty and is searched for again at the next
    // call.
    link_ptr_t<ui::view_u>& found = found_views_[id];
    if (!found)
        found.assign(window->find_view_by_id(id, false));
    return found.get();
}

void game_actor_hud_u::set_view_visible(int32_t id, bool visible)
{
    // Remembered before the view is looked up, so the request is kept even when there is no view
    // to apply it to.
    views_[id] = visible;
    if (ui::view_u* view = hud_view(uint32_t(id)))
        view->set_visible(visible);
}

bool game_actor_hud_u::is_view_visible(int32_t id) const
{
    // The live view outranks the remembered flag, which goes stale if something else shows or
    // hides the view.
    if (const ui::view_u* view = hud_view(uint32_t(id)))
        return view->visible;
    const auto found = views_.find(id);
    return found == views_.end() || found->second;
}

void game_actor_hud_u::set_view_text(int32_t id, const char* text)
{
    // A null text is stored and shown as an empty one, since a std::string cannot be built from
    // null.
    view_values_[id] = text ? text : "";
    if (ui::view_u* view = hud_view(uint32_t(id)))
        view->set_text(text ? text : "");
}

const std::string& game_actor_hud_u::view_value(int32_t id) const
{
    // Static, so that a reference can be returned for an id that was never set. References to
    // stored values also stay valid as the map grows, though the next set_view_text for that id
    // changes what they read.
    static const std::string none;
    const auto found = view_values_.find(id);
    return found == view_values_.end() ? none : found->second;
}

bool game_actor_hud_u::engine_running() const { return actor && actor->engine_running; }

core_vehicle_u* game_actor_hud_u::fuel_truck()
{
    physics_vehicle_u* truck = actor ? actor->truck.get() : nullptr;
    return truck ? truck->owned_vehicle.get() : nullptr;
}

// Zero means the size is unknown, because the actor, its truck or the truck's definition is not
// there; callers must not divide by it unchecked.
float game_actor_hud_u::tank_size() const
{
    const physics_vehicle_u* truck = actor ? actor->truck.get() : nullptr;
    const core_vehicle_data_u* data = truck ? truck->vehicle_definition.get() : nullptr;
    return data ? float(data->tank_size) : 0.0f;
}

void game_actor_hud_u::update(float dt)
{
    // A NaN added to picture_wait or taken from a message timer would stay there for good, and a
    // negative step would turn the timers back. Such a frame counts as one of no length.
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    if (pending_screen != SCREEN_none) {
        // While the screen waits, keys, refuelling, messages and the panel all stand still, and
        // picture_wait grows only here. Once the request is settled, the same frame goes on with
        // the rest of the update.
        if (!open_pending_screen()) {
            picture_wait += dt;
            return;
        }
        pending_screen = SCREEN_none;
    }
    if (drive_keys)
        handle_drive_keys();
    if (gas_station)
        gas_station->update(dt);
    // The order of the tests matters. Under type 0 the key press is left unread; under any other
    // type it is taken even when the hint line is empty, so an early press cannot open a window
    // later.
    if (activation_type != refuel_activation && take_impulse(activate_impulse) && !lines_[activation_line].empty()) {
        activation_requested = true;
        set_activation_hint("");
    }
    update_instruments(dt);
    update_map_position();
    // With 0.1 s left and a step of 0.25 s the timer falls to -0.15, is set to 0 and its line is
    // emptied. The next frame skips the slot, so the line is cleared once.
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (message_timers[slot] <= 0.0f)
            continue;
        message_timers[slot] -= dt;
        if (message_timers[slot] <= 0.0f) {
            message_timers[slot] = 0.0f;
            show_message(int32_t(slot), "", 0.0f);
        }
    }
    animate_panel(dt);
    // Taking the hint away can set the panel closing, so the request is held until that has ended.
    // It is then dropped whether or not a window opened.
    if (activation_requested && panel_state != PANEL_closing) {
        open_activation_window();
        activation_requested = false;
    }
    // A window that has been hidden is freed here, and the next activation loads its script anew.
    if (activation_window && !activation_window->visible)
        activation_window.reset();
}

// At most one of the drive's HUD keys a frame, the first in this order.
void game_actor_hud_u::handle_drive_keys()
{
    if (take_impulse(impulse_show_mirrors)) {
        // Toggled from what is on screen, not from mirrors_shown, so a press changes the picture
        // even if the two have drifted apart. The new state also goes into the player's profile.
        mirrors_shown = !is_view_visible(int32_t(mirrors_view));
        set_view_visible(int32_t(mirrors_view), mirrors_shown);
        game_proc_t* game = game_process();
        if (cvar_t* variable = find_cvar("g_ui_mirrors"); variable && game)
            set_profile_cvar_int(*variable, *game, mirrors_shown ? 1 : 0);
    } else if (take_impulse(impulse_show_hud)) {
        set_hud_visible(!hud_visible);
        game_proc_t* game = game_process();
        if (cvar_t* variable = find_cvar("g_hud_visible"); variable && game)
            set_profile_cvar_int(*variable, *game, hud_visible ? 1 : 0);
    } else if (take_impulse(impulse_cancel)) {
        // Nothing opens yet: the request goes out now, and the next update starts to look for the
        // picture.
        request_frame_picture();
        pending_screen = SCREEN_pause;
    } else if (take_impulse(impulse_help)) {
        request_frame_picture();
        pending_screen = SCREEN_help;
    } else if (take_impulse(impulse_nav_map)) {
        // Goes round the modes 0, 1, 2 and back to 0.
        set_map_mode((map_mode + 1) % 3);
    } else if (take_impulse(impulse_radio)) {
        request_frame_picture();
        pending_screen = SCREEN_radio;
    }
}

void game_actor_hud_u::request_frame_picture()
{
    // Time left over from an earlier wait would cut this one short.
    picture_wait = 0.0f;
    if (game_proc_t* game = game_process()) {
        // The failure flag is cleared along with the new request, or an old failure would be read
        // as the answer to this one.
        game->preview_export_request = 1;
        game->preview_export_folder = preview_folder;
        game->preview_export_failed = false;
    }
}

// True means the request is settled, be it by opening a screen, by taking the background down or
// by finding no window; false means ask again next frame.
bool game_actor_hud_u::open_pending_screen()
{
    // With the background already up, the request closes it instead of opening a second screen
    // over it. The picture files go too, so the next screen waits for a fresh frame.
    if (pause_background_window && pause_background_window->visible) {
        ui::hide_window(pause_background_window.get());
        delete_preview_files();
        return true;
    }
    // A screen whose script is missing opens nothing: the drive must not
    // stand still with no window to leave it by.
    ui::window_u* target = pending_screen == SCREEN_pause || pending_screen == SCREEN_help ? pause_menu_window.get()
                           : pending_screen == SCREEN_radio                              ? radio_window.get()
                           : pending_screen == SCREEN_debriefing                         ? debriefing_window.get()
                           : pending_screen == SCREEN_failed ? mission_failed_window.get()
                                                             : nullptr;
    if (!target) {
        log_warning("[hud] Screen %d has no window; it is not opened.", pending_screen);
        return true;
    }
    const game_proc_t* game = game_process();
    // A failure counts only once the request is back at 0; while it is still raised the export has
    // not been answered.
    const bool export_failed = game && game->preview_export_failed && game->preview_export_request == 0;
    const bool have_picture = fs_file_exists(preview_texture);
    // At 1.9 s without a picture or a failure this still waits; at 2.0 s the screen opens without
    // one.
    if (!have_picture && !export_failed && picture_wait < picture_wait_seconds)
        return false;
    opened_without_picture = !have_picture;
    if (have_picture) {
        drop_cached_picture();
        filter_frame_picture_file(preview_picture);
        // Dropped a second time because the filter works on the file: a copy cached in the
        // meantime would still hold the picture from before.
        drop_cached_picture();
    } else {
        log_warning("[hud] No picture of the frame came; the screen opens over a dimmed background.");
    }
    if (ui::window_u* background = pause_background_window.get()) {
        // Only the picture depends on there being one; the dimming is shown in both cases.
        if (ui::view_u* picture = background->find_view_by_id(background_picture_view, false))
            picture->set_visible(have_picture);
        if (ui::view_u* dim = background->find_view_by_id(background_dim_view, false))
            dim->set_visible(true);
    }
    if (hud_window)
        ui::hide_window(hud_window.get());
    if (pause_background_window)
        ui::show_window(pause_background_window.get(), 0);
    switch (pending_screen) {
    case SCREEN_pause:
    case SCREEN_help: {
        auto* menu = pause_menu_window ? dynamic_cast<pause_menu_hdl_u*>(pause_menu_window->handler()) : nullptr;
        if (menu) {
            // Set for the plain pause too, so that a help request made earlier does not carry over
            // into it.
            menu->help_mode = pending_screen == SCREEN_help;
            if (pending_screen == SCREEN_help) {
                ui::window_u* info = ui::ui_find_window("assignment", "info", false);
                const job_data_u* job = game && game->job_manager ? game->job_manager->active_job.get() : nullptr;
                // The page empties its detail as it is shown: the job goes
                // in once the window is open, or the player sees none of it.
                if (info) {
                    open_screen(info);
                    missions_hdl_u::show_job_detail(info->handler(), job);
                }
            } else {
                menu->open();
            }
        } else if (pause_menu_window) {
            ui::show_window(pause_menu_window.get(), 0);
        }
        break;
    }
    case SCREEN_radio:
        if (radio_window)
            ui::show_window(radio_window.get(), 0);
        break;
    case SCREEN_debriefing:
        open_screen(debriefing_window.get());
        break;
    case SCREEN_failed:
        // The failed screen reads the reason from the HUD as it opens.
        if (hud_window)
            ui::hide_window(hud_window.get());
        open_screen(mission_failed_window.get());
        break;
    default:
        break;
    }
    // The early returns above do not come here, so waiting, closing the background or finding no
    // window leaves the pause counters as they were.
    raise_pause();
    return true;
}

void game_actor_hud_u::start_activation(int32_t type, kdop_item_u* item)
{
    // Kept for every type, also those without a case below, because update looks at it to decide
    // whether the activate key is taken.
    activation_type = type;
    activation_item.assign(item);
    switch (type) {
    case refuel_activation:
        if (gas_station)
            gas_station->start(1.0f);
        set_view_visible(int32_t(refuel_covered_view), false);
        break;
    case service_activation:
    case job_offer_activation:
        set_activation_hint(hud_key_hint("@@ui_activate@@", activate_impulse).c_str());
        break;
    case int32_t(parking_activation):
        // The parking place has no window: its hint shows while the truck
        // stands there, and the item ends the activation.
        if (!parking_type_logged_) {
            parking_type_logged_ = true;
            log_info("[hud] Activation type %d shows its hint and opens nothing.", type);
        }
        set_activation_hint(hud_key_hint("@@ui_parking@@", activate_impulse).c_str());
        break;
    default:
        break;
    }
}

void game_actor_hud_u::end_activation()
{
    // Type 0 doubles as the idle state: with it update leaves the activate key alone.
    activation_type = refuel_activation;
    set_activation_hint("");
    activation_item.reset();
}

void game_actor_hud_u::close_activation_window()
{
    set_view_visible(refuel_view, false);
    if (gas_station)
        gas_station->stop();
    end_activation();
}

void game_actor_hud_u::open_activation_window()
{
    const char* path = activation_type == service_activation     ? "/ui/service.kul"
                       : activation_type == job_offer_activation ? "/ui/job_offer.kul"
                                                                 : nullptr;
    // The parking hint lets the activate key raise a request as well; it ends here, since only
    // types 1 and 2 have a script.
    if (!path)
        return;
    load_window(activation_window, path, "activation", activation_type == service_activation ? "service" : "job", 0);
    // Tested before the HUD is hidden and the game paused, so a missing script leaves the drive
    // running as it was.
    if (!activation_window)
        return;
    if (hud_window)
        ui::hide_window(hud_window.get());
    ui::show_window(activation_window.get(), 0);
    raise_pause();
}

void game_actor_hud_u::complete_activation()
{
    // Counts each call, also those that find no delivery on offer; booked_deliveries counts only
    // jobs booked below.
    ++completed_activations;
    // The hint was the offer of this delivery: taken, it goes.
    if (lines_[deliver_line].empty())
        return;
    // The hint goes before the job is handled, so a second call stops at the test above and the
    // delivery is not booked twice.
    show_deliver_hint(false);
    if (debriefing_window && debriefing_window->is_live()) {
        show_job_done();
        return;
    }
    if (book_delivery(actor))
        ++booked_deliveries;
}

void game_actor_hud_u::show_job_done()
{
    // Repeats the caller's test because this can also be called directly, and a request without a
    // window would only hold the HUD up.
    if (!debriefing_window || !debriefing_window->is_live())
        return;
    request_frame_picture();
    pending_screen = SCREEN_debriefing;
}

void game_actor_hud_u::set_fail_reason(int32_t code)
{
    // The first failure wins: after code 1, a later 7 is ignored until reset_fail_reason. Codes
    // below 0 and from 9 up are refused, so the stored reason has a key to show.
    if (fail_reason != FAIL_none || code < 0 || code >= FAIL_none)
        return;
    fail_reason = code;
    request_frame_picture();
    // Replaces a screen that is still waiting, and the request above has started the wait over for
    // this one.
    pending_screen = SCREEN_failed;
}

void game_actor_hud_u::set_hud_visible(bool on)
{
    // The flag is what the key handler flips. Saving to the profile is done there and not here, so
    // other callers do not alter the player's setting.
    hud_visible = on;
    set_view_visible(int32_t(whole_hud_view), on);
}

void game_actor_hud_u::play_message_sound()
{
    // Counts the times the sound was asked for, whether or not it could be played.
    ++message_sounds_;
    play_sound(message_sound);
}

}  // namespace zarel
