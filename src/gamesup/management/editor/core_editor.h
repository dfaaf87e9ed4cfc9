// The editor's state and behaviour in one unit: the map controller it
// edits, the editing mode and the kind of item to create, the selection, the
// default items new ones are made from, the two cameras, the windows, the
// map's name and its modified flag, and the operations through which the
// editor controller, the HUD and the cameras drive it. The game's editor
// controller always makes the game's kind of it (editor_u).
//
// Stand-in: set-up reads the editor data and makes both cameras; the
// windows, the drawing, pointer editing, map files, the selection commands'
// selections, undo and the clipboard come later. The open dialog, the
// changed items and the map build are whole.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/item_editor.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_ctrl_u;
class editor_data_u;
class file_t;
class free_camera_u;
class kdop_item_u;
class node_item_u;
class r_draw_context_t;
class render_pipeline_t;
class sign_item_u;
class top_camera_u;
namespace ui {
class window_u;
}

class core_editor_u;

// Fills the editor's table of the items' property dialogs.
void fill_item_dialog_openers(core_editor_u& editor);

// Editing modes, with the names the HUD shows.
enum editor_mode_t : uint32_t {
    EM_none = 0,          // "None"
    EM_new_item = 1,      // "New Item"
    EM_move_item = 2,     // "Move Item"
    EM_delete = 3,        // "Delete"
    EM_item_properties = 4,  // "Item Properties"
    EM_node_properties = 5,  // "Node Properties"
    EM_place_start = 6,   // "Place Start"
    EM_import = 7,        // "Import"
    EM_brush = 8,         // "Brush"
    EM_height = 9,        // "Height"
    EM_rotate_x = 10,     // "Rotate X"
    EM_rotate_y = 11,     // "Rotate Y"
    EM_rotate_z = 12,     // "Rotate Z"
    EM_sign_add = 13,     // "Sign Add"
};
inline constexpr uint32_t editor_mode_count = 14;
// The HUD's name of a mode; null past the last.
const char* editor_mode_name(uint32_t mode);

// How the controller answers item and node index queries while the editor
// writes map data.
enum index_mode_t : uint32_t {
    IM_stored = 0,      // the items' own indices
    IM_copied = 1,      // positions in the editor's copied arrays
    IM_none = 2,        // none
    IM_controller = 3,  // positions in the controller's arrays
};

// One selected node. Operations that visit every selected node once set
// `pending` on all records first and clear it on each node they handle.
struct selection_item_t {
    link_ptr_t<node_item_u> node;
    bool pending = true;
};

// The blend of two positions (1/256 m) by a weight out of 256, to 1/16 m:
// each component (w >> 4) x (b >> 4) + ((256 - w) >> 4) x (a >> 4), with
// arithmetic shifts.
void lerp_position(const int32_t a[3], const int32_t b[3], int32_t w, int32_t out[3]);

class core_editor_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(core_editor_u, unit_t)

    core_editor_u();
    // The teardown: every link and owned object in field order.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The operation table, in its order.
    // Reads the editor data, makes both cameras and makes the top one
    // current; mode 0, creation kind 2.
    virtual void setup(core_ctrl_u* controller);
    virtual void setup_ui() {}
    virtual void draw_selection_rectangle(r_draw_context_t& view) { (void)view; }
    virtual void draw_outline_and_stamps(r_draw_context_t& view) { (void)view; }
    virtual void draw_pins() {}
    virtual void draw_item_nodes(r_draw_context_t& view, kdop_item_u* item)
    {
        (void)view;
        (void)item;
    }
    // The map; the editor's overlays come with its drawing.
    virtual void draw(r_draw_context_t& view);
    virtual void draw_item_hooks(render_pipeline_t& pipeline) { (void)pipeline; }
    // Null here; the game's editor makes its settings dialog.
    virtual std::unique_ptr<editor_dialog_t> create_settings_dialog() { return nullptr; }
    virtual void on_button_down(uint32_t button, uint32_t modifiers)
    {
        (void)button;
        (void)modifiers;
    }
    virtual void new_item_click(uint32_t modifiers) { (void)modifiers; }
    virtual void move_item_click(uint32_t modifiers) { (void)modifiers; }
    virtual void delete_click() {}
    virtual void properties_click(uint32_t modifiers, bool node_properties)
    {
        (void)modifiers;
        (void)node_properties;
    }
    virtual void on_button_up(uint32_t button) { (void)button; }
    virtual void open_map(const char* name) { (void)name; }
    virtual void load_map(const char* name) { (void)name; }
    // False (logged) until maps can be saved from the editor.
    virtual bool save_map(const char* name, bool autosave, bool build);
    virtual void new_map() {}
    // 1 the top camera, 2 the free camera, current in the controller; other
    // kinds do nothing.
    virtual void switch_camera(uint32_t kind);

    // The default items and view settings kept from one run to the next in
    // settings_path (core_editor_settings.cpp). The write replaces the file
    // only when it is whole; the read applies only whole records and stops
    // at the first that does not match.
    static constexpr const char* settings_path = "/home/edit.ini";
    void save_settings();
    void load_settings();
    // The file's bytes; false, with part of them written, when a default
    // item is missing or a write fails.
    bool write_settings(file_t& file);
    // The read of load_settings from the file's position on.
    void read_settings(file_t& file);
    // The settings dialog of the editor's kind, run modally and deleted;
    // nothing for an editor without one.
    void open_settings_dialog();

    // Null while no dialog is open.
    editor_dialog_t* dialog() const { return dialog_.get(); }
    // Destroys the open dialog, then shows the new one.
    editor_dialog_t* open_dialog(std::unique_ptr<editor_dialog_t> dialog);
    void close_dialog();
    // An item's property dialogs: its defaults dialog made anew, or its
    // properties dialog, brought to the front when it is the open one.
    template <typename properties_t, typename defaults_t>
    void open_item_dialog(bool defaults)
    {
        if (defaults) {
            close_dialog();
            open_dialog(std::make_unique<defaults_t>());
            return;
        }
        if (dialog_ && dialog_->resource_id() == properties_t::resource) {
            dialog_->bring_to_front();
            return;
        }
        // The old dialog goes before the new one is made.
        close_dialog();
        open_dialog(std::make_unique<properties_t>());
    }

    // An item's one property dialog: refreshed when it is the open one,
    // else made anew.
    template <typename dialog_t>
    void open_or_refresh_dialog()
    {
        if (dialog_ && dialog_->resource_id() == dialog_t::resource) {
            dialog_->refresh();
            return;
        }
        // The old dialog goes before the new one is made.
        close_dialog();
        open_dialog(std::make_unique<dialog_t>());
    }

    // The property dialog of each item kind, by kind code; the table is
    // filled as the editor is made (item_dialog_openers.cpp).
    using item_dialog_opener_t = int32_t (*)(core_editor_u& editor, kdop_item_u& item, bool defaults);
    std::map<uint32_t, item_dialog_opener_t> dialog_openers;
    // The items' view of the editor.
    item_editor_t* item_link() { return &item_link_; }

    // Items whose geometry an edit changed, once each, in the order of
    // their first change: the map build rebuilds them.
    void add_changed_item(kdop_item_u* item);
    std::vector<link_ptr_t<kdop_item_u>> changed_items;

    // The map build: every item of the controller's item array gets a
    // segment built outside the pool to completion, whose data file is
    // then written under "/map/<map name>/" (items without pieces write
    // none). Each step logs its progress.
    void build_map(core_ctrl_u& controller, const char* map_name);


    // Creation, deletion and the neighbourhood update (core_editor_items.cpp).
    // A new item of the kind from a to b (b null for one-node kinds), made
    // from the kind's default item: its index in the item array, or -1 when
    // a equals b, a prefab would begin at a taken forward slot, b's forward
    // slot is taken or the controller makes no item of the kind (logged).
    int32_t create_item(node_item_u* a, node_item_u* b, uint32_t kind);
    // The default item of kinds 1 buildings, 2 road, 3 prefab, 4 model, 17
    // map overlay and 20 sound; null for the others.
    kdop_item_u* get_default_item(uint32_t kind) const;
    // The defaults dialog of the creation kind (1, 2, 3, 4 and 20).
    void edit_default_item();
    // Out of the draw, cut-plane, active and item lists, then destroyed.
    void delete_item(kdop_item_u* item);
    // The same, with its nodes let go: a prefab held backward at the start
    // node moves to the forward slot (the node turned round), and nodes
    // left with no item are removed.
    void delete_item_and_free_nodes(kdop_item_u* item);
    // The items that start at selected nodes, a prefab's spawned items with
    // it; items a prefab spawned are never deleted by themselves.
    void delete_selection();
    // Two items of the same kind meeting at a new node in the curve's
    // middle, the second with the first's properties.
    void split_road_item(kdop_item_u* item);
    void split_buildings_item(kdop_item_u* item);
    // Every item within three items of the node updated, the directions of
    // the nodes between roads and buildings smoothed; mode 1 full, 0 quick.
    void update_around_node(node_item_u* node, uint32_t mode);
    void mark_items_around(node_item_u* node, uint32_t depth, bool segments_only);
    void update_marked_items(uint32_t mode);
    // An undo snapshot of a kind (2 created, 3 deleted, 8 split); nothing is
    // kept until undo exists.
    virtual void save_undo(uint32_t kind, kdop_item_u* item = nullptr)
    {
        (void)kind;
        (void)item;
    }

    // Linkage (core_editor_linkage.cpp). The rules say whether a new item
    // may begin or end at a node; they only log at trace level.
    static constexpr float min_item_length = 2.5f;
    bool can_begin_at_node(node_item_u* node) const;
    // Needs chain_node.
    bool can_end_at_node(node_item_u* node) const;
    // The first other node whose ground distance is within sqrt(0.1) m.
    node_item_u* find_coincident_node(node_item_u* node) const;
    // Joins a moved node onto the coincident one when the join table allows
    // it; the start node is the one that goes. True when joined.
    bool try_join_nodes(node_item_u* moved, node_item_u* coincident);
    // Moves the links of src onto target and removes src. A broken link is
    // shown in a warning box and stops the join with the map unchanged
    // (false).
    bool join_nodes(node_item_u* src_node, node_item_u* target_node);
    // After a node drag: joins it onto a node under it, then updates.
    void snap_node(node_item_u* node);
    // Gives the backward item of a node shared by two items a node of its
    // own.
    void disconnect_node(node_item_u* node);
    void align_prefab_node_direction(node_item_u* node);
    // Before every rebuild and save: short roads and buildings, items whose
    // nodes do not link back and nodes no item holds are removed.
    void check_linkage();
    // Before a save: roads joined to roads of another lane count are
    // reported.
    void check_road_lanes();

    // The selection (core_editor_selection.cpp): a node at most once, in
    // selection order. A node whose item a prefab spawned is never
    // selected. The selection changes only through these operations, which
    // keep the node-to-record index beside it.
    void select_node(node_item_u* node);
    void deselect_node(node_item_u* node);
    // Also closes the open dialog.
    void clear_selection();
    bool is_selected(const node_item_u* node) const;
    // The record holding the node, or null.
    selection_item_t* selection_record(const node_item_u* node);
    // The nodes on the ground between rect_start and cursor_position, bounds
    // included: added, or taken out with rect_deselect.
    void select_in_rectangle();
    // Every node of every item a selected node belongs to.
    void select_whole_items();
    // The console commands' selections.
    void select_items_by_view_class(int32_t view_class);
    void select_items_by_type(uint32_t kind);
    void select_item_by_index(uint32_t index);
    void count_items_by_definition(const char* kind_name);
    // "g_info", "g_sel_dist", "g_sel_type", "g_sel_item", "g_item_count":
    // phase 1 registers them, 2 removes them.
    static void register_selection_commands(int32_t phase);
    // The first node (or sign of a road or prefab) whose projection lies
    // within sqrt(0.001) of the pointer (-1..1 over the view), in front of
    // the current camera; skip is never answered.
    node_item_u* pick_node(float x, float y, const node_item_u* skip) const;
    sign_item_u* pick_sign(float x, float y, const sign_item_u* skip, link_ptr_t<kdop_item_u>& owner) const;
    // The camera to the next note of the bug notes file.
    void goto_next_bug_note();
    // check_linkage, every item updated in full under the progress box,
    // the trees rebuilt.
    void rebuild_map();
    // The editor HUD's note at a position (a log line until the HUD shows
    // it).
    virtual void show_bug_note(const char* text, const vec3_t& position);

    // Moving and turning (core_editor_moving.cpp). Positions in 1/256 m.
    // Marks the node and, through prefabs, every node that moves with it.
    void mark_move_group(node_item_u* node);
    // Moves the marked nodes and clears their marks and pending flags.
    void move_marked_nodes(const int32_t offset[3]);
    // The new height in metres.
    float move_node_vertically(node_item_u* node, float dh, uint32_t mode);
    void nudge_selection(int32_t steps_x, int32_t steps_z);
    void raise_selection(bool up);
    void finish_vertical_move();
    void turn_selected_items(const vec3_t& axis, bool positive);
    void finish_turn();
    void drop_selection_to_ground();
    // A quarter turn of the selection about its centre; false with fewer
    // than two selected nodes.
    bool rotate_selection_quarter();
    static void rotate_node_quarter(const int32_t centre[3], node_item_u* node);
    void turn_start_placement(float direction);

    // The fields, in their order.
    link_ptr_t<node_item_u> chain_node;
    link_ptr_t<node_item_u> active_node;
    link_ptr_t<node_item_u> hover_node;
    link_ptr_t<sign_item_u> hover_sign;
    link_ptr_t<kdop_item_u> hover_sign_owner;
    link_ptr_t<sign_item_u> active_sign;
    link_ptr_t<kdop_item_u> active_sign_owner;
    link_ptr_t<core_ctrl_u> map_ctrl;
    // A kdop_item_type_t; 0 none.
    uint32_t creation_kind = 0;
    std::vector<selection_item_t> selection;
    uint32_t rect_deselect = 0;
    float drag_pointer_y = 0.0f;
    owner_ptr_t<kdop_item_u> default_buildings;
    owner_ptr_t<kdop_item_u> default_model;
    owner_ptr_t<kdop_item_u> default_prefab;
    owner_ptr_t<kdop_item_u> default_road;
    owner_ptr_t<sign_item_u> default_sign;
    owner_ptr_t<kdop_item_u> default_map_overlay;
    owner_ptr_t<kdop_item_u> default_sound;
    owner_ptr_t<node_item_u> default_node;
    // Items whose geometry the controller's draw waits for.
    std::vector<link_ptr_t<kdop_item_u>> pending_items;

private:
    class item_link_t final : public item_editor_t {
    public:
        explicit item_link_t(core_editor_u& editor) : editor_(editor) {}
        int32_t edit_item_properties(kdop_item_u& item, bool defaults) override;
        void add_changed_item(kdop_item_u* item) override { editor_.add_changed_item(item); }
        int32_t edit_node_properties(node_item_u& node) override;

    private:
        core_editor_u& editor_;
    };

    // The open modeless property dialog.
    std::unique_ptr<editor_dialog_t> dialog_;
    item_link_t item_link_{*this};
    // Node (as stored in its record) to its position in `selection`; a size
    // that differs from the selection's means someone changed the array
    // directly, and the index is made again.
    mutable std::unordered_map<const void*, uint32_t> selection_index_;
    void sync_selection_index() const;
    // Tells the node's forward item whether the node is selected.
    static void tell_item_selected(node_item_u* node, bool selected);

public:
    bool paste_pending = false;
    uint32_t index_mode = IM_controller;
    // The selection writer's working arrays.
    std::vector<link_ptr_t<kdop_item_u>> copied_items;
    std::vector<link_ptr_t<kdop_item_u>> source_items;
    std::vector<link_ptr_t<node_item_u>> copied_nodes;
    uint32_t undo_count = 0;
    bool undo_pending = false;
    bool free_camera_to_ground = false;
    int32_t dialog_position[2] = {0, 0};
    uint32_t bug_note_cursor = 0;
    std::string bug_notes_path = "/home/bugs.txt";
    bool modified = false;
    uint32_t mode = EM_none;
    // 0 no chain, 1 a chain start node is set.
    uint32_t chain_state = 0;
    int32_t drag_start[3] = {0, 0, 0};
    int32_t cursor_position[3] = {0, 0, 0};
    bool panning = false;
    int32_t pan_start_camera[3] = {0, 0, 0};
    float pan_start_pointer[2] = {0.0f, 0.0f};
    // Written to the settings file after the settings float.
    uint32_t settings_words[2] = {8, 0};
    vec3_t marker_corners[8];
    // The start marker's and the background's render objects come with
    // the editor's drawing.
    uint32_t background_mode = 0;
    uint32_t background_colour = 0;
    owner_ptr_t<editor_data_u> editor_data;
    owner_ptr_t<top_camera_u> top_camera;
    owner_ptr_t<free_camera_u> free_camera;
    owner_ptr_t<ui::window_u> hud_window;
    owner_ptr_t<ui::window_u> pins_window;
    owner_ptr_t<ui::window_u> help_window;
    bool status_shows_item = false;
    // "/map/" and the file name; empty for a new map.
    std::string map_name;
    float new_node_height = 0.0f;
    float settings_float = 0.0f;
    std::vector<vec3_t> outline_points;
    bool brush_active = false;
    link_ptr_t<kdop_item_u> current_road;
    uint32_t brush_words[2] = {0, 0};
    bool rect_active = false;
    int32_t rect_start[3] = {0, 0, 0};
};

}  // namespace zarel
