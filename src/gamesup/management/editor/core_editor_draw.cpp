// What the editor draws into the 3D view every frame: the background plane,
// the map, the node markers, the start marker, the ghost of the item about
// to be made or the rubber band of a chain, the rectangle selection and the
// brush outline.
#include <cstring>

#include "game/management/pp_array.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/debug_lines_fixed.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/core_editor_draw.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_data.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_draw.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "render/debug_lines.h"
#include "render/draw_context.h"
#include "render/game_effect_packets.h"
#include "render/material.h"
#include "render/render_proto.h"
#include "system/cvar.h"
#include "system/log.h"
#include "zlcore/math/placement.h"

namespace zarel {

// A mesh of the editor's own: system-memory arrays drawn with a material and
// a model packet that places them.
struct core_editor_u::editor_mesh_t {
    sysmem_mesh_t mesh;
    // The model packet below is a bare pointer made by this array, so the array must live as long
    // as the mesh is drawn.
    shared_pp_array_t packets = make_pp_array();
    rynpp_model_u* model_packet = nullptr;
    resource_tie_t<material_u> material;

    // A missing packet array or material leaves the mesh usable but incomplete; draw checks for
    // both. Vertices and indices are filled in by the builders afterwards.
    editor_mesh_t(const char* material_name)
    {
        mesh.proto->packets = packets.get();
        model_packet = packets ? packets->create_model_packet() : nullptr;
        material = load_material(material_name);
        if (c_item_t* item = material ? material->get_item() : nullptr)
            mesh.proto->set_material(item);
    }
    // Without a material or indices nothing is added to the view. The packet gets its placement
    // before the mesh is handed over.
    void draw(r_draw_context_t& view, const placement_t& placement)
    {
        if (!material || mesh.indices.empty())
            return;
        if (model_packet)
            model_packet->set_placement(placement);
        view.add(mesh.proto.get(), 0.0f);
    }
};

// Defined here because the mesh type is complete only in this file, and the owning pointers to it
// need the full type to delete it.
core_editor_u::~core_editor_u() = default;

namespace {

// One pair for each of the eight box corners, in the order of marker_corners. The second four
// mirror the first.
const float start_box_tex[8][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
// Twelve triangles, two for each side of the box: the first six indices cover the side with
// corners 0, 1, 2 and 3.
const uint16_t start_box_indices[36] = {3, 0, 2, 2, 0, 1, 0, 4, 1, 1, 4, 5, 4, 7, 5, 5, 7, 6,
                                        2, 6, 3, 3, 6, 7, 1, 5, 2, 2, 5, 6, 3, 7, 0, 0, 7, 4};

// A node's cross and direction line, straight to the line pages in metres:
// the map draws 40,000 of them at a time.
void add_node_marker(const node_item_u& node, uint32_t colour)
{
    // Map positions count 256 steps to the metre, so 512 becomes 2.0.
    constexpr float cell = 1.0f / 256.0f;
    const float x = float(node.position[0]) * cell;
    const float y = float(node.position[1] + editor_marker_lift) * cell;
    const float z = float(node.position[2]) * cell;
    const float r = float(editor_marker_half_size) * cell;
    // The two diagonals of a level square around the node form the cross.
    const float a0[3] = {x - r, y, z - r}, a1[3] = {x + r, y, z + r};
    const float b0[3] = {x - r, y, z + r}, b1[3] = {x + r, y, z - r};
    const float from[3] = {x, y, z};
    // The line runs three times the direction vector: (0, 0, 1) ends 3 metres along z from the
    // node.
    const float to[3] = {x + node.direction.x * 3.0f, y + node.direction.y * 3.0f, z + node.direction.z * 3.0f};
    lines_add_segment(a0, a1, colour, nullptr);
    lines_add_segment(b0, b1, colour, nullptr);
    lines_add_segment(from, to, colour, nullptr);
}

// Meshes are drawn relative to the view origin, so map coordinates are moved by its negative: an
// origin x of 2560 steps gives -10 metres.
vec3_t placement_origin(const r_draw_context_t& view)
{
    return -fixed_to_metres(view.view_origin);
}

}  // namespace

editor_background_t make_editor_background(const editor_data_u* data, const std::string& map_name)
{
    // The cast picks the overload that takes entries; a bare nullptr would fit both. The result is
    // the default grid.
    if (!data)
        return make_editor_background(static_cast<const editor_background_entries_t*>(nullptr), map_name);
    const editor_background_entries_t entries{data->bcg_map_name, data->bcg_material, data->bcg_size_x,
                                              data->bcg_size_y,   data->bcg_offset_x, data->bcg_offset_y};
    return make_editor_background(&entries, map_name);
}

// Builds a level grid of 16 by 16 cells. By default a cell is 3750 wide, so the plane runs from
// -30000 to 30000 both ways. A map's entry replaces size, place and material together or not at
// all.
editor_background_t make_editor_background(const editor_background_entries_t* data, const std::string& map_name)
{
    editor_background_t out;
    float cell_x = 3750.0f, cell_z = 3750.0f, origin_x = -30000.0f, origin_z = -30000.0f;
    out.material = "/system/notfound/notfound.mat";
    if (data) {
        for (uint32_t i = 0; i < data->map_name.count(); ++i) {
            // The first entry of that name decides; whether it is used or turned down, the search
            // ends there.
            if (map_name != data->map_name[i].c_str())
                continue;
            // Every array must hold the entry; a shorter one would be read
            // past its end.
            if (i >= data->material.count() || i >= data->size_x.count() || i >= data->size_y.count() ||
                i >= data->offset_x.count() || i >= data->offset_y.count()) {
                log_error("[Editor] The background of '%s' is missing from some bcg_ arrays of the editor data; the "
                          "default grid is used.",
                          map_name.c_str());
                break;
            }
            const float sx = data->size_x[i], sy = data->size_y[i];
            const float ox = data->offset_x[i], oy = data->offset_y[i];
            if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(ox) || !std::isfinite(oy)) {
                log_error("[Editor] The background of '%s' has a size or offset that is no number; the default "
                          "grid is used.",
                          map_name.c_str());
                break;
            }
            // The offset is the middle of the plane: size 1600 with offset 100 gives cells of 100,
            // running from -700 to 900.
            cell_x = sx / 16.0f;
            cell_z = sy / 16.0f;
            origin_x = ox - sx / 2.0f;
            origin_z = oy - sy / 2.0f;
            out.material = data->material[i].c_str();
            break;
        }
    }
    // The side has to be 17, one vertex more than there are cells, since the indices below step to
    // the next row by adding 17.
    out.vertices.resize(editor_background_side * editor_background_side);
    for (uint32_t r = 0; r < editor_background_side; ++r)
        for (uint32_t c = 0; c < editor_background_side; ++c) {
            pt_vertex_t& v = out.vertices[r * editor_background_side + c];
            v.position[0] = origin_x + float(c) * cell_x;
            v.position[1] = -15.0f;
            v.position[2] = origin_z + float(r) * cell_z;
            // The coordinates run from 0 to 1 over the whole plane, so the material is laid across
            // it once rather than repeated in every cell.
            v.s = float(c) / 16.0f;
            v.t = float(r) / 16.0f;
        }
    out.indices.reserve(16 * 16 * 6);
    for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t c = 0; c < 16; ++c) {
            // Here b is the cell's first corner, b + 1 its neighbour, b + 17 the one in the next
            // row and b + 18 the one opposite. The first cell gives 0, 18, 17 and 0, 1, 18. The
            // last reaches 288, the last of the 289 vertices, well within 16 bits.
            const uint16_t b = uint16_t(r * editor_background_side + c);
            for (const uint16_t i : {b, uint16_t(b + 18), uint16_t(b + 17), b, uint16_t(b + 1), uint16_t(b + 18)})
                out.indices.push_back(i);
        }
    return out;
}

// Hovering wins over the start bit, so a hovered start node looks like any other hovered one.
uint32_t editor_node_colour(bool hovered, uint32_t node_flags)
{
    if (hovered)
        return 0xFF6464FFu;
    return (node_flags & 0x1u) ? 0xFFF05050u : 0xFFE010E0u;
}

// A stamp is left out only when the road has the flag and the column is negative; column 0 counts
// as drawn.
bool editor_stamp_drawn(const kdop_item_u& road, const stamp_item_u& stamp)
{
    return !((road.item_flags & 0x10000u) && stamp.column < 0);
}

// Null outside item creation, while a chain is under way and for kinds outside 1 to 20. In the
// chain case draw turns to the rubber band instead.
kdop_item_u* core_editor_u::ghost_item() const
{
    if (mode != EM_new_item || chain_state != 0 || creation_kind < 1 || creation_kind > 20)
        return nullptr;
    return get_default_item(creation_kind);
}

// The plain arrays stay in the editor, and the mesh receives its own converted copy of them,
// coloured white.
void core_editor_u::build_background()
{
    editor_background_t made = make_editor_background(editor_data.get(), map_name);
    background_vertices = std::move(made.vertices);
    background_indices = std::move(made.indices);
    background_material = made.material;
    background_mesh = std::make_unique<editor_mesh_t>(background_material.c_str());
    std::vector<sysmem_vertex_t>& vertices = background_mesh->mesh.vertices;
    vertices.resize(background_vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        std::memcpy(vertices[i].position, background_vertices[i].position, sizeof vertices[i].position);
        vertices[i].color = 0xFFFFFFFFu;
        vertices[i].tex_coord[0] = background_vertices[i].s;
        vertices[i].tex_coord[1] = background_vertices[i].t;
    }
    background_mesh->mesh.indices = background_indices;
}

// The box mesh is built even when the model exists; draw_start_marker takes the model first and
// falls back on the box.
void core_editor_u::build_start_marker()
{
    start_model.reset();
    // Missing editor data is treated like a missing model.
    model_desc_u* desc = editor_data ? editor_data->startpos_model.get() : nullptr;
    if (desc) {
        start_model.assign(desc->create_object(0, 0, model_packet_map_t{}, true));
        if (start_model && map_ctrl)
            map_ctrl->give_world_packets(*start_model.get(), 0);
    }
    start_mesh = std::make_unique<editor_mesh_t>("/material/editor/startpos.mat");
    std::vector<sysmem_vertex_t>& vertices = start_mesh->mesh.vertices;
    vertices.resize(8);
    for (int i = 0; i < 8; ++i) {
        vertices[i].position[0] = marker_corners[i].x;
        vertices[i].position[1] = marker_corners[i].y;
        vertices[i].position[2] = marker_corners[i].z;
        vertices[i].color = 0xFFFFFFFFu;
        vertices[i].tex_coord[0] = start_box_tex[i][0];
        vertices[i].tex_coord[1] = start_box_tex[i][1];
    }
    start_mesh->mesh.indices.assign(std::begin(start_box_indices), std::end(start_box_indices));
}

// Drawing copes with the empty pointers this leaves: background and start marker are simply not
// drawn until they are built again.
void core_editor_u::release_render_objects()
{
    start_model.reset();
    background_mesh.reset();
    start_mesh.reset();
}

// Mode 0 hides the background, mode 2 shows it and nothing else, and other values show it together
// with the map. The background needs no map, so it comes before the controller is tested.
void core_editor_u::draw(r_draw_context_t& view)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (background_mode != 0 && background_mesh)
        background_mesh->draw(view, placement_t{placement_origin(view), quat_t{}});
    if (background_mode == 2 || !controller)
        return;
    draw_outline_and_stamps(view);
    controller->render_map(view);
    const cvar_t* colbox = find_cvar("g_colbox");
    // Only the exact text "1" turns the boxes on; an unset variable leaves them off.
    const bool boxes = colbox && colbox->value && std::strcmp(colbox->value, "1") == 0;
    // Node markers follow the segments in the pool, so an item without a segment there shows none.
    for (segment_t* segment = controller->segment_pool.first(); segment;
         segment = segment_pool_list_t::next_of(segment)) {
        kdop_item_u* item = segment->owner.get();
        if (!item)
            continue;
        draw_item_nodes(view, item);
        if (boxes)
            segment_draw_collision_debug(*segment, item, view);
    }
    const core_camera_u* camera = controller->get_active_camera();
    // The class is checked before the cast because another camera may be active. Such a camera
    // counts as zoom 0, which also passes the start marker's test below.
    const float zoom = camera && unit_class_is_kind_of(camera, &edit_camera_u::descriptor)
                           ? static_cast<const edit_camera_u*>(camera)->get_zoom()
                           : 0.0f;
    generate_pins(zoom);
    if (mode == EM_new_item) {
        if (kdop_item_u* ghost = ghost_item()) {
            // The default node is moved to the cursor before the preview is drawn, so the position
            // is current for this frame.
            if (default_node)
                for (int i = 0; i < 3; ++i)
                    default_node->position[i] = cursor_position[i];
            ghost->draw_preview(&view);
        } else if (chain_state == 1 && chain_node) {
            // Both ends are raised by the same amount, so the band keeps its slope. The positions
            // are copied, leaving the chain's node where it is.
            const int32_t a[3] = {cursor_position[0], cursor_position[1] + editor_band_lift, cursor_position[2]};
            const int32_t b[3] = {chain_node->position[0], chain_node->position[1] + editor_band_lift,
                                  chain_node->position[2]};
            draw_line_fixed(b, a, editor_band_colour, nullptr);
        }
    }
    if (zoom < 0.35f)
        draw_start_marker(view);
    draw_selection_rectangle(view);
}

void core_editor_u::draw_start_marker(r_draw_context_t& view)
{
    const core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    // Works on a copy: the shift to the view origin must not reach the map's own start placement.
    placement_t at = controller->start_placement;
    at.position = at.position + placement_origin(view);
    if (model_object_u* model = start_model.get()) {
        model->node.set_world_placement(at);
        model->draw(view);
    } else if (start_mesh) {
        start_mesh->draw(view, at);
    }
}

void core_editor_u::draw_selection_rectangle(r_draw_context_t&)
{
    if (!rect_active)
        return;
    // The whole rectangle lies at the height where the drag began, whatever the cursor's height is
    // now.
    const int32_t y = rect_start[1];
    const int32_t x1 = rect_start[0], x2 = cursor_position[0], z1 = rect_start[2], z2 = cursor_position[2];
    // Corners 0 and 3 are opposite, as are 1 and 2, so the edges join 0-1, 0-2, 1-3 and 2-3.
    // Dragging in any direction works without sorting the ends.
    const int32_t corners[4][3] = {{x1, y, z1}, {x1, y, z2}, {x2, y, z1}, {x2, y, z2}};
    draw_line_fixed(corners[1], corners[0], 0xFFFFFFFFu, nullptr);
    draw_line_fixed(corners[2], corners[0], 0xFFFFFFFFu, nullptr);
    draw_line_fixed(corners[3], corners[1], 0xFFFFFFFFu, nullptr);
    draw_line_fixed(corners[3], corners[2], 0xFFFFFFFFu, nullptr);
}

void core_editor_u::draw_outline_and_stamps(r_draw_context_t&)
{
    if (brush_active) {
        // The points come in groups of four, one closed outline each, the first in its own colour.
        // An unfinished group is passed over: of 10 points, the last two are not drawn.
        for (size_t q = 0; q + 4 <= outline_points.size(); q += 4) {
            const uint32_t colour = q == 0 ? 0xFFFF00FFu : 0xFFFFFFFFu;
            for (size_t i = 0; i < 4; ++i) {
                // The remainder joins the fourth point back to the first. Copies are raised by
                // 0.2, so the stored outline keeps its height.
                vec3_t a = outline_points[q + i], b = outline_points[q + (i + 1) % 4];
                a.y += 0.2f;
                b.y += 0.2f;
                lines_add_segment(&a.x, &b.x, colour, nullptr);
            }
        }
    }
    // The stamps' own drawing comes with the stamps; which of them would be
    // drawn is decided here.
}

void core_editor_u::draw_item_nodes(r_draw_context_t&, kdop_item_u* item)
{
    // Markers appear only in the top camera below zoom 0.1. The negated comparison also turns away
    // a zoom that is not a number.
    if (!item || !in_top_camera() || !(top_camera->get_zoom() < 0.1f))
        return;
    for (uint32_t i = 0; i < item->get_node_count(); ++i) {
        const node_item_u* node = item->get_node(i);
        if (!node)
            continue;
        add_node_marker(*node, editor_node_colour(node == hover_node.get(), node->flags));
    }
}

void core_editor_u::draw_item_hooks(render_pipeline_t&)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    // Items draw their editor outlines as lines, in map coordinates.
    for (const item_link_list_t* list : {&controller->visible_items, &controller->cut_planes})
        for (auto* n = list->first(); n; n = list->next(n))
            if (kdop_item_u* item = n->element.get())
                item->draw_editor(nullptr);
}

}  // namespace zarel
