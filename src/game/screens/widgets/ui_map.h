// The road map: a top-down view of the roads around the player's truck with
// icons for gas stations, parking places, road numbers and the job's end
// point, city names and an arrow for the truck. It collects the map items
// around its centre only when the centre has moved far enough; between two
// collections the roads scroll with the camera and the compiled icons and
// labels are shifted on screen.
#pragma once

#include <cstdint>

#include "game/screens/widgets/ui_map_segment.h"
#include "game/screens/widgets/ui_pip.h"
#include "render/material.h"
#include "render/render_proto.h"
#include "render/zml_bin_buffer.h"
#include "ui/ui_view.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/kdop_bounds.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/token.h"

namespace zarel {

class core_ctrl_u;
class core_prefab_item_u;
class core_road_item_u;
class kdop_item_u;
class node_item_u;
class zml_buffer_t;

// Looks straight down onto the ground plane: a quarter turn about -x.
extern const quat_t map_camera_rotation;

class ui_map_u : public ui::view_u {
    ZL_UNIT_CLASS_CUSTOM(ui_map_u, ui::view_u)

    struct ico_item_t {
        vec3_t position{};
        int32_t kind = -1;
        token_t token{};
    };

    enum icon_kind_t : int32_t {
        ICO_gas_station = 0,
        ICO_road_number = 8,
        ICO_city = 10,
        ICO_end_point = 11,
        ICO_parking = 12,
    };

    static constexpr uint32_t zoom_level_count = 5;
    static constexpr float zoom_extents[zoom_level_count] = {900.0f, 4000.0f, 8500.0f, 28500.0f, 55000.0f};
    // Any collected centre is nearer than this, so the next update collects.
    static constexpr float far_away = 666666.625f;
    // Gas stations nearer than 200 m to a shown one join it.
    static constexpr float gas_merge_distance_sq = 40000.0f;

    static constexpr uint32_t road_terrain_flag = 0x10000;
    static constexpr uint32_t road_half_step_flag = 0x1000000;
    static constexpr uint32_t road_hidden_flag = 0x2000000;
    static constexpr uint32_t prefab_hidden_flag = 0x20000;
    static constexpr uint32_t city_hidden_flag = 0x1;

    // Texture bands of the road material.
    static constexpr uint32_t band_road = 0;
    static constexpr uint32_t band_end = 1;
    static constexpr uint32_t band_marking = 3;

    // The junction definitions that have shapes of their own.
    static const token_t link_a_prefab_name;
    static const token_t link_b_prefab_name;
    static const token_t bent_1_prefab_name;
    static const token_t bent_2_prefab_name;
    static const token_t branch_prefab_name;
    static const token_t crossing_prefab_name;

    static constexpr const char* road_material_path = "/material/ui/map/road.mat";
    static constexpr const char* player_material_path = "/material/ui/map/player.mat";
    static constexpr const char* gas_material_path = "/material/ui/map/gas_ico.mat";
    static constexpr const char* road_number_material_format = "/material/ui/map/road/road_%s.mat";
    static constexpr const char* end_point_material_path = "/material/ui/map/end_point.mat";
    static constexpr const char* parking_material_path = "/material/ui/map/parking_ico.mat";

    // Scratch mark-up of one icon layout.
    static constexpr uint32_t icon_scratch_size = 128 * 1024;
    static constexpr uint32_t label_scratch_size = 64 * 1024;

    ui_map_u();
    ~ui_map_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The area flag, then the road material (a held one let go first).
    void init_after_load() override;
    void geometry_pass(render_pipeline_t* pipeline) override;

    // --- The view.
    // Centres the map on the point (collecting when it moved far enough)
    // and turns the truck arrow with the orientation. Without a controller
    // the active one is used.
    void update_position(const vec3_t& position, const quat_t& orientation);
    void update_position(const vec3_t& position, const quat_t& orientation, core_ctrl_u* controller);
    // Levels 0-4; a higher one is held to 4 with an error line.
    void set_zoom_level(uint32_t level);
    // The next update collects anew.
    void invalidate();
    // The collection around the centre.
    void rebuild();
    void rebuild(core_ctrl_u* controller);
    // The walk of one tree below the node, keeping its own stack of nodes.
    void collect_items(core_ctrl_u& controller, const kdop_bounds_t* node, const kdop_bounds_t& query);
    // The items the last walk listed, in its order.
    void collect_walked_items(core_ctrl_u& controller);
    // One item met by the walk.
    void collect_item(core_ctrl_u& controller, kdop_item_u* item);
    // The end point of the active job, or the uncoupled trailer.
    void add_end_point(core_ctrl_u* controller);
    void append_icon(array_dyn_t<ico_item_t>& list, const vec3_t& position, int32_t kind, token_t token);
    void merge_gas_station(const vec3_t& position);

    // --- The drawing.
    void draw(const pip_frame_t& frame);
    void layout_icons(const mat4_t& view_projection);
    // The point's place in UI units inside the area: x, y and the distance
    // from the area's top; false (out untouched) when it projects with w 0.
    // Without a point the world origin is projected.
    static bool project_to_view(const vec3_t* point, const mat4_t& matrix, const rect_t& area, float out[3]);
    // The label offset of a city at the view's zoom level; 0 for a missing
    // entry, logged once per city.
    float city_offset(token_t city, const array_t<float>& offsets, const char* which);

    // --- The geometry.
    ui_map_segment_t& current_segment();
    void emit_quad(ui_map_segment_t& segment, uint32_t colour, uint32_t band);
    void add_road(core_road_item_u* road);
    // The junction builder chosen by node count and definition name.
    void add_prefab(core_prefab_item_u* prefab);
    void add_prefab_links(core_prefab_item_u* prefab, const uint32_t (*pairs)[2], uint32_t pair_count);
    void add_t_junction(core_prefab_item_u* prefab);
    void add_branch_junction(core_prefab_item_u* prefab);
    void add_crossing(core_prefab_item_u* prefab);
    void add_bent_junction(core_prefab_item_u* prefab, uint32_t variant);
    // Empties segments, releasing their prototypes.
    void release_segments();
    // The prototypes that draw the compiled icons and labels between two
    // layouts (see markup_protos).
    void make_markup_protos();
    void release_markup_protos();

    ui_map_vertex_t marker_vertices[4];
    array_dyn_t<ui_map_segment_t> segments;
    resource_tie_t<material_u> road_material;
    vec3_t centre{0.0f, 0.0f, 0.0f};
    vec3_t rebuild_centre{far_away, far_away, far_away};
    quat_t camera_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float extent = 2000.0f;
    uint32_t zoom_level = 0;
    uint32_t road_colour = 0xFF73FAFFu;
    string_dyn_t font_name;
    bool icons_dirty = true;
    array_dyn_t<ico_item_t> icons;
    array_dyn_t<ico_item_t> gas_icons;
    zml_bin_buffer icon_buffer;
    zml_bin_buffer label_buffer;
    float last_origin_screen[2] = {0.0f, 0.0f};
    float rebuild_threshold_sq = 100.0f;
    float marker_size = 30.0f;
    float road_half_width = 10.0f;
    float icon_half_width = 12.0f;
    float icon_half_height = 12.0f;
    smart_proto_t marker_proto;

    // A bad prefab is reported once per collection.
    bool prefab_error_logged = false;
    // Cities whose label offsets were found short, reported once each.
    array_dyn_t<token_t> short_offset_cities;
    // Collections run so far (the benchmark and tests read it).
    uint32_t collection_count = 0;
    // Tree nodes waiting in the collection's walk; kept between walks.
    array_dyn_t<const kdop_bounds_t*> walk_stack;
    // Item indices of the leaves one walk met; kept between walks.
    array_dyn_t<uint32_t> walk_items;
    // What draws icon_buffer and then label_buffer until the next layout:
    // one prototype per run of compiled batches of one material whose
    // vertices lie back to back in the buffer's block (every image and
    // every label starts a batch of its own), made once per layout, so that
    // a steady frame submits a handful of prototypes the render front
    // already knows instead of a fresh one per batch. markup_ranges holds
    // what their vertex references point at. Without them (no memory) the
    // buffers draw themselves.
    array_dyn_t<smart_proto_t> markup_protos;
    array_dyn_t<zml_bin_buffer::range_t> markup_ranges;
    bool markup_protos_made = false;
};

}  // namespace zarel
