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
#include "render/pt_vertex.h"
#include "render/render_pipeline.h"
#include "render/zml_buffer.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_ctrl_u;
class editor_data_u;
class file_t;
class free_camera_u;
class editor_hud_hdl_u;
class kdop_item_u;
class model_object_u;
class node_item_u;
class r_draw_context_t;
class render_pipeline_t;
class sign_item_u;
class stamp_data_u;
struct segment_t;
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

// The import's check: every node from first_new on that lies exactly on a
// node before it, logged "[import] Node %u overlaps node %u" (old node,
// then new) for the first 1,000 pairs and then one line with the total;
// answers the number of pairs.
uint64_t report_node_overlaps(const core_ctrl_u& controller, uint32_t first_new);

// Where a save writes: a path of the mounted tree, or the save dialog to be
// asked; an empty path with no dialog writes nothing.
struct save_target_t {
    std::string path;
    bool needs_dialog = false;
};
// A manual save writes to the name (a bare file name goes to "/map/"), else
// to the map's own path; an autosave to "/map/autosave/" with the map's
// base name (or the default name) and the autosave extension.
save_target_t map_save_target(const std::string& name, const std::string& map_name, bool autosave,
                              const std::string& default_name, const std::string& extension);
// The file name after the last "/" or "\", without its extension.
std::string map_base_name(const std::string& map_name);
// Letters, digits, "_", "-", "." and "/" only, and not empty: a name a
// console line can carry.
bool map_preview_name_allowed(const std::string& name);
// A base name a build may clear and fill: not empty, no "..", "/" or "\".
bool map_build_name_allowed(const std::string& base);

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
    // The three windows: the pins and the HUD shown, the help hidden; a
    // window whose script fails to load stays null.
    virtual void setup_ui();
    virtual void draw_selection_rectangle(r_draw_context_t& view);
    virtual void draw_outline_and_stamps(r_draw_context_t& view);
    // The frame's pins, then (top camera) its labels; nothing with
    // background mode above 1 (core_editor_pins.cpp).
    virtual void draw_pins();
    // The node crosses and directions, in the top camera below zoom 0.1.
    virtual void draw_item_nodes(r_draw_context_t& view, kdop_item_u* item);
    // The background, the map, the markers, the ghost or rubber band and
    // the rectangle; with background mode 2 only the background.
    virtual void draw(r_draw_context_t& view);
    // Every non-segment item's and cut plane's editor drawing.
    virtual void draw_item_hooks(render_pipeline_t& pipeline);
    // Null here; the game's editor makes its settings dialog.
    virtual std::unique_ptr<editor_dialog_t> create_settings_dialog() { return nullptr; }
    // Pointer editing (core_editor_pointer.cpp), only in the top camera.
    // Buttons 1 left, 2 right, 4 middle; modifiers Shift 0x03, Alt 0x0C,
    // Ctrl 0x30; the pointer -1..1 over the view, y upward.
    virtual void on_button_down(uint32_t button, uint32_t modifiers);
    virtual void new_item_click(uint32_t modifiers);
    virtual void move_item_click(uint32_t modifiers);
    virtual void delete_click();
    virtual void properties_click(uint32_t modifiers, bool node_properties);
    virtual void on_button_up(uint32_t button);
    // Map files (core_editor_map_io.cpp). Open and new ask to save a
    // modified map first (Yes, No, Cancel); a failed save or Cancel stops
    // them. A map that does not load leaves an empty map.
    virtual void open_map(const char* name);
    virtual void load_map(const char* name);
    // False when nothing was saved (logged, and told in the status line):
    // the file and its copies then are as they were.
    virtual bool save_map(const char* name, bool autosave, bool build);
    virtual void new_map();
    // 1 the top camera, 2 the free camera, current in the controller; other
    // kinds do nothing.
    virtual void switch_camera(uint32_t kind);

    // The editor's own operations of drawing and pointer editing.
    void on_pointer_move(float x, float y);
    void add_sign_click();
    // The default item of the item's kind takes its properties (a road's
    // stamps emptied).
    void set_as_defaults(kdop_item_u* item);
    void set_mode(uint32_t m);
    void set_creation_kind(uint32_t k);
    // Only while the top camera is current.
    void set_nudge_step(float metres);
    float nudge_step() const;
    // Only in mode 1 with a kind 1..20: 0 back, 1 forward.
    void step_default_definition(uint32_t direction);
    // The height (metres) of the horizontally nearest node of the items
    // with a segment; 0 without any.
    float height_at(float x, float z) const;
    // An existing node within 0.1 m of the cursor, else a new one.
    node_item_u* node_at_cursor();
    // The background plane for the open map's background entry, or the
    // default grid.
    void build_background();
    void draw_start_marker(r_draw_context_t& view);
    // Shows the help window when it is hidden.
    void show_help();
    // The frame's pins and labels made afresh (core_editor_pins.cpp): in
    // the top camera the map's pins below zoom 0.1 and the city labels; in
    // every camera the selected and hovered pins.
    virtual void generate_pins(float zoom);
    // The status line tells of the item that starts at the hovered node,
    // and keeps that text until the pointer leaves the node.
    virtual void update_status();
    // The HUD window's handler, or null.
    editor_hud_hdl_u* hud_handler() const;
    // Whether the top camera is the controller's current camera.
    bool in_top_camera() const;
    // Teardown of the render objects.
    void release_render_objects();
    void build_start_marker();
    // The default item the New Item ghost shows, or null (no ghost): only
    // in mode 1 with no chain begun and a kind that has a default item.
    kdop_item_u* ghost_item() const;

    // The drag steps of the pointer move.
    void drag_selection(bool vertical);
    void drag_sign();
    void height_step(float y);
    // Degrees: heading, pitch, roll.
    void turn_step(const vec3_t& angles);
    // Removes a node no item holds (one a refused click made).
    void drop_loose_node(node_item_u* node);
    // The distance shown beside a road being drawn is also given times this.
    float length_scale = 1.0f;
    ~core_editor_u() override;

    // The pointer as the last move left it.
    float pointer_position[2] = {0.0f, 0.0f};
    // The background plane: 17 x 17 vertices, two triangles per cell.
    std::vector<pt_vertex_t> background_vertices;
    std::vector<uint16_t> background_indices;
    std::string background_material;
    struct editor_mesh_t;
    std::unique_ptr<editor_mesh_t> background_mesh;
    std::unique_ptr<editor_mesh_t> start_mesh;
    // The editor data's start marker model, drawn in place of the box.
    owner_ptr_t<model_object_u> start_model;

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
    // The dialog of the item's kind from the table; 0 for a kind without one.
    int32_t open_item_dialog_of(kdop_item_u& item, bool defaults);
    // The items' view of the editor.
    item_editor_t* item_link() { return &item_link_; }

    // Items whose geometry an edit changed, once each, in the order of
    // their first change: the map build rebuilds them.
    void add_changed_item(kdop_item_u* item);
    std::vector<link_ptr_t<kdop_item_u>> changed_items;

    // The map build: every item of the controller's item array gets a
    // segment built outside the pool to completion, whose data file is
    // then written under "/map/<map name>/" (items without pieces write
    // none), after that folder's ".sbd" files are cleared. Each step logs
    // its progress and shows it in the open progress box. A name that is
    // empty or names another folder builds nothing (a warning box).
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
    // An undo snapshot of a kind (undo_kind_t) before the operation changes
    // the map; kinds 2 and 8 name the item made (null: the last item).
    virtual void save_undo(uint32_t kind, kdop_item_u* item = nullptr);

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
    std::vector<link_ptr_t<node_item_u>> copied_sources;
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

    // Road stamps, material replacement and selection-wide settings
    // (core_editor_stamps.cpp).
    // The cell of the brush: row along the road, column +c the c-th quad to
    // the right, -c to the left.
    int32_t stamp_row = 0;
    int32_t stamp_column = 0;
    // The brush's stamp definition (an index into the resource server's
    // stamps) and the terrain material of new stamps.
    uint32_t stamp_index = 0;
    uint32_t stamp_material = 0;
    // The cell under the pointer (cursor_position): with a selection only
    // on the selected nodes' roads, else on the roads whose segments lie
    // under it; sets brush_active, stamp_row, stamp_column, current_road
    // and the outline of the brush's stamp there. Without a stamp definition
    // at stamp_index no cell is found.
    void find_stamp_cell();
    bool find_stamp_cell_in_segment(segment_t* segment, int32_t& row, int32_t& column);
    // The brush's stamp definition; null when there is none at stamp_index
    // (then the brush finds and places nothing).
    stamp_data_u* brush_stamp() const;
    // A click on the brush's cell of current_road: adds a stamp to an empty
    // cell; with remove, takes the cell's stamp away (or adds one to an
    // empty cell).
    void place_stamp(bool remove);
    // The stamp of the brush's cell through the Select Stamp dialog.
    void edit_stamp();
    // The brush's stamp and material through the Select Stamp dialog.
    void choose_stamp();
    // Every material the selected nodes' forward items use, once each in
    // order of discovery: a road's right, left and centre terrain material,
    // its road material marked 0xFF000000, its stamps' materials; a
    // prefab's node terrain materials.
    void collect_selection_materials(std::vector<int32_t>& out) const;
    // The items replace_selection_materials changes: the live roads and
    // prefabs that are forward items of selected nodes, once each.
    std::vector<kdop_item_u*> material_items() const;
    // found[c] becomes replacements[c], entry after entry, in every item of
    // material_items(); undo snapshot of kind 7 of exactly those items.
    void replace_selection_materials(const std::vector<int32_t>& found, const std::vector<int32_t>& replacements);
    // The view-distance class (0-3) of every selected node's forward item;
    // nothing needs building again, but the map is modified.
    void set_selection_view_class(uint32_t view_class);
    // The mask set or cleared on every selected road, each updated around
    // its node.
    void set_selection_road_flags(uint32_t mask, bool set);
    void open_replace_dialog();
    // The snapshot (kind 7) of exactly the items a material replacement
    // changes.
    virtual void save_material_undo(const std::vector<kdop_item_u*>& items);
    // The Find dialog's jump to the first city item (in item order) of
    // entry i of the resource server's cities; none such: nothing.
    virtual void jump_to_city(uint32_t index);

public:
    // Undo (core_editor_undo.cpp): a stack of snapshot files numbered from
    // 0, undo_count high, in a folder of this editor's own that no other
    // user or editor can reach. No redo, no depth limit.
    // Pops the newest snapshot and puts back what it holds; a snapshot
    // that does not read whole leaves the map as it is (logged).
    void restore_undo();
    // A snapshot of the kind: the kind word, then its content.
    bool write_undo_snapshot(file_t& file, uint32_t kind, kdop_item_u* item);
    // One snapshot's content put back: false (logged) when it does not read
    // whole, the map then as it was.
    bool apply_undo_snapshot(file_t& file);
    // Deletes this editor's snapshots; undo_count 0.
    void clear_undo();
    // The first live entry of the controller's array with the serial.
    node_item_u* find_node_by_serial(uint32_t serial) const;
    kdop_item_u* find_item_by_serial(uint32_t serial) const;
    // The native path of snapshot n; empty when the folder cannot be made.
    std::string undo_file_path(uint32_t number);
    // The snapshot contents after the kind word.
    bool write_undo_nodes(file_t& file);
    bool write_undo_last_item(file_t& file, kdop_item_u* item);
    bool write_undo_deleted_items(file_t& file);
    bool write_undo_rotations(file_t& file);
    bool write_undo_quarter_turn(file_t& file);
    bool write_undo_materials(file_t& file);
    // Each reader checks the whole content before it changes the map:
    // false (logged) leaves the map as it was.
    bool read_undo_nodes(file_t& file);
    bool read_undo_created(file_t& file);
    bool read_undo_deleted_items(file_t& file);
    bool read_undo_rotations(file_t& file);
    bool read_undo_quarter_turn(file_t& file);
    bool read_undo_materials(file_t& file);
    bool read_undo_split(file_t& file);

    // The selection writer (core_editor_clipboard.cpp): the items that
    // begin at selected start nodes as a core map stream, each shared node
    // once; the map itself is never changed. False on a write error.
    bool write_selection(file_t& stream, bool recentre, bool core_only);
    node_item_u* copy_node_for_writing(node_item_u* node);
    // To "/home/~clpbrd.mbd", kept across runs.
    void copy_selection();
    // The clipboard's items under the pointer.
    void paste();
    // The selection as a map file of the map folder the user picks.
    void export_selection(bool core_only);
    static constexpr const char* clipboard_path = "/home/~clpbrd.mbd";

    // Import and the post-load pass (core_editor_import.cpp). Offset in
    // 1/256 m.
    void import_map(const int32_t offset[3]);
    // Loads the map file at the path into the map, moved by the offset,
    // and reports nodes that land exactly on nodes of the map; false when
    // it did not open or read (the map then as it was).
    bool import_map_file(const std::string& path, const int32_t offset[3]);
    // Spawned items from `first` on are dropped and made again by their
    // prefabs; trees rebuilt, items and nodes numbered.
    void post_load(uint32_t first);
    // The HUD's status line; a log line until the HUD shows it.
    virtual void show_status(const std::string& text);

    // The map in the file (read from its position) with the editor block
    // after it: false, leaving an empty map, when it does not load.
    bool load_map_from(file_t* file, const std::string& path);
    // Leaving and previewing, and the save's preparation
    // (core_editor_map_io.cpp). True when the operation may go on.
    bool save_prompt();
    void quit_editor();
    void preview_map();
    void open_settings_dialog();
    // Roads joined end to start share one chain id, from 100000 on.
    void number_road_chains();
    // Node flag 8 on both nodes of every no-traffic road, on no other node.
    void mark_no_traffic_nodes();
    // The map's segment files under "/map/<base name>/" with the progress
    // box; a base name that is empty or names another folder is refused.
    void build_map();
    // The current camera to a place of the map (editor_cameras.cpp); the
    // top camera keeps its zoom's height. An index past the array does
    // nothing.
    void jump_to_item(uint32_t index);
    void jump_to_node(uint32_t index);
    void jump_to_position(const vec3_t& position);
    void jump_to_start();

    // The writer's copies, owned while it runs, and each source node's
    // position in copied_sources.
    owner_array_t<kdop_item_u> copied_item_owners;
    owner_array_t<node_item_u> copied_node_owners;
    std::unordered_map<const node_item_u*, uint32_t> copied_source_index;
    // Native folder of the snapshots; empty until the first one.
    std::string undo_folder;
    // Set while a snapshot is applied: the operations it runs write none.
    bool applying_undo = false;
    std::string status_text;
    // While a material snapshot is written: the items it holds, in place of
    // the selection's.
    const std::vector<kdop_item_u*>* material_undo_items = nullptr;

    // Pins and labels (core_editor_pins.cpp). Positions go to the screen
    // through the view-projection; width and height are the back buffer's.
    void node_pins(uint32_t width, uint32_t height, const mat4_t& view_projection);
    // kind_filter: an item kind, or -1 for every kind.
    void item_pins(uint32_t width, uint32_t height, const mat4_t& view_projection, int32_t kind_filter);
    void sign_pins(uint32_t width, uint32_t height, const mat4_t& view_projection);
    void cut_plane_pins(uint32_t width, uint32_t height, const mat4_t& view_projection);
    void item_labels(uint32_t width, uint32_t height, const mat4_t& view_projection);
    // The mark-up of a city label of the text at the projected point (X
    // from the left, Yd from the top, pixels): centred by its characters
    // and lifted 50 pixels.
    static std::string city_label_markup(float x, float y_down, const char* text);
    // The two mark-up buffers (128 and 32 KiB), made with the first frame;
    // their contents live one frame.
    std::unique_ptr<zml_buffer_t> pins_buffer;
    std::unique_ptr<zml_buffer_t> labels_buffer;
    std::unique_ptr<render_pipeline_t> pins_pipeline;
    // The frame's pins in the drawing window's canvas units.
    std::unique_ptr<zml_buffer_t> pins_draw_buffer;
    // Segments of the last frame found without an item: each is logged
    // once while it stays so.
    std::vector<const segment_t*> itemless_segments;
};

}  // namespace zarel
