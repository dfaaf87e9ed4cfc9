// The map controller: the one object that owns a loaded map (its items,
// nodes and spatial trees), the map's run-time services (segment pool,
// visible and active item lists, shadow and no-weather areas, water levels,
// collision areas, the physics world, the cameras) and the map file. Several
// may be alive at once (a menu map and a drive): everything below the game's
// top level reaches its controller through its owner or an argument, and the
// hookups through the controller their owner publishes to them.
//
// Stand-ins it leans on, kept in their final places:
// the resource server loads nothing yet, no controller has traffic,
// the segment caches draw nothing. The game's packet, sky and material hooks come with the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamesup/hookup/hookup_controller.h"
#include "gamesup/management/box_tree_builder.h"
#include "gamesup/management/decal_batches.h"
#include "gamesup/management/light_sprites.h"
#include "gamesup/segment/segment.h"
#include "gamesup/traffic/core_traffic.h"
#include "render/render_target.h"
#include "zlcore/collections/lists/list_dyn.h"
#include "zlcore/math/kdop_bounds.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class camera_manager_u;
class core_camera_u;
class core_editor_u;
class item_editor_t;
class core_projected_texture_u;
class core_resource_server_u;
class file_t;
class kdop_item_u;
class map_write_context_t;
class model_hookup_u;
class model_object_u;
class model_template_u;
class node_item_u;
class physics_data_u;
class physics_scene_t;
class physics_server_t;
class r_draw_context_t;
class render_view_t;
class segment_cache_u;
class segment_cache_cube_u;
class segment_neighbourhood_t;
class sign_item_u;
class tr_light_item_u;
class traffic_light_timer_u;
class vehicle_defaults_u;
class vehicle_storage_u;
class window_file_t;

using item_link_list_t = list_dyn_t<link_ptr_t<kdop_item_u>>;
using prepare_clock_t = uint64_t (*)();

// A registered shadow-area item: inside the rectangle turned by the
// direction, below the area's height, the sun's light is scaled by the
// day or night value.
struct shadow_area_t {
    link_ptr_t<kdop_item_u> item;
    float half_size_x = 0.0f;
    float half_size_z = 0.0f;
    vec3_t position{0.0f, 0.0f, 0.0f};
    vec3_t direction{0.0f, 0.0f, 0.0f};
    float inside_day = 1.0f;
    float inside_night = 1.0f;
};

// A registered no-weather item: no rain falls inside it.
struct no_weather_area_t {
    link_ptr_t<kdop_item_u> item;
    float width = 0.0f;
    float height = 0.0f;
    vec3_t position{0.0f, 0.0f, 0.0f};
    vec3_t direction{0.0f, 0.0f, 0.0f};
};

// A reflecting water surface at one height, shared by every segment whose
// water lies within half a metre of it.
struct drawable_data_t {
    render_target_t target;
    // "/procedural/precise_water" + a number + ".tobj".
    std::string texture_name;
    uint32_t references = 0;
    float level = 0.0f;
};

// An area whose collision is built at the next update.
struct collision_area_t {
    vec3_t centre{0.0f, 0.0f, 0.0f};
    vec3_t extents{0.0f, 0.0f, 0.0f};
};

// One step of the loading screen: the map reader calls it for every 10,000th
// record of each of its passes, with the record and the pass's count.
using loading_step_t = void (*)(uint64_t current, uint64_t total);
// The game installs its loading screen's step; none until it does.
void set_map_loading_step(loading_step_t step);
// One step of the installed loading screen, if any (the world definitions'
// load takes one per kind).
void map_loading_advance(uint64_t current, uint64_t total);

class core_ctrl_u : public unit_t, public hookup_controller_t {
    ZL_UNIT_CLASS_CUSTOM(core_ctrl_u, unit_t)

    // The map version this code writes, and reads unless a file says other.
    static constexpr uint32_t map_version = 609;
    static constexpr uint32_t map_end_marker = 0xB0CAC0CA;
    static constexpr uint32_t tree_count = 4;
    static constexpr uint32_t view_class_count = 3;
    static constexpr float default_prepare_budget_ms = 20.0f;
    static constexpr float default_view_range = 350.0f;
    static constexpr uint32_t unlimited_segments = 0xFFFFFFFF;
    static constexpr uint32_t default_segment_release_batch = 8;
    static constexpr uint32_t max_water_levels = 2;
    // Item and node indices are 24-bit.
    static constexpr uint32_t max_index_count = 0x1000000;

    // The controller made last; null once that one is gone, even while an
    // older one lives on. For the game's top level alone (the game process, which waits for the old map
    // to go before it starts another); nothing below it may ask, since with
    // two maps alive it names only one of them.
    static core_ctrl_u* current();

    core_ctrl_u();
    ~core_ctrl_u() override;
    // Lets go of everything, in reverse: lists, arrays, trees, segment pool,
    // storages, physics, caches, cameras.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The game's identity of its map files, supplied by the game's
    // controllers.
    virtual uint64_t get_game_id() const = 0;
    virtual uint32_t get_game_map_version() const = 0;
    virtual bool accept_game_map_version(uint32_t version) const = 0;
    // Kinds 1-4, 7-12, 17, 20 and 22.
    virtual bool is_core_item_type(uint32_t kind) const;
    // The physics world, the noise tables (held until the teardown) and the
    // vegetation pattern tree (built again); the unit roots come with the
    // game.
    virtual void start();
    virtual void draw(r_draw_context_t* view);
    // The map drawn for a view: boxes, tree walks, the segment pass, the
    // segment cache, the visible list and the ground decals its items laid.
    void render_map(r_draw_context_t& view);
    // The visibility, keep and segment keep boxes of the view's classes; a
    // controller that sees the map otherwise (the editor's top view) gives
    // its own.
    virtual void compute_view_boxes(const r_draw_context_t& view);
    // The reflection cube's view: the items and complete segments around
    // the view within 1.5 x distance, drawn into it.
    void render_cube_view(r_draw_context_t& view, float distance, float fov_degrees);
    // The scene a cab's mirror shows, drawn for the context into the view:
    // the map alone here; the game adds its eye and sky.
    virtual void draw_mirror_scene(render_view_t& view, r_draw_context_t& context);
    // Every pooled segment's item taken again by both caches, and its
    // detail pieces dropped.
    void refresh_cached_segments();
    virtual void render();
    virtual void prepare_frame();
    // Once per frame: the active items, the queued collision areas, the
    // physics world's steps, the traffic light clock, the segment cache, the
    // segment material switch.
    virtual void update(float dt);
    // The start of a frame: nothing spent of the prepare budget yet.
    virtual void pre_update();
    // True: the resource server reads every definition; false: only the
    // game's data.
    virtual void load_resources(bool definitions);
    virtual void load_vehicle_definitions();
    // Only the trailers with the flag set.
    virtual void load_vehicle_storages(bool trailers_only);
    virtual void free_vehicle_data();
    // The map file. The offset (null for none, else three int32 in 1/256 m)
    // moves everything loaded (the editor's import); a node it would move
    // out of the int32 range fails the load. A load that answers false
    // leaves the controller with the map it held before.
    virtual bool load_map(file_t* file, const int32_t* offset);
    virtual bool save_map(file_t* file);
    // The map saved to a path through a temporary file beside it, which
    // replaces the file there only once it is whole: what a map maker's own
    // save uses.
    bool save_map_file(const char* path);
    // Every item and node told its position in the controller's arrays, as
    // a save writes them and the editor finds them after a load.
    void number_items_and_nodes();
    // N / 10000 + M / 10000 of a map this controller accepts, else 0.
    virtual uint32_t check_map_file(const char* path);
    // Null outside the editor.
    virtual core_editor_u* get_editor() const;
    // What the items ask of the editor; null outside the editor.
    virtual item_editor_t* get_item_editor() const { return nullptr; }
    // Takes the segment's item out of both segment caches.
    virtual void uncache_segment(segment_t* segment);
    // The active camera's, or zero without one.
    virtual vec3_t get_camera_position() const;
    virtual const int32_t* get_camera_fixed_position() const;
    // Resets the active camera when asked, then gives it the viewport's size.
    virtual void update_camera_view(bool reset);
    // Told by the camera manager before it switches to another mode.
    virtual void camera_mode_changed(uint32_t mode) { (void)mode; }
    // Six generations of copies beside the map: ".bak_0" the newest. False
    // at the first copy that fails (every file stays whole): the map is then
    // not to be saved over.
    virtual bool backup_map_file(const char* path);
    // The 24-bit index of an item or a node; all ones for null.
    virtual uint32_t get_item_index(const kdop_item_u* item) const;
    virtual uint32_t get_node_index(const node_item_u* node) const;
    // "Cannot find given node to remove !" when the node is not in the array.
    virtual void remove_node(node_item_u* node);
    // Whether a live cut plane of the last view pass hides the item.
    virtual bool cut_planes_hide(const kdop_item_u* item) const;
    // The cost of driving from one node to the next over the given length;
    // the length unless a controller weighs it.
    virtual float route_edge_weight(const node_item_u* from, const node_item_u* to, float length) const;
    // The best route from start to goal over the nodes that roads and
    // prefabs join: its length in metres (capped at 3.37e38), -1 when the
    // goal cannot be reached; the path from the goal back to the start. A
    // null start or goal answers -1 and leaves the path as it was.
    float find_route(node_item_u* start, node_item_u* goal, std::vector<node_item_u*>& path);
    // The lane number of a point beside a road's centre curve, with its
    // fraction (positive right of the road's direction); 0 off roads.
    float lane_offset_at(const kdop_item_u* item, const vec3_t& point) const;
    // The same for count points on one item, searched side by side.
    virtual void lane_offsets_at(const kdop_item_u* item, const vec3_t* points, uint32_t count, float* lanes) const;
    // Roads and prefabs whose segment became ready or that left the view.
    virtual void register_road(kdop_item_u* road);
    virtual void unregister_road(kdop_item_u* road);
    virtual void register_prefab(kdop_item_u* prefab);
    virtual void unregister_prefab(kdop_item_u* prefab);
    virtual vec3_t get_player_position() const;
    virtual quat_t get_player_rotation() const;
    // Empties the map and puts the versions back to a new controller's.
    virtual void clear_map();
    // The items set and clear their own active flag.
    virtual void add_active(kdop_item_u* item);
    virtual void remove_active(kdop_item_u* item);
    virtual void clear_active();
    virtual void add_shadow_area(kdop_item_u* item, const vec3_t& position, const vec3_t& direction,
                                 float half_size_x, float half_size_z, float inside_day, float inside_night);
    virtual void remove_shadow_area(kdop_item_u* item);
    // The first area holding the point: its night or day value; else 1.
    virtual float shadow_value_at(const vec3_t& point) const;
    virtual void add_no_weather_area(kdop_item_u* item, const vec3_t& position, const vec3_t& direction, float width,
                                     float height);
    virtual void remove_no_weather_area(kdop_item_u* item);
    virtual bool is_in_no_weather_area(const vec3_t& point) const;
    virtual core_camera_u* get_active_camera() const;
    // Into the custom slot, switched to at once.
    virtual void set_active_camera(core_camera_u* camera);
    // True when the volume misses the keep box of the view class.
    virtual bool is_outside_keep_box(const kdop_bounds_t& volume, uint32_t view_class) const;
    // Starts a walk that switches the pool's segments over about 20 seconds.
    virtual void set_night(bool night);
    // The day or night materials of one segment.
    virtual void switch_segment_materials(segment_t* segment) = 0;
    // The game's tests on the flag word of a piece's material effect, which
    // decide the piece flags of segment geometry: bit 0x10 (median, kerb
    // and building pieces stay out of the surfaces), any of 0x50010 (model
    // and prefab pieces likewise), any of 0x83000 (the pass test of prefab
    // pieces) and the 0x700000 bits equal to 0x100000 (projected textures
    // take the piece's second material).
    virtual bool effect_test_no_surface(uint32_t effect_flags) const = 0;
    virtual bool effect_test_model_no_surface(uint32_t effect_flags) const = 0;
    virtual bool effect_test_pass(uint32_t effect_flags) const = 0;
    virtual bool effect_test_secondary_projection(uint32_t effect_flags) const = 0;
    // The item factory: a new item of a kind code in the current unit
    // system, or null (logged) for a kind it cannot make.
    virtual owner_ptr_ret_t<kdop_item_u> new_item(uint32_t kind) = 0;
    // A new node in slot `index` of the node array; an index outside the
    // array is a broken contract.
    virtual node_item_u* create_node_at_index(uint32_t index);
    // g_detail_veg: 0 none, 1 medium, other values full.
    int32_t get_detail_vegetation() const override;
    virtual int64_t get_game_time_minutes() const;
    virtual float get_rain_intensity() const;
    // What the vehicles' odometers count per driven kilometre; a game
    // controller may scale it.
    virtual float get_odometer_factor() const;
    virtual float get_fog_density() const;
    virtual core_traffic_u* get_traffic() const;
    // The collision group of the game material bound to the substance; 13
    // for an index of 256 or more or a substance without one.
    virtual uint32_t get_substance_collision_group(uint32_t substance) const;
    // The location's highest traffic speed in m/s (41.666 until a location
    // sets it); prefabs size the radius vehicles announce themselves in.
    virtual float get_traffic_speed_max() const;
    virtual vec3_t get_light_position() const;
    virtual vec3_t get_light_direction() const;
    virtual float get_shadow_intensity() const;
    virtual void set_fog_enabled(int32_t enabled);
    // The packets the game gives particle and light-sprite prototypes; none
    // here.
    const packet_array_t* get_world_packets() const override;
    // The packets of light sprites placed in view space already (their
    // camera must not turn them again); here the world packets.
    virtual const packet_array_t* get_view_space_packets() const;
    // The packet list a segment piece of the packet set is drawn with: sets
    // 1 and 2 the per-variant lists, 3 the second list, any other the
    // default list; at least two entries (slot 1 takes the segment's model
    // packet), or null for none. Here every set has the world packets.
    virtual const packet_array_t* get_segment_packets(uint32_t packet_set) const;
    // A model object of the map takes a copy of the world packets and a
    // model packet of its own, which its draw places at its node; a
    // non-zero packet index (a road's tunnel type) would add the game's
    // extra packet number index - 1, which comes with the game.
    void give_world_packets(model_object_u& object, uint32_t packet_index) override;
    // Signs and traffic lights of this map's roads and prefabs, which reach
    // the controller through the one that made them.
    virtual owner_ptr_ret_t<sign_item_u> create_sign_item();
    virtual owner_ptr_ret_t<tr_light_item_u> create_tr_light_item();
    // Billboards and tree leaves have no drawing of their own in any
    // controller; the hookups still hand them over.
    void register_billboard(void* published, model_hookup_u* manager) override;
    void draw_tree_leaf(r_draw_context_t& view, model_template_u* model, const placement_t& placement,
                        float sway) override;

    // Puts an item the factory made into a slot of the item array (grown
    // already), with its index: the item belongs to this controller's map
    // from then on.
    template <typename T>
    T* place_item(uint32_t slot, owner_ptr_ret_t<T>& item)
    {
        T* placed = item.get();
        adopt_item(slot, item, placed);
        return placed;
    }
    // The same at the end of the array; null (logged) when it can take no
    // more.
    template <typename T>
    T* append_item(owner_ptr_ret_t<T>& item)
    {
        const uint32_t slot = items.count();
        if (slot >= max_index_count || !items.set_count(slot + 1)) {
            log_no_room_for_item();
            return nullptr;
        }
        return place_item(slot, item);
    }

    // The first node within 0.1 m of the point (metres), else a new node
    // there, appended.
    node_item_u* find_or_create_node(const vec3_t& position);
    // A new node at the end of the node array at an exact position (1/256
    // m); null (logged) when the array can take no more.
    node_item_u* append_node(const int32_t position[3]);

    // Builds at once the collision of what overlaps the cube around the
    // centre whose edge is the largest extent; roads and prefabs only with
    // the flag.
    void build_collision_around(const vec3_t& centre, const vec3_t& extents, bool roads_and_prefabs_only);
    // For the next update.
    void queue_collision_area(const vec3_t& centre, const vec3_t& extents);

    // The index of the level within 0.5 m, shared; -1 (logged) past two.
    int32_t acquire_water_level(float level);
    void release_water_level(float level);
    // The number in the name of the level's render target.
    int32_t water_texture_number(uint32_t index) const;

    // Null (logged) when the pool is full.
    segment_t* alloc_segment();
    // Its geometry released (the owner told unless private), then gone. A
    // segment of another pool is a broken contract.
    void free_segment(segment_t* segment);
    // A pooled segment was used: to the front of the pool's list.
    void touch_segment(segment_t& segment);
    void free_all_segments();
    // The one segment outside the pool, for operations that need geometry
    // without keeping it; asking again replaces the previous one.
    segment_t* make_scratch_segment();

    // Queues a light sprite for the next draw_light_sprites (kinds in
    // light_sprites.h).
    void add_light_sprite(const r_draw_context_t& view, model_template_u* model, const placement_t& placement,
                          uint32_t kind, float intensity, uint32_t colour) override;
    void draw_light_sprites(r_draw_context_t& view, bool mirror, float scale);

    // Rebuilds the four trees from the item array; run after every change
    // of the array before the next walk.
    void rebuild_kdop_trees();
    const box_tree_t& tree(uint32_t index) const { return trees_[index]; }

    // The item's prepare with over_budget telling whether the frame's budget
    // is spent; its duration is added to the spent time.
    void timed_prepare(kdop_item_u* item);
    // Hands the texture every item below the root (a tree's) whose segment
    // is complete and that overlaps the texture's box.
    void collect_projected_items(core_projected_texture_u& texture, const kdop_bounds_t& box,
                                 const kdop_bounds_t* root);
    // Copies of the segment items overlapping the neighbourhood's bounds
    // (its own item left out) into its neighbour list, by the copy makers
    // of their kinds.
    void collect_neighbour_copies(segment_neighbourhood_t& neighbourhood);
    // Takes a reference to the item into the visible list, once.
    void add_visible(kdop_item_u* item);
    // The node of a road (not terrain only) or prefab item near the point
    // (1/256 m) that is closest within the radius (metres), or null.
    node_item_u* find_nearest_node(const int32_t point[3], float radius);

    owner_ptr_t<camera_manager_u> camera_manager;
    owner_array_t<kdop_item_u> items;
    item_link_list_t active_items;
    list_dyn_t<shadow_area_t> shadow_areas;
    list_dyn_t<no_weather_area_t> no_weather_areas;
    owner_array_t<node_item_u> nodes;
    float view_range = default_view_range;
    // New segments go to the end; use moves them to the front.
    segment_pool_list_t segment_pool;
    uint32_t segment_count = 0;
    uint32_t segment_limit = unlimited_segments;
    item_link_list_t visible_items;
    item_link_list_t cut_planes;
    owner_ptr_t<segment_cache_u> segment_cache;
    owner_ptr_t<segment_cache_cube_u> segment_cache_cube;
    owner_ptr_t<core_resource_server_u> resource_server;
    placement_t start_placement;
    std::vector<std::unique_ptr<drawable_data_t>> water_levels;
    bool night = false;
    // The game clock's speed in force, which the game sets each frame.
    float time_compression = 1.0f;
    // Minutes by which the traffic's drivers read the clock differently:
    // each switches its head lights up to half of it early.
    float lighting_time_spread = 0.0f;
    // The day and night switch's walk over the pool: the next segment and
    // the segments per second; the generation counts the changes, and a
    // segment stamped with an older one has not been switched yet.
    segment_t* switch_walk = nullptr;
    float switch_rate = 0.0f;
    uint32_t material_generation = 0;
    float prepare_spent_ms = 0.0f;
    float prepare_budget_ms = default_prepare_budget_ms;
    // The microsecond clock of the timed prepare and the segment pass; tests
    // put in their own.
    prepare_clock_t prepare_clock;
    uint32_t segment_release_batch = default_segment_release_batch;
    // The game process's visibility counter: trees 1 and 3 are walked
    // while it is 0.
    uint32_t visibility_counter = 0;
    // Whether the segment cache drew anything for the last view.
    bool cache_drawn = false;
    light_sprite_queue_t light_sprites;
    // The ground decals drawn for a view, one batch a material; the map
    // drawing hands them to the view after the items.
    decal_batch_list_t decal_batches;
    owner_array_t<core_camera_u> camera_storage;
    // The vehicle definitions: chassis, sound groups, the tyre and gear
    // name units, interiors, accessories, upgrades, add-ons, defaults.
    owner_array_t<unit_t> chassis;
    owner_array_t<unit_t> sound_groups;
    owner_array_t<unit_t> vehicle_definitions;
    owner_array_t<unit_t> interiors;
    owner_array_t<unit_t> accessories;
    owner_array_t<unit_t> upgrades;
    owner_array_t<unit_t> upgrade_addons;
    owner_array_t<vehicle_defaults_u> vehicle_defaults;
    owner_ptr_t<vehicle_storage_u> trailer_storage;
    owner_ptr_t<vehicle_storage_u> truck_storage;
    owner_ptr_t<vehicle_storage_u> traffic_trailer_storage;
    owner_ptr_t<vehicle_storage_u> traffic_car_storage;
    owner_ptr_t<vehicle_storage_u> traffic_truck_storage;
    std::unique_ptr<physics_server_t> physics_server;
    std::unique_ptr<physics_scene_t> physics_scene;
    owner_ptr_t<physics_data_u> physics_data;
    // The class-0 visibility box of the last view.
    kdop_bounds_t near_view_box;
    // Per view class: the visibility boxes, keep boxes and segment keep
    // boxes of the last view (three records each).
    array_dyn_t<kdop_bounds_t> visibility_boxes;
    array_dyn_t<kdop_bounds_t> keep_boxes;
    array_dyn_t<kdop_bounds_t> segment_keep_boxes;
    owner_ptr_t<traffic_light_timer_u> traffic_light_timer;
    std::vector<collision_area_t> collision_areas;
    uint32_t current_map_version = map_version;
    uint32_t game_map_version = 0;
    // Squared metres: beyond it, signs and traffic lights of short view
    // distance draw only their lamps. The game's drawing lowers it for one
    // of its passes.
    float short_distance_squared = 90000.0f;
    // Whether items preload their resources in init_after_load: cleared
    // here, set by the commands that start a drive or the editor.
    uint8_t preload_resources = 0;
    // Whether update steps the physics world; a drive steps it itself,
    // after its actor has moved the truck.
    bool steps_physics_in_update = true;

private:
    bool read_map_records(file_t* file, window_file_t* window, const int32_t* offset, uint64_t file_size);
    bool write_map_records(file_t* file, const map_write_context_t& context);
    void adopt_item(uint32_t slot, owner_ptr_ret_t<unit_base_t>& owner, kdop_item_u* item);
    static void log_no_room_for_item();
    void free_trees();
    void load_vehicle_storage(owner_ptr_t<vehicle_storage_u>& storage, const char* path,
                              const unit_descriptor_t* vehicle_class);
    void init_physics();
    void start_segment_tables();
    void stop_segment_tables();
    void advance_material_switch(float dt);
    bool switch_walk_running() const;
    void switch_stale_segment(segment_t& segment);
    void run_segment_pass(r_draw_context_t& view);
    void draw_visible_items(r_draw_context_t& view);
    // No collision data, jobs finished, and either an ownerless segment
    // far from the view or one whose item left its segment keep box.
    bool segment_freeable(const segment_t& segment, const vec3_t& view_position) const;

    box_tree_t trees_[tree_count];
    // Freed segments kept for reuse, so the pool's churn allocates nothing.
    segment_pool_list_t spare_segments_;
    uint32_t spare_count_ = 0;
    std::unique_ptr<segment_t> scratch_segment_;
    // Whether this controller holds the noise tables (from its start).
    bool holds_segment_tables_ = false;
    // The cube pass's lists, made at its first use.
    std::unique_ptr<std::vector<segment_t*>> cube_segments_;
    std::unique_ptr<std::vector<kdop_item_u*>> cube_items_;
};

// The helpers of the road items' traffic code: a traffic curve's value at t
// is its base, moved by t times its rate when the rate is steeper than 1;
// the percentage is the same on the second pair, times 0.01.
float curve_value_at(const core_traffic_u::curve_t& curve, float t);
float curve_percent_at(const core_traffic_u::curve_t& curve, float t);

// The route search's measures: the length of the step between two nodes
// through the item that joins them (a road its length, or 3.37e38 against a
// one-way road's direction; a prefab the way through the mean of its nodes;
// 0 for other kinds and for nodes no item joins), the lesser where both of
// the first node's items join them; and the straight distance between two
// nodes, in metres.
float edge_length(const node_item_u* from, const node_item_u* to);
float straight_distance(const node_item_u* a, const node_item_u* b);

}  // namespace zarel
