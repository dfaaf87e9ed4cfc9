/*
 * Carries the engine side of the game process from start to end: it mounts the data, picks a
 * language, opens the window and render device, brings up input, sound and console, and then works
 * once per tick. Each tick draws a frame first and then handles activation, queued commands, sound
 * and the low-framerate watch. A video mode change releases what hangs on the old device, selects
 * the new one and rebuilds effects, gamma and viewport, with the previous mode kept by the caller
 * as a way back. The viewport is computed from the window and the UI reference size and must be
 * stored before the UI is given it. Teardown is split between shutdown and the destructor, and the
 * steps they share tolerate being run twice.
 */
#include "game/game_process.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/game_library.h"
#include "game/game_variables.h"
#include "game/head_tracking.h"
#include "game/loading_screen.h"
#include "game/management/map_path.h"
#include "game/management/scene_packets.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/vehicle/game_material.h"
#include "input/input_bindings.h"
#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_process.h"
#include "input/input_triggers.h"
#include "media/radio.h"
#include "platform/message_box.h"
#include "platform/native_window.h"
#include "render/debug_lines.h"
#include "render/dynamic_texture.h"
#include "render/effect_manager.h"
#include "render/mirror_targets.h"
#include "render/render_context.h"
#include "render/substances.h"
#include "render/ui_screen.h"
#include "render/zml_layout.h"
#include "sound/sound_device.h"
#include "sound/sound_system.h"
#include "system/command_line.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/home_folder.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "system/screenshot.h"
#include "ufs/fs.h"
#include "ufs/uberfs_device.h"
#include "ui/console_window.h"
#include "ui/localizer.h"
#include "ui/ui_def.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

namespace {
// DirectInput numbering of the keys that end the game together.
constexpr uint32_t left_alt_key = 56;
constexpr uint32_t f4_key = 62;

// The pointer windows the game loads at its start, by slot.
constexpr const char* pointer_scripts[] = {
    "/system/ui/pointer/main.kul",
    "/material/editor/pointer/paste.kul",
    "/ui/pointer.kul",
    "/ui/pointer_busy.kul",
};
constexpr uint32_t pause_window_flags = 12;

// Set by the constructor and cleared by the destructor, so core_game_process() gives null outside
// the process's life and callers have to test it.
core_game_proc_t* the_game_process = nullptr;

bool trigger_down(uint32_t key) { return input_trigger(key).down; }

// Compares names exactly, case included, and skips empty table slots. With no driver registered
// the answer is false for every name.
bool render_driver_named(const char* name)
{
    for (uint32_t i = 0; i < device_table_count(); ++i)
        if (r_device_t* driver = device_table_at(i); driver && std::strcmp(driver->name, name) == 0)
            return true;
    return false;
}

// A missing variable reads as an empty string, so callers can look at the first character or parse
// the text without a null test.
const char* cvar_text(const char* name)
{
    const cvar_t* variable = find_cvar(name);
    return variable ? cvar_value_string(variable) : "";
}
}  // namespace

core_game_proc_t* core_game_process() { return the_game_process; }

// The bounds are inside out, left above right and bottom above top, so width and height come out
// negative. The area tests in store_viewport and give_ui_the_viewport therefore reject such a
// view.
r_view_t core_game_proc_t::empty_viewport()
{
    r_view_t view;
    view.left = FLT_MAX;
    view.right = -FLT_MAX;
    view.top = -FLT_MAX;
    view.bottom = FLT_MAX;
    view.scissor_rect = r_rect_t{INT_MAX, INT_MIN, INT_MIN, INT_MAX};
    return view;
}

core_game_proc_t::core_game_proc_t()
{
    the_game_process = this;
    set_name("game");
    // The queue is a member of this object, so the destructor has to unregister it before the
    // memory goes.
    register_command_queue(&command_queue_);
}

core_game_proc_t::~core_game_proc_t()
{
    // The controller goes first: its drive holds sounds, models and bodies.
    active_controller.reset();
    // After a normal shutdown() these steps have already run. release_console returns when there
    // is no console and end_sound keeps a flag, so the repeat does nothing; without a shutdown()
    // this is where they happen.
    release_console();
    directory_units.clear();
    end_sound();
    unregister_command_queue(&command_queue_);
    // The flag is set only after both the game data and the home folder are mounted. The variables
    // are written under "/home", so saving must come before the unmount.
    if (file_system_ready_) {
        input_bindings_shutdown();
        save_cvars_to_file("/home/config.cfg", 0);
        unmount_game_file_system();
    }
    release_material_database();
    release_video_mode();
    destroy_all_windows();
    main_window_ = nullptr;
    // Cleared only if it still names this object, so that a process constructed later keeps its
    // own registration.
    if (the_game_process == this)
        the_game_process = nullptr;
}

bool core_game_proc_t::apply_render_device_override()
{
    const int at = find_option(1, "-rdevice");
    // Exactly one word must follow the option. With "-rdevice" at index 3 the parameter end has to
    // be 5, which leaves word 4 as the device; with no word or with two, r_device stays as it was.
    if (at < 0 || command_line_parameter_end() != uint32_t(at) + 2)
        return false;
    const char* device = command_line_word(uint32_t(at) + 1);
    if (cvar_t* variable = find_cvar("r_device"))
        cvar_set_value(variable, device);
    log_info("Render device override: %s", device);
    return true;
}

display_mode_t core_game_proc_t::video_mode_from_variables(uint32_t desktop_width, uint32_t desktop_height)
{
    cvar_t* mode_text = find_cvar("r_mode");
    // An empty r_mode is filled in from the desktop: 1920 by 1080 is stored as "1920x1080x32x0".
    // When the desktop size is unknown, passed as zeros, the variable stays empty.
    if (mode_text && *cvar_value_string(mode_text) == '\0' && desktop_width != 0 && desktop_height != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%ux%ux32x0", desktop_width, desktop_height);
        cvar_set_value(mode_text, text);
    }
    cvar_t* device = find_cvar("r_device");
    // A name that no registered driver carries, for example from an old configuration, falls back
    // to the variable's default before the mode is parsed with it.
    if (device && !render_driver_named(cvar_value_string(device)))
        cvar_set_value(device, device->default_value);
    display_mode_t mode;
    // Only a leading '0' means windowed. An empty or missing r_fullscreen gives full screen.
    const bool full_screen = cvar_text("r_fullscreen")[0] != '0';
    parse_video_mode(cvar_text("r_device"), mode, cvar_text("r_mode"), full_screen, cvar_text("r_msaa"));
    // The variable keeps its text: the player's choice stands for a larger
    // desktop later.
    if (desktop_width != 0 && desktop_height != 0 && (mode.width > desktop_width || mode.height > desktop_height)) {
        // Both sides are replaced even when only one is too large: 1280 by 1200 on a 1920 by 1080
        // desktop becomes 1920 by 1080, not 1280 by 1080.
        mode.width = desktop_width;
        mode.height = desktop_height;
    }
    return mode;
}

// Builds a fresh record and does not fill in window_kind, so set_video_mode and change_video_mode
// set that field themselves afterwards. A device name longer than the field is cut to fit.
video_settings_t core_game_proc_t::video_settings_of(const display_mode_t& mode)
{
    video_settings_t settings;
    std::snprintf(settings.device_name, sizeof(settings.device_name), "%s", mode.device_name);
    settings.fullscreen = mode.full_screen;
    settings.width = mode.width;
    settings.height = mode.height;
    settings.bits_per_pixel = mode.bits_per_pixel;
    settings.refresh_rate = mode.refresh_rate;
    settings.multisample = int32_t(mode.multisample);
    return settings;
}

// The front end chooses the device and opens the render window. With no
// driver registered there is nothing to choose: the game still gives the
// player a render window of the same size to see and close.
bool core_game_proc_t::set_video_mode(const video_settings_t& settings, bool window_kind)
{
    video_ = settings;
    video_.window_kind = window_kind ? 1 : 0;
    // Selection is tried only when a driver is registered. The result is kept apart from shown,
    // because a fallback window can be shown without any device, and render targets are made only
    // for a selected one.
    const bool selected = device_table_count() != 0 && select_render_device(video_);
    bool shown = selected;
    if (!shown && !render_window() && application_window()) {
        oswindow_type_t kind = window_kind ? OSWINDOW_RENDER : OSWINDOW_RENDER_ALT;
        shown = create_window_of_kind(nullptr, kind, video_.width, video_.height, video_.fullscreen != 0) != nullptr;
    }
    const bool made = create_main_window();
    hide_main_window();
    if (!made || !shown)
        return false;
    if (selected && (!render_targets_allowed() || !create_render_targets()))
        return false;
    // When this switches letterboxing on, it also computes and stores the viewport and hands it to
    // the UI. If it was on already, nothing is recomputed here; init() does so once the UI exists.
    set_letterbox(true);
    apply_reflection_setup();
    // Effects take the technique of the chosen device's path.
    effect_manager_rebuild();
    apply_gamma();
    return true;
}

// A process that never selected a device leaves the render core as it
// found it.
void core_game_proc_t::release_video_mode()
{
    // The targets are destroyed before the device they were made on, and this runs even when no
    // device was ever selected.
    release_render_targets();
    if (!video_.selected)
        return;
    effect_manager_release();
    release_render_device(video_);
}

// The base class brings the device back first; only then can after_mode_set rebuild effects, gamma
// and viewport on it. If the base fails, none of that is attempted.
bool core_game_proc_t::restore_device()
{
    if (!common_proc_t::restore_video_mode())
        return false;
    after_mode_set();
    return true;
}

// The map's segment cache takes its buffers anew before the device goes.
void core_game_proc_t::rebuild_map_buffers()
{
    if (core_ctrl_u* controller = core_ctrl_u::current(); controller && controller->segment_cache)
        controller->segment_cache->rebuild_buffers();
}

// Lets go of device resources without the full release_render_device that a mode change uses, and
// leaves input running. Map buffers and effects are dealt with first, while the device is still
// there.
void core_game_proc_t::release_device()
{
    rebuild_map_buffers();
    effect_manager_release();
    release_device_resources(video_);
}

bool core_game_proc_t::change_video_mode(const display_mode_t& mode)
{
    if (headless_)
        return false;
    // Overwritten before the device is selected, so it holds the new mode even on failure. A
    // caller that wants a way back must copy the old mode first, as the mode commands do.
    display_mode_ = mode;
    // video_settings_of returns a record without the window kind, so the current one is carried
    // across the assignment.
    const uint8_t window_kind = video_.window_kind;
    video_ = video_settings_of(mode);
    video_.window_kind = window_kind;
    if (!select_render_device(video_))
        return false;
    hide_main_window();
    // The targets of the old device went with it; the new device may be
    // another driver's.
    if (render_targets_allowed())
        create_render_targets();
    // Pairs with input_suspend in release_before_mode_change. A failed selection returns before
    // this point, and input then resumes through the change back to the kept mode.
    input_resume();
    after_mode_set();
    return true;
}

void core_game_proc_t::release_before_mode_change()
{
    rebuild_map_buffers();
    input_suspend();
    effect_manager_release();
    release_render_device(video_);
}

// Everything that depends on the device or the window size is renewed here. The viewport must be
// stored before give_ui_the_viewport, which reads the stored one.
void core_game_proc_t::after_mode_set()
{
    apply_reflection_setup();
    store_viewport(compute_viewport());
    effect_manager_rebuild();
    apply_gamma();
    give_ui_the_viewport();
}

void core_game_proc_t::apply_gamma()
{
    r_context_t* context = current_render_context();
    const cvar_t* gamma = find_cvar("r_gamma");
    if (context && gamma)
        context->set_gamma(cvar_get_float(gamma));
}

bool core_game_proc_t::create_render_targets()
{
    // Raised on each creation, so a number remembered from an earlier set of targets no longer
    // matches.
    ++render_target_generation;
    for (uint32_t i = 0; i < environment_target_count; ++i)
        environment_targets[i].target.create(*environment_target_spec(i));
    create_mirror_targets();
    return true;
}

void core_game_proc_t::release_render_targets()
{
    destroy_mirror_targets();
    // Destroys in the reverse of the order of creation. The test comes before the decrement, so
    // the unsigned index stops after slot 0 instead of wrapping round.
    for (uint32_t i = environment_target_count; i-- > 0;)
        environment_targets[i].target.destroy();
}

// Returns whether video works, not whether a window exists. A missing display or application
// window is only logged, and the remaining steps still run so that init() can report the failure
// in one place.
bool core_game_proc_t::start_display()
{
    const char* title = game_name.empty() ? game_title : game_name.c_str();
    if (!platform_display_available())
        log_info("[win] No display found, running without a window.");
    else if (!create_application_window(nullptr, title))
        log_warning("[win] The display could not open the application window.");

    // Read before set_video_mode, because switching the letterbox on there computes the viewport
    // from this reference size.
    ui_reference_size = read_ui_reference_size("/def/ui.kul");
    ui::ui_set_reference_size(ui_reference_size.width, ui_reference_size.height);

    // Has to come before video_mode_from_variables, which reads the r_device value that this may
    // change.
    apply_render_device_override();
    uint32_t desktop_width = 0, desktop_height = 0, bits = 0, rate = 0;
    // Zeros mark the desktop as unknown: video_mode_from_variables then neither fills in an empty
    // r_mode nor limits the mode's size.
    if (!platform_desktop_mode(desktop_width, desktop_height, bits, rate))
        desktop_width = desktop_height = 0;
    const display_mode_t mode = video_mode_from_variables(desktop_width, desktop_height);
    display_mode_ = mode;
    const bool video = set_video_mode(video_settings_of(mode), true);
    if (video)
        headless_ = false;

    if (render_window()) {
        show_os_window(nullptr);
        activate_render_window();
    }
    pump_messages();
    return video;
}

bool core_game_proc_t::init()
{
    // Mounts the data and chooses the language before anything else, since the window title, UI
    // scripts, materials and error texts all depend on them.
    setup();
    const bool video = start_display();
    // Their effects are read from the mounted data for the chosen device.
    if (video)
        start_game_drawing_modules();

    input_process_t* input = spawn_input_process();
    ui::window_manager_t* ui_manager = ui::ui_init();
    // "/autoexec.cfg" may have asked every process to quit already: the input
    // process and the window manager, made after that request, go with the
    // others.
    if (state != PROCESS_RUNNING) {
        input->signal(false);
        if (ui_manager)
            ui_manager->signal(false);
    }
    input_bindings_init();
    load_material_database();

    // Input, the window manager and the materials already exist at this point. The box also
    // signals every process to quit, so a false return leaves the program on its way out.
    if (!video) {
        show_no_graphics_box();
        return false;
    }

    store_viewport(compute_viewport());
    give_ui_the_viewport();

    input_select_device();
    input_check_joystick_id();
    sound_select_named_device();
    sound_set_listener_distance_factor(1.0f);
    console = std::make_unique<ui::console_record_t>();
    console->version = game_version;
    console->revision = game_revision;
    console->command_queue_id = command_queue_game;
    // The UI gets a plain pointer to the record owned here; release_console takes it back before
    // the record is destroyed.
    ui::set_console_record(console.get());
    ui::ui_open_console(*console);

    // The position in pointer_scripts is the slot number, so reordering the table changes which
    // pointer a slot number selects.
    for (uint32_t slot = 0; slot < std::size(pointer_scripts); ++slot)
        ui::p_insert(pointer_scripts[slot], int32_t(slot));

    pause_window.move_assign(load_ui_script("overlay", "pause", pause_window_flags, "/ui/pause.kul"));

    input_restore_bindings(input_binding_set(INPUT_BINDINGS_GAME), game_bindings_document);
    input_set_active(true);
    start_head_tracking_if_wanted();
    return true;
}

// The windows and the controller first, the settings saved while the file
// system still stands; the devices, windows and mounts go with the process.
void core_game_proc_t::shutdown()
{
    // system() calls this on every pass while a quit is requested, so the flag turns later calls
    // into nothing.
    if (shut_down_)
        return;
    shut_down_ = true;
    active_controller.reset();
    pause_window.reset();
    loading_window.reset();
    language_window.reset();
    for (uint32_t slot = 0; slot < ui::pointer_slot_count; ++slot)
        ui::remove_pointer(slot);
    release_console();
    directory_units.clear();
    end_sound();
}

void core_game_proc_t::release_console()
{
    if (!console)
        return;
    console->window.reset();
    // The UI's pointer is cleared before the record is freed, so it cannot be left pointing at
    // dead memory. A record that someone else has set stays in place.
    if (ui::console_record() == console.get())
        ui::set_console_record(nullptr);
    console.reset();
}

namespace {
// Without a render window both sizes are zero, which the callers take as having no area.
void render_window_size(double& width, double& height)
{
    const oswindow_t* window = render_window();
    width = window ? double(window->client_width) : 0.0;
    height = window ? double(window->client_height) : 0.0;
}
}  // namespace

r_view_t core_game_proc_t::compute_viewport() const
{
    r_view_t view;
    view.scissor_rect = r_rect_t{INT_MAX, INT_MIN, INT_MIN, INT_MAX};
    double width = 0.0, height = 0.0;
    render_window_size(width, height);
    view.right = float(width);
    view.top = float(height);
    const double reference_width = ui_reference_size.width;
    const double reference_height = ui_reference_size.height;
    // Without area there is no aspect to compare.
    if (!letterbox || width <= 0.0 || height <= 0.0 || reference_width <= 0.0 || reference_height <= 0.0)
        return view;
    // Bars are added only above and below, for a window narrower than the reference by more than
    // 0.05 in aspect. Against 16:9, about 1.78, the limit is about 1.73; a window at or above
    // that, however wide, is used whole.
    if (reference_width / reference_height - 0.05 > width / height) {
        // The width over the reference aspect, taken as width x H / W so that
        // whole sizes give whole bars.
        const double bar = (height - width * reference_height / reference_width) * 0.5;
        // With a 1920 by 1080 reference and a 1280 by 1024 window, the picture needs 1280 x 1080 /
        // 1920 = 720 lines. The bar is (1024 - 720) / 2 = 152, so top is 872 and bottom is 152.
        view.top = float(height - bar);
        view.bottom = float(bar);
    }
    return view;
}

void core_game_proc_t::store_viewport(const r_view_t& view)
{
    viewport = view;
    const float width = view.right - view.left;
    const float height = view.top - view.bottom;
    // A view without area, such as one from a missing window, keeps the last good aspect and
    // avoids a division by zero.
    if (width > 0.0f && height > 0.0f)
        viewport_aspect = width / height;
}

void core_game_proc_t::set_letterbox(bool on)
{
    // Nothing is recomputed when the flag does not change, even if the window has been resized;
    // after_mode_set covers a new size.
    if (letterbox == on)
        return;
    letterbox = on;
    store_viewport(compute_viewport());
    double width = 0.0, height = 0.0;
    render_window_size(width, height);
    log_info("Game viewport set to: (window aspect ratio=%.2f); viewport bounds=[left=%.2f right=%.2f bottom=%.2f "
             "top=%.2f]",
             height > 0.0 ? width / height : 0.0, double(viewport.left), double(viewport.right),
             double(viewport.bottom), double(viewport.top));
    give_ui_the_viewport();
}

void core_game_proc_t::give_ui_the_viewport()
{
    const float width = viewport.right - viewport.left;
    const float height = viewport.top - viewport.bottom;
    double window_width = 0.0, window_height = 0.0;
    render_window_size(window_width, window_height);
    if (!(width > 0.0f && height > 0.0f) || window_width <= 0.0 || window_height <= 0.0)
        return;
    const ui::ui_globals_t& globals = ui::ui_globals();
    // Compared in whole pixels and before the new size is handed over. Resetting the views makes
    // every layout start again, so it is done only for a real change of size.
    const bool resized = globals.viewport_width != uint32_t(width) || globals.viewport_height != uint32_t(height);
    ui::ui_set_screen_size(uint32_t(width), uint32_t(height));
    ui::ui_set_pointer_area({viewport.left, viewport.right, viewport.top, viewport.bottom}, uint32_t(window_width),
                            uint32_t(window_height));
    if (resized)
        ui::reset_all_views();
}

void core_game_proc_t::apply_reflection_setup()
{
    const cvar_t* reflection = find_cvar("g_reflection");
    // Only the bit with value 2 counts: a g_reflection of 2 or 3 asks for vehicle reflections,
    // while 0 or 1 does not. With no game mode or in the menu they stay off whatever the variable
    // says.
    const bool asked = reflection && (cvar_get_int(reflection) & 2) != 0;
    set_reflection_sources(game_mode == GAME_MODE_none || game_mode == GAME_MODE_menu || !asked);
}

void core_game_proc_t::set_reflection_sources(bool off)
{
    // Only the vehicle target is switched; the generic one renders in either case.
    environment_targets[environment_vehicle].renders = !off;
    environment_targets[environment_generic].renders = true;
}

// A second load gives the first one's use of the substance table back, so
// that the last release still clears it.
void core_game_proc_t::load_material_database()
{
    release_material_database();
    set_substance_file("/material/material.db");
    load_substances();
    game_materials_ = std::make_unique<game_materials_t>();
    game_materials_->load("/def/material.kul");
}

void core_game_proc_t::release_material_database()
{
    // The substances are given back only if a load took them, which keeps loads and releases
    // paired when this is called repeatedly.
    if (!game_materials_)
        return;
    game_materials_.reset();
    release_substances();
}

void core_game_proc_t::restore_lost_device()
{
    set_active(false);
    set_active(true);
}

// The game's frame first, then the core tick: a command that replaces the
// controller does so between two frames.
void core_game_proc_t::tick()
{
    // Videos keep their own clock, which runs on while nothing is drawn.
    dynamic_textures_update(float(frame_time));
    game_frame();
    core_tick();
    // There is nothing to play yet: without a window nobody could end the
    // program, so it ends once the first frame has run.
    if (headless_)
        signal_all_processes();
}

void core_game_proc_t::game_frame()
{
    frame_statistics();
    draw_frame();
}

// Activation, the queued commands (only while active), Alt+F4, sound and
// the low-framerate watch.
void core_game_proc_t::core_tick()
{
    // A headless run counts as active, so its queued commands still run although no window can
    // take the focus.
    const bool window_active = headless_ || input_window_state().render_window_active;
    // A window that is active makes the game active; one that stays
    // inactive leaves it as a requested activation made it.
    bool wanted = active;
    // When the window loses the focus the two values differ and the game goes inactive once. On
    // later ticks both are false, so a request handled below is not undone by a window that is
    // still inactive.
    if (window_active || window_active != window_seen_active)
        wanted = window_active;
    window_seen_active = window_active;
    if (activation_request) {
        activation_request = false;
        wanted = true;
    }
    if (wanted != active) {
        // Set before the attempt, so a failed activation shows the box once and is not tried again
        // on every tick.
        active = wanted;
        if (!set_active(wanted))
            show_no_graphics_box();
        else if (wanted)
            after_video_mode_change();
    }
    if (active) {
        if (r_context_t* context = current_render_context(); context && context->is_device_lost())
            restore_lost_device();
        run_command_queue();
    }
    // Stands outside the active block and posts to the immediate queue, not to the game's own
    // queue, which runs only while the game is active.
    if (trigger_down(left_alt_key) && trigger_down(f4_key))
        post_command(command_queue_immediate, "quit");
    sound_update();
    low_framerate_watch();
    if (sound_resume_request) {
        if (sound_device_t* device = sound_current_device())
            device->resume();
        sound_resume_request = false;
    }
}

// Adds up the time of consecutive slow frames only. With a limit of 5 seconds, 4 seconds of slow
// frames followed by one fast frame start again from zero. A frame exactly at the threshold counts
// as fast.
void core_game_proc_t::low_framerate_watch()
{
    const cvar_t* ignore = find_cvar("g_ignore_low_fps");
    if (ignore && cvar_get_int(ignore) != 0)
        return;
    if (!active || loading_screen_shown()) {
        // Long frames are expected while loading or inactive, so time gathered before them is
        // dropped and not carried over.
        low_framerate_time = 0.0f;
        return;
    }
    const float dt = float(frame_time);
    if (dt > low_framerate_frame)
        low_framerate_time += dt;
    else
        low_framerate_time = 0.0f;
    if (low_framerate_time > low_framerate_limit) {
        show_low_framerate_dialog();
        low_framerate_time = 0.0f;
    }
}

void core_game_proc_t::frame_statistics()
{
    update_frame_statistics();
    frame_statistics_timer += float(frame_time);
    // A long frame can cover several periods. With a period of 0.5 and a timer at 1.2 the line is
    // updated twice and 0.2 is carried over, so the period must be above zero.
    while (frame_statistics_timer >= frame_statistics_period) {
        ui::window_u* window = console ? console->window.get() : nullptr;
        if (auto* handler = window ? dynamic_cast<ui::consolehdl_u*>(window->handler()) : nullptr)
            handler->update_fps_line(float(frame_time), int32_t(render_statistic_3_), render_statistic_7_);
        frame_statistics_timer -= frame_statistics_period;
    }
}

void core_game_proc_t::show_no_graphics_box()
{
    std::string text = localize("@@sys_no_graphics@@");
    // The localized text holds a backslash followed by the letter n as two characters; each pair
    // becomes one real line break, and the search goes on just after it.
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
    const std::string caption = localize("@@game_name@@");
    // Without a display the box cannot show: the log keeps its text.
    if (!platform_show_error_box(caption.c_str(), text.c_str()))
        log_error("%s: %s", caption.c_str(), text.c_str());
    signal_all_processes();
}

namespace {
// Raising and lowering share this one list, so a resume takes back exactly what the pause added
// and leaves counts from other causes standing.
constexpr pause_count_t pause_request_counters[] = {PAUSE_map_cache, PAUSE_physics, PAUSE_controller};
}

void core_game_proc_t::raise_pause_counters()
{
    for (pause_count_t counter : pause_request_counters)
        ++pause_counts[counter];
}

void core_game_proc_t::lower_pause_counters()
{
    for (pause_count_t counter : pause_request_counters)
        --pause_counts[counter];
}

void core_game_proc_t::clear_pause_counts()
{
    for (int32_t& counter : pause_counts)
        counter = 0;
}

void core_game_proc_t::system()
{
    if (state == PROCESS_QUIT_REQUESTED)
        shutdown();
}

void core_game_proc_t::end_sound()
{
    if (sound_ended_)
        return;
    // Both shutdown and the destructor come here, so the flag makes the second call do nothing.
    // Channels are released before the devices they play on.
    sound_ended_ = true;
    sound_release_all_channels();
    sound_shutdown_devices();
}

// The game's frame as far as there is anything to show: no controller is
// live yet, so the whole window is cleared to black, the debug lines
// collected during the frame are drawn over it, and the frame is presented.
bool core_game_proc_t::drawing_ready() const
{
    return current_render_context() && video_.mode_set && drawing_allowed_;
}

void core_game_proc_t::set_whole_window_view(r_context_t& context)
{
    r_view_t whole_window;
    whole_window.right = float(context.screen.right);
    whole_window.top = float(context.screen.top);
    context.set_view(whole_window);
}

void core_game_proc_t::clear_to_black(r_context_t& context)
{
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context.set_clear_color(black);
    context.clear(true, true, true);
}

void core_game_proc_t::clear_whole_window(r_context_t& context)
{
    set_whole_window_view(context);
    clear_to_black(context);
}

void core_game_proc_t::draw_frame()
{
    if (!drawing_ready())
        return;
    r_context_t* context = current_render_context();
    context->begin_scene();
    // The later clear covers the viewport only, so the bars outside it have to be blackened here
    // or they would keep old pixels.
    if (letterbox)
        clear_whole_window(*context);
    context->set_view(viewport);
    clear_to_black(*context);
    context->clear(false, true, true);
    lines_draw();
    context->end_scene();
    // Captures run once the scene is complete and before it is presented, while the finished
    // picture can still be read.
    run_capture_requests();
    context->present();
}

void core_game_proc_t::set_current_map(const char* name)
{
    // A null or empty name means no map; it clears the path and is not passed on to game_map_path.
    if (!name || !*name)
        current_map_path.clear();
    else
        current_map_path = game_map_path(name);
}

void core_game_proc_t::preload_directory_units()
{
    // Units already present mean an earlier call did the work, so calling again is cheap and adds
    // no duplicates.
    if (directory_units.count() != 0)
        return;
    fs_device_t* root = fs_root_device();
    for (const char* folder : {"/unit/hookup", "/unit/post_hookup", "/unit/tree"})
        if (root && root->list(folder, true))
            load_unit_directory(directory_units, &unit_t::descriptor, folder);
}

void core_game_proc_t::setup()
{
    // The order matters: the command file is read from the mounted data, it can set g_lang before
    // the language is chosen, and the game's name can be translated only after that.
    setup_ufs();
    run_command_file("/autoexec.cfg");
    select_language();
    game_name = localize("@@game_name@@");
    log_info("%s init ver.%s (rev. %s)", game_name.c_str(), game_version, game_revision);
}

// "g_lang" names the language; an empty or missing one falls back, and the
// player is asked to choose when there is more than one to choose from.
void core_game_proc_t::select_language()
{
    cvar_t* wanted = find_cvar("g_lang");
    const std::string asked = wanted ? cvar_value_string(wanted) : "";
    language_choice = asked.empty();
    const std::string chosen = set_language(asked.c_str());
    // If "de" is asked for and set_language settles on another language, the player is to be
    // asked, and g_lang now names the language really in use.
    if (chosen != asked)
        language_choice = true;
    if (wanted)
        cvar_set_value(wanted, chosen.c_str());
    log_info("Selected language: %s", chosen.c_str());
    // The UI scripts carry keys, not texts: every layout translates them now.
    text_translation_flag = 1;
    if (language_choice && list_language_folders().size() < 2)
        language_choice = false;
}

void core_game_proc_t::setup_ufs()
{
    bool mounted = setup_game_file_system(game_title);
    if (std::unique_ptr<fs_device_t> embedded = mount_embedded_archive())
        extra_devices_.push_back(std::move(embedded));
    if (!mounted)
        ZL_FATAL("The game filesystem failed to initialize, aborting now...");
    if (!mount_game_home())
        ZL_FATAL("Failed to mount application home directory!");
    // The destructor saves and unmounts only when this is set, so it must follow both mounts.
    file_system_ready_ = true;
    fs_root_device()->make_directory("/home/mod");
    std::string mods = std::string(home_path()) + "/mod";
    int packages = mount_extra_packages(mods.c_str(), extra_devices_);
    // Neither -1 nor 0 counts as packages in use; any other result sets the mark.
    if (packages != -1 && packages != 0)
        extra_packages_in_use_ = 1;
    write_default_live_streams();
}

void core_game_proc_t::unmount_game_file_system()
{
    uberfs_device_t* root = fs_uberfs_device();
    // Each device is unmounted while its object still exists. Clearing the list first would leave
    // the root with pointers to destroyed devices.
    for (std::unique_ptr<fs_device_t>& device : extra_devices_)
        if (root)
            root->unmount(device.get());
    extra_devices_.clear();
    for (uint32_t i = 0; i < device_slots_.size(); ++i)
        release_fs_device_slot(device_slots_, i);
}

// Leaves factor untouched on failure. Null, empty text and "abc" are refused, and so are "inf",
// "nan" and "1e99", which overflows to infinity. Only the start has to be a number, so "2x" gives
// 2.
bool finite_factor(const char* text, float& factor)
{
    char* end = nullptr;
    const float value = text ? std::strtof(text, &end) : 0.0f;
    if (!text || end == text || !std::isfinite(value))
        return false;
    factor = value;
    return true;
}

namespace {

// The lower bound is above zero, so warp can neither stop nor reverse time: 0 and -3 both become
// 0.0001, and 100 becomes 60.
constexpr float warp_least = 0.0001f;
constexpr float warp_most = 60.0f;
constexpr const char* camera_click = "/sound/ui/cameraclick.ogg";
constexpr const char* screenshot_pattern = "/home/screenshot/trovik_%05u.png";

// Once the next frame is captured: the file, then the pause window again
// while the game is paused.
void write_screenshot(const capture_image_t& image)
{
    screenshot_image_t picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels = image.pixels;
    save_screenshot(screenshot_pattern, picture);
    // The picture arrives in a later frame than the command, so the process is looked up again and
    // its pause state tested anew.
    core_game_proc_t* game = core_game_process();
    if (game && game->paused && game->pause_window)
        ui::show_window(game->pause_window.get());
}

}  // namespace

int32_t core_game_proc_t::warp_command(command_context_t& context)
{
    const char* value = context.argument(1);
    if (!value) {
        log_info("Warp is:  %0.02f", double(time_scale));
        return command_done;
    }
    float factor = 1.0f;
    if (!finite_factor(value, factor)) {
        log_error("warp: '%s' is not a finite number.", value);
        return command_failed;
    }
    time_scale = std::clamp(factor, warp_least, warp_most);
    return command_done;
}

// Flips the state on each call, raising and lowering the counters in strict turn. The pause window
// is optional: without it the game still pauses.
int32_t core_game_proc_t::pause_command(command_context_t&)
{
    paused = !paused;
    if (paused) {
        raise_pause_counters();
        if (pause_window)
            ui::show_window(pause_window.get());
    } else {
        lower_pause_counters();
        if (pause_window)
            ui::hide_window(pause_window.get());
    }
    return command_done;
}

// Back to the mode kept before the change; without it no graphics device
// works.
void core_game_proc_t::return_to_mode(const display_mode_t& kept)
{
    if (!change_video_mode(kept)) {
        log_error("Failed to switch back to previous video mode.");
        show_no_graphics_box();
    }
}

// Runs after a failed change as well as a successful one, because in both cases the old device was
// released and the views and camera must fit whatever mode now stands.
void core_game_proc_t::after_mode_command()
{
    ui::reset_all_views();
    if (core_ctrl_u* controller = core_ctrl_u::current())
        controller->update_camera_view(false);
}

int32_t core_game_proc_t::g_mode_command(command_context_t& context)
{
    // The count includes the command's own name: four words give device, resolution and full
    // screen, and a fifth gives the sample count.
    if (context.count() != 4 && context.count() != 5) {
        log_error("Unable to change mode - not enough parameters. Usage: g_mode driver device resolution fullscreen "
                  "[msaa].");
        return command_failed;
    }
    const cvar_t* msaa = find_cvar("r_msaa");
    // Without a fifth word the stored r_msaa is used, or "0" if that variable does not exist, so
    // changing the resolution keeps the player's sample count.
    const char* samples = context.count() == 5 ? context.argument(4) : (msaa ? cvar_value_string(msaa) : "0");
    const bool full_screen = std::strcmp(context.argument(3), "1") == 0;
    display_mode_t mode;
    parse_video_mode(context.argument(1), mode, context.argument(2), full_screen, samples);
    // Copied before change_video_mode overwrites display_mode_; return_to_mode needs it if the new
    // mode fails.
    const display_mode_t kept = display_mode_;
    release_before_mode_change();
    if (change_video_mode(mode)) {
        // The variables are written only after the mode works, so a mode that failed is not saved
        // with the configuration.
        if (cvar_t* variable = find_cvar("r_mode"))
            cvar_set_value(variable, context.argument(2));
        if (cvar_t* variable = find_cvar("r_fullscreen"))
            cvar_set_value(variable, context.argument(3));
        if (context.count() == 5)
            if (cvar_t* variable = find_cvar("r_msaa"))
                cvar_set_value(variable, context.argument(4));
        after_video_mode_change();
    } else {
        log_error("Failed to switch video mode.");
        return_to_mode(kept);
    }
    after_mode_command();
    return command_done;
}

int32_t core_game_proc_t::g_msaa_command(command_context_t& context)
{
    if (context.count() != 2) {
        log_error("Unable to change msaa level - expecting exactly one numeric parameter: g_msaa sample-count");
        return command_failed;
    }
    display_mode_t mode = display_mode_;
    // Base 0 accepts decimal, "0x" hexadecimal and octal with a leading zero, so "010" means 8.
    // Text that is not a number gives 0.
    mode.multisample = uint32_t(std::strtoul(context.argument(1), nullptr, 0));
    const display_mode_t kept = display_mode_;
    release_before_mode_change();
    if (change_video_mode(mode)) {
        if (cvar_t* variable = find_cvar("r_msaa"))
            cvar_set_value(variable, context.argument(1));
    } else {
        log_error("Failed to switch multisampling anti-aliasing level.");
        return_to_mode(kept);
    }
    after_mode_command();
    return command_done;
}

int32_t core_game_proc_t::g_path_command(command_context_t& context)
{
    if (context.count() != 2) {
        log_error("Unable to change path - not enough parameters - usage: g_path path");
        return command_failed;
    }
    effect_manager_rebuild();
    ui::reset_all_views();
    return command_done;
}

int32_t core_game_proc_t::g_ui_recache_command(command_context_t&)
{
    ui::reset_all_views();
    return command_done;
}

// The pause window stays out of the picture: hidden now, shown again once
// the frame is captured.
int32_t core_game_proc_t::screenshot_command(command_context_t&)
{
    sound_play_owned(camera_click, 0, -1);
    if (pause_window)
        ui::hide_window(pause_window.get());
    // Commands run after the tick's drawing, so the request is served by a later draw_frame, by
    // which time the pause window is already hidden.
    add_capture_request(write_screenshot);
    return command_done;
}

}  // namespace zarel
