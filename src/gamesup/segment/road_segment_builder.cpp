// The road builder: the visual step, whose job meshes the road surface, its
// kerbs, lines, terrain and railings, and the second pass (neighbourhood,
// vegetation, detail vegetation, signs).
#include <cmath>
#include <memory>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/road_builders.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gamesup/segment/surface_transition.h"
#include "gamesup/segment/terrain_cells.h"
#include "gamesup/world/prefab_desc_file.h"
#include "render/game_effect_packets.h"
#include "system/log.h"

namespace zarel {

namespace {

// Takes a road segment from empty to finished over repeated calls, with segment.build_step telling
// each call where to go on. The first call counts the rows, fills a road_build_data_t, makes the
// pieces with their sizes and materials and sends the mesh job; a later call, once no job is
// pending, adds the joint and cracks, drops the build data and sets the visual flag. The second
// pass goes on from step 2, alternating between preparing data, sending a job and finishing its
// result. Counts must precede the pieces, and the pieces the job.
constexpr float half_step_limit = 2.5f;
constexpr float full_step_limit = 7.5f;
// One row each 5 m with half steps and one each 15 m without; the two shortest lengths above are
// half of such a step.
constexpr float half_step_rows_per_metre = 0.2f;
constexpr float full_step_rows_per_metre = 0.06666667f;
constexpr float longest_road = 1000.0f;
// A road's second pass may add the vegetation pieces.
constexpr uint32_t second_pass_pieces = 4;

// Values of build_step during the visual step. The next value, 2, is where road_second_pass_step
// takes over, so a further visual step would have to move that pass too.
enum road_visual_step_t : uint32_t { VISUAL_start = 0, VISUAL_wait_for_mesh = 1 };

// The rows of a road of this length, or 0 (logged) when it is too short or
// too long to be built.
uint32_t road_step_count(const core_road_item_u& road, uint32_t item_index)
{
    const bool half = road.item_flags & ROAD_half_step;
    const float length = road.length;
    // Written as a negated comparison so that a length that is not a number is refused as well.
    if (!(length >= (half ? half_step_limit : full_step_limit))) {
        log_error("Road segment is too short! (%u)", item_index);
        return 0;
    }
    if (length > longest_road) {
        const vec3_t at = road.start_node()->position_metres();
        log_error("Road segment length exceeded 1000m (%g, %g, %g)", double(at.x), double(at.y), double(at.z));
        return 0;
    }
    // Rounded up, so a step is never longer than its nominal length: 52 m gives 3.47 and so 4
    // steps, or 10.4 and so 11 with half steps.
    const float product = length * (half ? half_step_rows_per_metre : full_step_rows_per_metre);
    const uint32_t steps = uint32_t(std::ceil(product));
    if (steps == 0)
        log_error("Road segment is too short! (%u)", item_index);
    return steps;
}

// Must find as many lines as road_lines lists, or road_build_lines stops the program. Both centre
// lines, the outer pair and inner style 2 make 8 lines; over 11 rows that is 8 * 2 * 11 = 176
// vertices and 8 * 6 * 10 = 480 indices.
uint32_t line_count_vertices(const road_look_u& look, uint32_t rows, uint32_t& indices)
{
    const uint32_t steps = rows - 1;
    uint32_t lines = 0;
    if (look.center_line_right_style != 0)
        ++lines;
    if (look.center_line_left_style != 0)
        ++lines;
    if (look.outer_line_style != 0)
        lines += 2;
    if (look.inner_line_style == 2)
        lines += 4;
    else if (look.inner_line_style != 0)
        lines += 2;
    indices = lines * 6 * steps;
    return lines * 2 * rows;
}

// The piece's flag 4 when the effect of its material asks projected
// textures for its second material too.
void flag_secondary_projection(const core_ctrl_u* controller, segment_data_t& piece)
{
    if (controller && controller->effect_test_secondary_projection(proto_effect_flags(piece.proto.get())))
        piece.flags |= SEGP_secondary_projection;
}

void flag_no_surface(const core_ctrl_u* controller, segment_data_t& piece)
{
    if (controller && controller->effect_test_no_surface(proto_effect_flags(piece.proto.get())))
        piece.flags |= SEGP_no_surface;
}

c_item_t* item_of(const resource_tie_t<material_u>& material)
{
    return material ? material->get_item() : nullptr;
}

c_item_t* item_of(const resource_tie_t<resource_unit_u>& resource)
{
    return resource ? resource->get_item() : nullptr;
}

// A piece appended with its final sizes; false when an array cannot grow.
bool append_sized_piece(segment_t& segment, uint32_t vertices, uint32_t indices)
{
    // On failure the piece may already have been appended, so a caller has to give up the whole
    // build rather than try again on the same segment.
    segment_data_t* piece = segment_append_piece(segment);
    return piece && piece->vertices.set_count(vertices) && piece->indices.set_count(indices);
}

struct road_materials_t {
    resource_tie_t<material_u> road;
    resource_tie_t<material_u> right_transition;
    resource_tie_t<material_u> left_transition;
};

road_materials_t strip_materials(const core_road_item_u& road, const core_resource_server_u* server,
                                 const road_build_data_t& data)
{
    road_materials_t made;
    made.road = road.get_road_material(server);
    if (!server) {
        made.right_transition = made.left_transition = made.road;
        return made;
    }
    const int16_t right_terrain = int16_t(road.right.terrain_shader);
    const int16_t left_terrain = int16_t(road.left.terrain_shader);
    // A side without terrain has nothing to blend into and keeps the road's own material.
    made.right_transition = data.right_terrain_quads != 0
                                ? get_terrain_transition(made.road, server->get_terrain_material(right_terrain), false)
                                : made.road;
    // Equal terrain on both sides shares one transition. Both sides need quads, since otherwise
    // one of the two is the plain road material.
    if (right_terrain == left_terrain && data.right_terrain_quads >= 1 && data.left_terrain_quads >= 1)
        made.left_transition = made.right_transition;
    else
        made.left_transition = data.left_terrain_quads != 0
                                   ? get_terrain_transition(made.road, server->get_terrain_material(left_terrain), false)
                                   : made.road;
    return made;
}

// Pieces 0 to 2, the median and its transitions, kerbs, lines, the joint
// piece, cracks and terrain, each with its final sizes and (unless the
// segment is private) its material.
bool road_allocate_pieces(segment_t& segment, const core_road_item_u& road, road_build_data_t& data)
{
    const core_ctrl_u* controller = road.controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    const road_look_u& look = *road.look.get();
    const uint32_t steps = data.steps;
    const uint32_t rows = steps + 1;
    const bool shoulders = data.section.shoulders;
    const bool city = road.item_flags & ROAD_city;
    // A private segment gets the same pieces and sizes but no materials.
    const bool set_up = !(segment.flags & SEGF_private);
    const road_materials_t materials = strip_materials(road, server, data);

    // A joint piece takes the first step's quads of the surface.
    const uint32_t surface_steps = data.joint ? steps - 1 : steps;
    // These three come first so that they land on the fixed ROAD_PIECE_ indices. Without
    // shoulders, 10 steps give the surface 4 * 11 = 44 vertices and 120 indices; with a joint it
    // has 108, and the joint piece's own 12 make up the rest.
    if (!append_sized_piece(segment, (shoulders ? 8 : 4) * rows, (shoulders ? 24 : 12) * surface_steps) ||
        !append_sized_piece(segment, 2 * rows, 6 * steps) || !append_sized_piece(segment, 2 * rows, 6 * steps))
        return false;
    if (set_up) {
        segment_setup_piece_render(segment, ROAD_PIECE_surface, item_of(materials.road), SEGMENT_PACKETS_default);
        c_item_t* right = nullptr;
        c_item_t* left = nullptr;
        // In a city the strips are sidewalks, with a null item where the road's flags ask for
        // none; elsewhere they blend the road into the terrain.
        if (city) {
            if (data.right_strip_material && server)
                right = item_of(server->get_sidewalk_material(int16_t(road.right.sidewalk), data.item_index));
            if (data.left_strip_material && server)
                left = item_of(server->get_sidewalk_material(int16_t(road.left.sidewalk), data.item_index));
        } else {
            right = item_of(materials.right_transition);
            left = item_of(materials.left_transition);
        }
        segment_setup_piece_render(segment, ROAD_PIECE_right_strip, right, SEGMENT_PACKETS_default);
        segment_setup_piece_render(segment, ROAD_PIECE_left_strip, left, SEGMENT_PACKETS_default);
        for (int32_t piece : {ROAD_PIECE_surface, ROAD_PIECE_right_strip, ROAD_PIECE_left_strip})
            flag_secondary_projection(controller, segment.pieces[uint32_t(piece)]);
    }

    if (look.road_offset > 0.0f) {
        segment.median_piece = int32_t(segment.pieces.count());
        // Set before either piece exists, so the median and its transition must be appended one
        // right after the other.
        data.median_transition_piece = segment.median_piece + 1;
        if (!append_sized_piece(segment, 2 * rows, 6 * steps) || !append_sized_piece(segment, 4 * rows, 12 * steps))
            return false;
        if (set_up) {
            const int16_t centre = int16_t(road.center_material);
            const resource_tie_t<material_u> centre_material =
                server ? server->get_terrain_material(centre) : resource_tie_t<material_u>();
            segment_setup_piece_render(segment, segment.median_piece, item_of(centre_material),
                                       SEGMENT_PACKETS_default);
            flag_no_surface(controller, segment.pieces[uint32_t(segment.median_piece)]);
            resource_tie_t<material_u> transition;
            // Reuses a side's transition when the median has the same terrain. The side must have
            // quads, because without them its transition is only the road material.
            if (data.right_terrain_quads >= 1 && centre == int16_t(road.right.terrain_shader))
                transition = materials.right_transition;
            else if (data.left_terrain_quads >= 1 && centre == int16_t(road.left.terrain_shader))
                transition = materials.left_transition;
            else
                transition = get_terrain_transition(materials.road, centre_material, false);
            segment_setup_piece_render(segment, data.median_transition_piece, item_of(transition),
                                       SEGMENT_PACKETS_default);
        }
    }
    if (city) {
        // The count before the append is the index of the new piece. Roads outside a city skip
        // this, and road_build_kerbs takes a kerb_piece of -1 as no kerbs.
        segment.kerb_piece = int32_t(segment.pieces.count());
        if (!append_sized_piece(segment, data.kerb_vertices, data.kerb_indices))
            return false;
        if (set_up) {
            const resource_tie_t<material_u> kerb =
                server ? server->get_kerb_material(road.road_material, data.item_index) : resource_tie_t<material_u>();
            segment_setup_piece_render(segment, segment.kerb_piece, item_of(kerb), SEGMENT_PACKETS_default);
            flag_no_surface(controller, segment.pieces[uint32_t(segment.kerb_piece)]);
        }
    }
    const road_def_u* definition = server ? server->road.get() : nullptr;
    if (data.line_vertices != 0) {
        data.line_piece = int32_t(segment.pieces.count());
        if (!append_sized_piece(segment, data.line_vertices, data.line_indices))
            return false;
        if (set_up)
            segment_setup_piece_render(segment, data.line_piece,
                                       definition ? item_of(definition->road_lines) : nullptr,
                                       SEGMENT_PACKETS_default);
        segment.pieces[uint32_t(data.line_piece)].flags |= SEGP_no_surface;
    }
    if (data.joint) {
        // Kept outside the pieces array and sized for a single step: two rows of 8 or 4 vertices,
        // with the indices the surface gave up.
        segment.joint_piece = std::make_unique<segment_data_t>();
        if (!segment.joint_piece->vertices.set_count(shoulders ? 16 : 8) ||
            !segment.joint_piece->indices.set_count(shoulders ? 24 : 12))
            return false;
    }
    if (data.crack_vertices != 0) {
        data.crack_piece = int32_t(segment.pieces.count());
        if (!append_sized_piece(segment, data.crack_vertices, data.crack_indices))
            return false;
        if (set_up)
            segment_setup_piece_render(segment, data.crack_piece,
                                       definition ? item_of(definition->road_cracks) : nullptr,
                                       SEGMENT_PACKETS_default);
        segment.pieces[uint32_t(data.crack_piece)].flags |= SEGP_no_surface;
    }
    const uint32_t terrain_vertices = data.right_terrain_vertices + data.left_terrain_vertices;
    if (terrain_vertices > 0) {
        // Both sides share this one piece. Only its vertices are sized here;
        // segment_setup_terrain_pieces runs later, once this function has succeeded.
        segment.first_terrain_piece = int32_t(segment.pieces.count());
        segment.terrain_piece_count = 1;
        segment_data_t* terrain = segment_append_piece(segment);
        if (!terrain || !terrain->vertices.set_count(terrain_vertices))
            return false;
        for (segment_vertex_t& vertex : terrain->vertices)
            vertex.colour = 0xFF000000u;
    }
    return true;
}

// Algorithm of the set-up: the counts first, then the pieces.
bool road_prepare_build_data(segment_t& segment, core_road_item_u& road, road_build_data_t& data)
{
    const uint32_t steps = data.steps;
    const uint32_t rows = steps + 1;
    const road_look_u& look = *road.look.get();
    const bool city = road.item_flags & ROAD_city;
    if (city) {
        // Only both bits together mean a side without sidewalk material: 0x400 alone still gives
        // the right side one, 0xC00 does not.
        data.right_strip_material = (road.item_flags & 0xC00) != 0xC00;
        data.left_strip_material = (road.item_flags & 0x300) != 0x300;
        // Six strips with two vertices per row and one quad per step, the layout road_build_kerbs
        // writes.
        data.kerb_vertices = 12 * rows;
        data.kerb_indices = 36 * steps;
    } else {
        data.right_strip_material = data.left_strip_material = true;
    }
    data.line_vertices = line_count_vertices(look, rows, data.line_indices);
    const core_road_item_u* previous = road.previous_road();
    // A joint is needed only where the road before this one has another material, and a private
    // segment does without.
    data.joint = previous && previous->road_material != road.road_material && !(segment.flags & SEGF_private);

    data.right_terrain_quads = road_side_quad_count(road.right, data.item_index);
    data.left_terrain_quads = road_side_quad_count(road.left, data.item_index);
    // A grid has one more column of vertices than quads, so 4 quads over 11 rows need 55. No quads
    // must give 0 rather than a lone column, as the terrain piece is made only for a count above
    // 0.
    data.right_terrain_vertices = data.right_terrain_quads ? (data.right_terrain_quads + 1) * rows : 0;
    data.left_terrain_vertices = data.left_terrain_quads ? (data.left_terrain_quads + 1) * rows : 0;
    segment_assign_stamp_slots(road, segment, data);
    railing_prepare_records(data, road, steps);

    if (road.item_flags & ROAD_cracks) {
        // Whole division drops the remainder: 7 full steps give 3 pairs, so 24 vertices and 36
        // indices. A road too short for one pair gets 0 and with it no crack piece.
        const uint32_t pairs = road.item_flags & ROAD_half_step ? steps / 4 : steps / 2;
        data.crack_vertices = 8 * pairs;
        data.crack_indices = 12 * pairs;
    }
    if (!road_allocate_pieces(segment, road, data))
        return false;
    road_collect_prefab_terrain(road, data);
    return true;
}

void set_up_origin(segment_t& segment, const core_road_item_u& road)
{
    // Both nodes are used without a check, so this may run only after segment_build_road has
    // tested has_curve.
    const node_item_u& start = *road.start_node();
    const node_item_u& end = *road.end_node();
    segment.centre = (start.position_metres() + end.position_metres()) * 0.5f;
    segment.set_origin(start.position);
    if (auto* packet = dynamic_cast<segment_pp_model_u*>(segment.packet.get()))
        packet->place_absolute(segment.origin);
}

// Returns false when the length is refused or a piece cannot be made; build_step then stays at
// VISUAL_start and no job has been sent.
bool road_visual_start(segment_t& segment, core_road_item_u& road)
{
    const uint32_t item_index = road_item_index(road);
    const uint32_t steps = road_step_count(road, item_index);
    if (steps == 0)
        return false;
    set_up_origin(segment, road);
    segment.build_data.reset();
    auto data = std::make_unique<road_build_data_t>();
    data->road = &road;
    data->item_index = item_index;
    data->steps = steps;
    segment.step_count = steps;
    road_make_cross_section(data->section, road, steps);
    const core_ctrl_u* controller = road.controller();
    if (const road_def_u* definition = controller && controller->resource_server
                                           ? controller->resource_server->road.get()
                                           : nullptr) {
        data->full_line_width = definition->full_line_width;
        data->broken_line_width = definition->broken_line_width;
    }
    // The reference is taken before the move, which leaves data empty; the object itself stays
    // where it is and now belongs to the segment.
    road_build_data_t& kept = *data;
    segment.build_data = std::move(data);
    if (!road_prepare_build_data(segment, road, kept)) {
        log_error("[segment] Road %u: the pieces of its segment cannot be made.", item_index);
        return false;
    }
    segment_setup_terrain_pieces(segment, kept, road);
    if (!railing_allocate_pieces(road, segment, kept)) {
        log_error("[segment] Road %u: the pieces of its segment cannot be made.", item_index);
        return false;
    }
    // Sent last, because the job fills the arrays allocated above. The new build_step makes the
    // following calls wait for it.
    segment.submit_visual_job(std::make_unique<segment_build_job_t>(segment, segment_build_job_t::road_mesh));
    segment.build_step = VISUAL_wait_for_mesh;
    return true;
}

void road_visual_finish(segment_t& segment, core_road_item_u& road)
{
    road_build_data_t& data = road_build_data(segment);
    if (segment.flags & SEGF_private) {
        segment.joint_piece.reset();
    } else {
        if (data.joint)
            road_build_joint(segment, data);
        road_build_cracks(segment, data);
    }
    // The joint and cracks are the last readers of the build data. The reference data dangles from
    // here on.
    segment.build_data.reset();
    // Must be set before the seams are fixed, since segment_fix_neighbour_seams returns at once
    // for a road without this flag.
    segment.flags |= SEGF_visual_done;
    if (segment.first_terrain_piece != -1 && !(segment.flags & SEGF_private))
        segment_fix_neighbour_seams(road);
}

road_surroundings_t surroundings_of(const core_road_item_u& road, std::vector<const sign_model_u*>& signs)
{
    road_surroundings_t around;
    const road_side_t* sides[2] = {&road.right, &road.left};
    const uint32_t item_index = road_item_index(road);
    for (int i = 0; i < 2; ++i) {
        around.sides[i].quad_count = road_side_quad_count(*sides[i], item_index);
        for (uint32_t s = 0; s < road_side_t::vegetation_count; ++s)
            around.sides[i].schemes[s] = sides[i]->vegetation[s].get();
        around.sides[i].side_model = sides[i]->model.get();
    }
    for (uint32_t i = 0; i < road.signs.count(); ++i)
        if (const sign_item_u* sign = road.signs.at(i))
            signs.push_back(sign->definition.get());
    around.signs = signs;
    return around;
}

void submit_second_pass_job(segment_t& segment, uint32_t kind)
{
    segment.submit_job(std::make_unique<segment_build_job_t>(segment, kind));
}

// The terrain edge point count of every node of a prefab at one end of the
// road, in its descriptor's node order; the terrain builder takes a node
// with none as a node without terrain. Nothing for anything but a prefab
// whose descriptor was read.
void collect_prefab_terrain(kdop_item_u* neighbour, std::vector<uint32_t>& counts)
{
    // Cleared first so that counts of an earlier neighbour do not remain when there is no prefab
    // now.
    counts.clear();
    const auto* prefab = dynamic_cast<const core_prefab_item_u*>(neighbour);
    const uint8_t* descriptor = prefab ? prefab->descriptor_data() : nullptr;
    if (!descriptor)
        return;
    const uint32_t nodes = prefab_file::node_count(descriptor);
    counts.reserve(nodes);
    for (uint32_t i = 0; i < nodes; ++i)
        counts.push_back(prefab_file::node(descriptor, i).terrain_points);
}

}  // namespace

// The previous neighbour is the backward item of the start node and the next one the forward item
// of the end node. A missing node counts as no neighbour and leaves an empty list.
void road_collect_prefab_terrain(const core_road_item_u& road, road_build_data_t& data)
{
    const node_item_u* start = road.start_node();
    const node_item_u* end = road.end_node();
    collect_prefab_terrain(start ? start->backward_item.get() : nullptr, data.previous_prefab_terrain);
    collect_prefab_terrain(end ? end->forward_item.get() : nullptr, data.next_prefab_terrain);
}

road_build_data_t& road_build_data(segment_t& segment)
{
    auto* data = dynamic_cast<road_build_data_t*>(segment.build_data.get());
    if (!data)
        ZL_FATAL("A road's visual step runs without its build data.");
    return *data;
}

uint32_t road_item_index(const core_road_item_u& road)
{
    const core_ctrl_u* controller = road.controller();
    return controller ? controller->get_item_index(&road) : road.item_index();
}

// Reads the stored count as signed 16 bits and brings it into 0 to 63, so 70 becomes 63 and
// 0xFFFF, read as -1, becomes 0. Mesh sizes and the second pass both use it, which keeps their
// grids equal.
uint32_t road_side_quad_count(const road_side_t& side, uint32_t item_index)
{
    constexpr int32_t most = 63;
    const int32_t stored = int16_t(side.quad_count);
    if (stored < 0 || stored > most) {
        log_error("[segment] Road %u has %d terrain quads on a side; %d is the most, so it gets %d.", item_index,
                  stored, most, stored < 0 ? 0 : most);
        return stored < 0 ? 0 : uint32_t(most);
    }
    return uint32_t(stored);
}

// Does one step per call. True also means still waiting or built empty, so completion shows in
// SEGF_visual_done; false comes only from a failed start.
bool segment_build_road(segment_t& segment, kdop_item_u* item)
{
    auto* road = dynamic_cast<core_road_item_u*>(item);
    switch (segment.build_step) {
    case VISUAL_start:
        segment.kind = SEGMENT_road;
        segment.owner.assign(item);
        // A road without a look or without both nodes has no surface: it is
        // built empty.
        if (!road || !road->look || !road->has_curve()) {
            segment.flags |= SEGF_visual_done;
            segment.build_step = 2;
            return true;
        }
        return road_visual_start(segment, *road);
    case VISUAL_wait_for_mesh:
        // Leaves build_step alone, so the next call asks again.
        if (segment.job_pending())
            return true;
        if (road)
            road_visual_finish(segment, *road);
        else
            segment.build_data.reset();
        segment.build_step = 2;
        return true;
    default:
        ++segment.build_step;
        return true;
    }
}

bool segment_build_road_extras(segment_t& segment, kdop_item_u* item)
{
    auto* road = dynamic_cast<core_road_item_u*>(item);
    // An item of the road kind that is no road item has nothing to add.
    if (!road) {
        segment.flags |= SEGF_second_pass_done;
        return true;
    }
    return road_second_pass_step(segment, *road, true);
}

// Does one step per call and sends at most one job in each. The check for a pending job at the top
// is what lets a step finish the work of the one before. It returns false only when the pieces
// array cannot grow; waiting returns true without moving build_step.
bool road_second_pass_step(segment_t& segment, core_road_item_u& road, bool with_signs)
{
    if (segment.job_pending())
        return true;
    switch (segment.build_step) {
    case 2:
        // This step can run again while the queue is full or busy, so the neighbourhood is made
        // only once.
        if (!segment.neighbourhood) {
            if (!segment.pieces.reserve(segment.pieces.count() + second_pass_pieces))
                return false;
            std::vector<const sign_model_u*> signs;
            segment.neighbourhood = std::make_unique<segment_neighbourhood_t>(road, surroundings_of(road, signs));
        }
        // Without a controller or with detail vegetation at 0 the build is not queued and the pass
        // moves on. A refused queue request is repeated by the next call.
        if (segment.neighbourhood && road.controller() && road.controller()->get_detail_vegetation() != 0 &&
            !segment.queue_build_job(*segment.neighbourhood))
            return true;
        break;
    case 3:
        vegetation_prepare(segment, road);
        submit_second_pass_job(segment, segment_build_job_t::vegetation);
        break;
    case 4:
        // The vegetation job from step 3 has ended by now, so its result is taken over before the
        // detail vegetation is prepared.
        vegetation_finish(segment, road);
        detail_vegetation_prepare(segment, road);
        submit_second_pass_job(segment, segment_build_job_t::detail_vegetation);
        break;
    case 5:
        detail_vegetation_finish(segment, road);
        // A terrain-only item has no signs: its pass ends here.
        if (!with_signs) {
            // The step still rises to 6, whose case places signs without asking with_signs, so a
            // caller without signs must stop at this flag.
            segment.flags |= SEGF_second_pass_done;
            segment.neighbourhood.reset();
        }
        break;
    case 6:
        // The signs are placed and their decals created before the job is sent; the decals are
        // attached in step 7, once it has ended.
        road.place_signs();
        road.create_sign_decals();
        submit_second_pass_job(segment, segment_build_job_t::road_signs);
        break;
    case 7:
        road.attach_sign_decals();
        break;
    case 8:
        // The neighbourhood is dropped only here because the jobs of the earlier steps have all
        // ended.
        segment.flags |= SEGF_second_pass_done;
        segment.neighbourhood.reset();
        break;
    default:
        break;
    }
    ++segment.build_step;
    return true;
}

// Builds the decals from the road's own segment and does nothing when the item is no road or has
// no segment.
void road_build_signs(kdop_item_u* item, segment_neighbourhood_t*)
{
    auto* road = dynamic_cast<core_road_item_u*>(item);
    if (const segment_t* own = road ? road->get_segment() : nullptr)
        road->build_sign_decals(*own);
}

}  // namespace zarel
