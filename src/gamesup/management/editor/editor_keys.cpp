// What the editor cameras do with the keyboard and the mouse each frame:
// the top camera's zoom and the editor's key map, the free camera's flying
// and its selection keys, and the ground the free camera may follow.
#include <algorithm>
#include <cstdlib>

#include "game/game_process.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_hud_hdl.h"
#include "gamesup/physics/physics_queries.h"
#include "input/input_triggers.h"
#include "system/cvar.h"
#include "ui/window_manager.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// Rows of the trigger table read as raw key states.
enum raw_key_t : uint32_t {
    RAW_E = 18,
    RAW_LCTRL = 29,
    RAW_LSHIFT = 42,
    RAW_Z = 44,
    RAW_C = 46,
    RAW_V = 47,
    RAW_RSHIFT = 54,
    RAW_NUMMINUS = 74,
    RAW_NUMPLUS = 78,
    RAW_RCTRL = 157,
    RAW_END = 207,
    RAW_INSERT = 210,
    // Has two jobs: it deletes the selection in the top camera and turns it about the y axis in
    // the free camera.
    RAW_DELETE = 211,
};

// These three all go into the camera's one key_cooldown, so whichever key acted last also holds
// back the others that test it.
constexpr float command_cooldown = 0.2f;
constexpr float nudge_cooldown = 0.1f;
constexpr float fine_cooldown = 0.05f;
// Serves both as the vertical extent of the collision built around the camera and as the length of
// the ray cast down through it.
constexpr float ground_reach = 3000.0f;
constexpr float ground_clearance = 9.0f;
// Terrain and roads, as the selection's drop to the ground sees them.
constexpr int32_t ground_filter = 0x18;

bool key_down(uint32_t row) { return input_trigger(row).down; }
bool ctrl_down() { return key_down(RAW_LCTRL) || key_down(RAW_RCTRL); }
bool shift_down() { return key_down(RAW_LSHIFT) || key_down(RAW_RSHIFT); }

// An unknown impulse reads as 0, the same as a key that is not pressed.
float impulse_value(const char* name)
{
    const input_impulse_t* impulse = input_find_impulse(name);
    return impulse ? impulse->value : 0.0f;
}

// True in every frame the key is held, so an action behind it must stand being repeated or carry
// its own guard, such as the cooldown.
bool active(const char* name) { return impulse_value(name) != 0.0f; }

// Once per press: the reader clears the flag.
bool pressed(const char* name)
{
    input_impulse_t* impulse = input_find_impulse(name);
    if (!impulse || !impulse->pressed)
        return false;
    impulse->pressed = false;
    return true;
}

// Only a missing variable or value gives the fallback. Text that does not start with a number
// reads as 0, which for g_flyspeed leaves the free camera standing still.
double setting(const char* name, double fallback)
{
    const cvar_t* variable = find_cvar(name);
    const char* text = variable ? cvar_value_string(variable) : nullptr;
    return text ? std::strtod(text, nullptr) : fallback;
}

bool developer_mode()
{
    const cvar_t* variable = find_cvar("g_developer");
    const char* text = variable ? cvar_value_string(variable) : nullptr;
    return text && text[0] == '1';
}

}  // namespace

// The window is hidden first, because the active index that leads to it is gone once -1 has been
// selected. A negative index is tested before the cast to unsigned.
void hide_active_pointer()
{
    if (ui::window_manager_t* manager = ui::get_window_manager()) {
        const int32_t active_index = manager->active_pointer();
        if (ui::window_u* pointer = active_index >= 0 ? manager->pointer_window(uint32_t(active_index)) : nullptr)
            ui::hide_window(pointer);
        manager->select_pointer(-1);
    }
}

namespace {

// The mode keys are read as held, so this runs each frame; the comparison lets set_mode act on the
// change alone.
void set_mode_if_other(core_editor_u& e, uint32_t m)
{
    if (e.mode != m)
        e.set_mode(m);
}

void set_kind_if_other(core_editor_u& e, uint32_t kind)
{
    if (e.creation_kind != kind)
        e.set_creation_kind(kind);
}

// The Ctrl combinations and Delete; true when one acted, which ends the
// frame's key handling.
bool top_camera_commands(top_camera_u& camera, core_editor_u& e)
{
    // While the cooldown runs the combinations are skipped altogether, and the frame goes on to
    // Delete and the ordinary keys. With several letters held, the first in this chain wins.
    if (ctrl_down() && camera.key_cooldown <= 0.0f) {
        bool acted = true;
        if (key_down(RAW_C)) {
            e.copy_selection();
        } else if (key_down(RAW_V)) {
            // Only arms the paste and changes the pointer; Esc takes both back in top_camera_keys.
            e.paste_pending = true;
            ui::select_pointer(1);
        } else if (key_down(RAW_E)) {
            e.export_selection(key_down(RAW_LSHIFT));
        } else if (key_down(RAW_Z)) {
            e.restore_undo();
        } else {
            // Ctrl without one of these letters is no command, so the other keys still get their
            // turn in this frame.
            acted = false;
        }
        if (acted) {
            camera.key_cooldown = command_cooldown;
            return true;
        }
    }
    // Does not wait for the cooldown but starts it, which holds back the nudges and Ctrl
    // combinations that follow.
    if (key_down(RAW_DELETE)) {
        e.delete_selection();
        camera.key_cooldown = command_cooldown;
        return true;
    }
    return false;
}

// Commands go first and end the frame's handling, so that the letter of a Ctrl combination does
// not also trigger the plain key bound to it.
void top_camera_keys(top_camera_u& camera, core_editor_u& e)
{
    if (top_camera_commands(camera, e))
        return;

    static constexpr struct {
        const char* impulse;
        uint32_t mode;
    } mode_keys[] = {
        {"edit_new", EM_new_item},          {"edit_move", EM_move_item},
        {"edit_delete", EM_delete},         {"edit_properties", EM_item_properties},
        {"edit_node_prop", EM_node_properties}, {"edit_startpos", EM_place_start},
        {"edit_height", EM_height},         {"edit_import", EM_import},
        {"edit_add_sign", EM_sign_add},
    };
    static constexpr struct {
        const char* impulse;
        uint32_t kind;
    } kind_keys[] = {
        {"edit_road", 2},     {"edit_prefab", 3},    {"edit_buildings", 1}, {"edit_model", 4},
        {"edit_company", 5},  {"edit_services", 6},  {"edit_cut_plane", 7}, {"edit_mover", 8},
        {"edit_city", 11},    {"edit_parking", 13},
    };

    // With two mode keys held, the later row of the table has the last word.
    for (const auto& key : mode_keys)
        if (active(key.impulse))
            set_mode_if_other(e, key.mode);

    // The switch is requested in each frame the key is held, and letting go clears the delay. With
    // Ctrl down it is neither requested nor cleared.
    if (active("edit_camera")) {
        if (!ctrl_down())
            camera.request_switch(e, ECK_free);
    } else {
        camera.switch_delay = 0.0f;
    }
    if (pressed("edit_find"))
        run_tool_dialog(&e, 1);
    // One press undoes one thing: a pending paste is dropped first and the mode kept, and only
    // another press leaves the mode.
    if (pressed("edit_esc")) {
        if (e.paste_pending) {
            e.paste_pending = false;
            ui::select_pointer(0);
        } else if (e.mode != EM_none) {
            e.set_mode(EM_none);
        }
    }
    if (active("edit_help"))
        e.show_help();
    if (pressed("edit_prev_prev"))
        e.step_default_definition(0);
    if (pressed("edit_prev_next"))
        e.step_default_definition(1);

    static constexpr struct {
        const char* impulse;
        int32_t x, z;
    } nudge_keys[] = {{"left", -1, 0}, {"right", 1, 0}, {"forward", 0, -1}, {"backward", 0, 1}};
    // The first direction that acts starts the cooldown and so shuts out the rows after it: with
    // left and forward held, only left moves the selection.
    for (const auto& key : nudge_keys)
        if (active(key.impulse) && camera.key_cooldown <= 0.0f) {
            e.nudge_selection(key.x, key.z);
            camera.key_cooldown = nudge_cooldown;
        }

    if (pressed("edit_rotate")) {
        // When the selection takes no quarter turn, the key steps through the rotate modes
        // instead: X to Y, Y to Z, and Z or any other mode to X.
        if (!e.rotate_selection_quarter())
            e.set_mode(e.mode == EM_rotate_x ? EM_rotate_y : e.mode == EM_rotate_y ? EM_rotate_z : EM_rotate_x);
        camera.key_cooldown = command_cooldown;
    }
    if (pressed("edit_brush"))
        e.set_mode(EM_brush);
    for (const auto& key : kind_keys)
        if (active(key.impulse))
            set_kind_if_other(e, key.kind);
    // Cycles through 0, 1 and 2.
    if (pressed("edit_background"))
        e.background_mode = (e.background_mode + 1) % 3;
    if (pressed("edit_rebuild"))
        e.rebuild_map();
    if (active("edit_replace"))
        e.open_replace_dialog();
    if (active("edit_settings"))
        e.open_settings_dialog();
    if (active("edit_drop"))
        e.drop_selection_to_ground();
    // pressed() stands first in this test and the next, so the press is used up even when
    // developer mode or Shift is missing; it does not wait to act later.
    if (pressed("bugreport") && developer_mode())
        e.goto_next_bug_note();
    if (pressed("edit_grow_sel") && shift_down())
        e.select_whole_items();

    if (e.mode == EM_place_start && camera.key_cooldown <= 0.0f) {
        if (key_down(RAW_NUMPLUS)) {
            camera.key_cooldown = fine_cooldown;
            e.turn_start_placement(-1.0f);
        } else if (key_down(RAW_NUMMINUS)) {
            camera.key_cooldown = fine_cooldown;
            e.turn_start_placement(1.0f);
        }
    }
}

// A held page key repeats every cooldown; its release ends the move once,
// even when the press found the cooldown running.
void vertical_key(free_camera_u& camera, core_editor_u& e, const char* impulse, bool& held, bool up)
{
    // held is set even while the cooldown blocks the move, so a short tap is still finished on
    // release. It also keeps finish_vertical_move from running in each idle frame.
    if (active(impulse)) {
        held = true;
        if (camera.key_cooldown <= 0.0f) {
            camera.key_cooldown = fine_cooldown;
            e.raise_selection(up);
        }
    } else if (held) {
        held = false;
        e.finish_vertical_move();
    }
}

}  // namespace

// The same lookup as the HUD's, so with neither link set both drive the active controller's
// editor.
core_editor_u* edit_camera_u::editor() const
{
    if (core_editor_u* held = editor_link.get())
        return held;
    core_game_proc_t* process = core_game_process();
    core_ctrl_u* controller = process ? process->active_controller.get() : nullptr;
    return controller ? controller->get_editor() : nullptr;
}

void top_camera_u::handle_input()
{
    // The controller's frame time is already scaled by the game's time scale.
    const float d = frame_time;
    // Tells whether the view must be updated at the end; any branch that leaves the zoom alone
    // sets it to false.
    bool zoomed = true;
    if (active("down")) {
        // Held keys change the zoom by rate times frame time, and it stays within 0 to 1. "down"
        // wins when both are held.
        zoom = std::max(zoom - zoom_rate * d, 0.0f);
    } else if (active("up")) {
        zoom = std::min(zoom + zoom_rate * d, 1.0f);
    } else if (active("mwheelup") || active("mwheeldown")) {
        const bool next = active("mwheelup");
        // With Alt the wheel moves through the HUD's grid list and leaves the zoom alone; wheel up
        // goes to the next, coarser step.
        if (active("edit_alt")) {
            zoomed = false;
            const core_editor_u* e = editor();
            if (editor_hud_hdl_u* hud = e ? e->hud_handler() : nullptr)
                hud->step_grid_row(next);
        } else {
            // The wheel moves a fixed step, not scaled by the frame time as the held keys are.
            zoom = next ? std::max(zoom - wheel_zoom_step, 0.0f) : std::min(zoom + wheel_zoom_step, 1.0f);
        }
    } else {
        zoomed = false;
    }
    // Only the keys need an editor; zooming works without one.
    if (core_editor_u* e = editor())
        top_camera_keys(*this, *e);
    if (zoomed)
        update_view();
}

void free_camera_u::handle_input()
{
    core_editor_u* e = editor();
    const float d = frame_time;

    // The mouse impulses are added as degrees, without the frame time. Opposite directions cancel
    // out.
    vec3_t angles = quat_to_euler_degrees(orientation);
    angles.x += impulse_value("mleft") - impulse_value("mright");
    angles.y += impulse_value("mlookup") - impulse_value("mlookdown");
    orientation = quat_from_euler_degrees(angles);

    // At the default speed of 100 and a frame time of 0.02, a full impulse moves the camera by 2
    // units.
    const float s = d * float(setting("g_flyspeed", 100.0));
    const vec3_t velocity{(impulse_value("right") - impulse_value("left")) * s, 0.0f,
                          (impulse_value("backward") - impulse_value("forward")) * s};
    // The velocity is in the camera's own axes, with forward along -z; rotating it makes forward
    // follow the view, so flying while looking down also loses height.
    move_by(quat_rotate_vector(orientation, velocity));
    update_view();

    // Looking and flying are done by now; what follows acts on the editor.
    if (!e)
        return;
    if (active("edit_camera")) {
        key_cooldown = fine_cooldown;
        request_switch(*e, ECK_top);
    } else if (active("edit_settings")) {
        key_cooldown = fine_cooldown;
        // The pointer is selected before the dialog is opened and hidden once that call has
        // returned.
        ui::select_pointer(0);
        e->open_settings_dialog();
        hide_active_pointer();
    } else if (active("edit_drop")) {
        e->drop_selection_to_ground();
    } else {
        // Reached only when none of the three keys above is held, so the delay is not cleared
        // while the camera key stays down.
        switch_delay = 0.0f;
    }

    // These impulses zoom in the top camera; here they raise and lower the selection. Each has its
    // own held flag, but they share the cooldown.
    vertical_key(*this, *e, "up", raise_held, true);
    vertical_key(*this, *e, "down", lower_held, false);

    static constexpr struct {
        uint32_t row;
        vec3_t axis;
    } turn_keys[] = {{RAW_END, {1.0f, 0.0f, 0.0f}}, {RAW_DELETE, {0.0f, 1.0f, 0.0f}}, {RAW_INSERT, {0.0f, 0.0f, 1.0f}}};
    // The first held key in table order takes the shared cooldown, so one axis turns at a time.
    // Each key's flag brings exactly one finish_turn when it is released.
    for (uint32_t i = 0; i < 3; ++i) {
        if (key_down(turn_keys[i].row)) {
            turn_held[i] = true;
            if (key_cooldown <= 0.0f) {
                key_cooldown = fine_cooldown;
                e->turn_selected_items(turn_keys[i].axis, shift_down());
            }
        } else if (turn_held[i]) {
            turn_held[i] = false;
            e->finish_turn();
        }
    }
}

void free_camera_u::tick(float dt)
{
    // Must come before world_position is read, so that the ground is sought below the place this
    // tick leaves the camera.
    edit_camera_u::tick(dt);
    core_editor_u* e = editor();
    core_ctrl_u* controller = e ? e->map_ctrl.get() : nullptr;
    if (!e || !e->free_camera_to_ground || !controller)
        return;
    const vec3_t at = world_position;
    // Built before the ray test, which looks for the ground in the physics scene.
    controller->build_collision_around(at, {10.0f, ground_reach, 10.0f}, false);
    physics_ray_collision_t hit;
    // The ray goes straight down from the camera, and x and z are kept. Ground hit at height 40
    // puts the camera at 49; without a hit its height stays as it is.
    if (controller->physics_scene &&
        physics_scene_ray_test(*controller->physics_scene, ground_filter, at, {0.0f, -1.0f, 0.0f}, ground_reach, hit))
        set_position({at.x, hit.position.y + ground_clearance, at.z});
}

}  // namespace zarel
