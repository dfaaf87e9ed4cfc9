// The prefab builder: the prefab model's visible pieces placed in the
// segment and the terrain that grows out from each node's terrain edge
// (job 2), the materials, the seams with the roads at its nodes, and the
// second pass (vegetation, signs and traffic lights).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/prefab_build_data.h"
#include "gamesup/segment/prefab_terrain_rows.h"
#include "gamesup/segment/road_cross_section.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_geometry.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gamesup/segment/terrain_mesh.h"
#include "gamesup/segment/value_noise.h"
#include "gamesup/world/prefab_desc_file.h"
#include "render/effect.h"
#include "render/effect_manager.h"
#include "system/log.h"

namespace zarel {

namespace {

// Values of segment.build_step during the first pass. segment_build_prefab moves from start to
// wait_for_mesh to second, and segment_build_prefab_extras carries on counting from there: its
// case 2 is PREFAB_second. Renumbering one of these means renumbering the cases there.
enum prefab_step_t : uint32_t { PREFAB_start = 0, PREFAB_wait_for_mesh = 1, PREFAB_second = 2 };
// The second pass may add the vegetation pieces.
constexpr uint32_t second_pass_pieces = 4;
// The wall reaches this far above and below the edge point's height, so it is 64 metres tall.
constexpr float wall_half_height = 32.0f;
// The most quads in one terrain row, going outward from the edge. A row has one vertex more than
// it has quads, so 64 at most.
constexpr uint32_t most_quads = 63;

// The number used in log messages: the controller's index for the item, or the item's own when it
// has no controller. The mask applies to both and keeps the low 24 bits.
uint32_t prefab_index(const kdop_item_u& item)
{
    const core_ctrl_u* controller = item.controller();
    return (controller ? controller->get_item_index(&item) : item.item_index()) & 0xFFFFFF;
}

vec3_t to_vec(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

// Through the placement matrix: the job places every model vertex.
vec3_t place(const prefab_build_data_t& data, const vec3_t& p)
{
    // Column 3 holds the translation and columns 0 to 2 the rotation, as prefab_data_prolog fills
    // them. The result is in metres relative to the segment's origin.
    const mat4_t& m = data.placement;
    return {m.at(0, 0) * p.x + m.at(0, 1) * p.y + m.at(0, 2) * p.z + m.at(0, 3),
            m.at(1, 0) * p.x + m.at(1, 1) * p.y + m.at(1, 2) * p.z + m.at(1, 3),
            m.at(2, 0) * p.x + m.at(2, 1) * p.y + m.at(2, 2) * p.z + m.at(2, 3)};
}

// Column 3 is left out on purpose: a normal is a direction, and adding the translation would bend
// it.
vec3_t turn(const prefab_build_data_t& data, const float* n)
{
    const mat4_t& m = data.placement;
    return {m.at(0, 0) * n[0] + m.at(0, 1) * n[1] + m.at(0, 2) * n[2],
            m.at(1, 0) * n[0] + m.at(1, 1) * n[1] + m.at(1, 2) * n[2],
            m.at(2, 0) * n[0] + m.at(2, 1) * n[1] + m.at(2, 2) * n[2]};
}

// Metres of a node relative to the segment's origin, worked in 64 bits.
vec3_t local_of(const segment_t& segment, const node_item_u& node)
{
    // Positions are integers of 1/256 metre. The subtraction comes before the conversion because
    // floats near 1,000,000,000 lie 64 units, a quarter of a metre, apart. A node 512 units from
    // the origin comes out as exactly 2.0.
    return {float(int64_t(node.position[0]) - segment.origin[0]) / 256.0f,
            float(int64_t(node.position[1]) - segment.origin[1]) / 256.0f,
            float(int64_t(node.position[2]) - segment.origin[2]) / 256.0f};
}

// A template without geometry counts as none, so the callers can use get_geom() on the result
// without a test of their own.
model_template_u* template_of(core_prefab_item_u& prefab)
{
    core_ctrl_u* controller = prefab.controller();
    core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    if (!server || !prefab.model)
        return nullptr;
    model_template_u* found = server->get_prefab_model_template(prefab.look, prefab.model.get());
    return found && found->get_geom() ? found : nullptr;
}

// A part the model lacks leaves a negative part index and an empty range. A part that exists but
// whose pieces cannot be read keeps its index, with the range still empty. The builder thus goes
// on with no pieces for it instead of failing.
void find_part(const model_template_u& model, const char* name, int32_t& part, uint32_t& first, uint32_t& count)
{
    part = model.get_geom()->find_part_by_name(name);
    first = count = 0;
    if (part >= 0 && !model_part_pieces(model, uint32_t(part), first, count))
        first = count = 0;
}

// The horizontal direction from one point to another as a turn of (0, 0, -1).
quat_t heading_towards(const vec3_t& from, const vec3_t& to)
{
    // Height is dropped first, so a slope between the points does not tilt the terrain rows.
    vec3_t d = to - from;
    d.y = 0.0f;
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    // Points directly above one another have no heading, and dividing by their zero length would
    // spoil the direction. Written with the negation, the test also catches a NaN length.
    if (!(length > 0.0f))
        return quat_t{};
    return quat_from_direction(d * (1.0f / length));
}

// Fills what the terrain job needs beyond the edge points: the noise amplitudes, the points the
// rows are aimed from and the height table. It reads neighbouring items and the segment's origin,
// so set_origin has to come before it.
void set_up_terrain_node(const segment_t& segment, core_prefab_item_u& prefab, const uint8_t* descriptor,
                         prefab_build_data_t& data, prefab_terrain_node_t& node)
{
    const uint32_t count = data.node_count;
    const uint32_t j = node.item_node;
    const uint32_t e = node.descriptor_node;
    // The piece lies between item node j and the one before it, wrapping at the start: with 4
    // nodes, node 0 is paired with node 3.
    const uint32_t previous_item = j == 0 ? count - 1 : j - 1;
    const node_item_u* here = j < core_prefab_item_u::node_slot_count ? prefab.nodes[j].get() : nullptr;
    const node_item_u* before =
        previous_item < core_prefab_item_u::node_slot_count ? prefab.nodes[previous_item].get() : nullptr;

    // Road a crosses at the piece's first row and road b at its last, the same pairing
    // prefab_fix_terrain_seams welds by.
    uint32_t flag_a = 0, flag_b = 0;
    const core_road_item_u* road_a = prefab_road_across_node(here, flag_a);
    const core_road_item_u* road_b = prefab_road_across_node(before, flag_b);
    // The side test is mirrored between the two roads, != 1 here and == 1 below. A node with no
    // road across it gets amplitude 0, which switches the noise off for the rows that use it.
    node.first_amplitude = road_a ? terrain_noise_amplitude(road_a->item_flags, flag_a != 1) : 0.0f;
    node.other_amplitude = road_b ? terrain_noise_amplitude(road_b->item_flags, flag_b == 1) : 0.0f;

    // A single-node prefab aims its rows from its descriptor's nodes.
    const bool single = !prefab.nodes[1];
    // The same wrap as for the item nodes, but in the descriptor's numbering, which is shifted by
    // the prefab's origin.
    const uint32_t e_before = e == 0 ? count - 1 : e - 1;
    // Both branches give metres relative to the segment's origin, so a start point from the item
    // and an end point from the descriptor can be used together.
    node.start_from = !single && here ? local_of(segment, *here)
                                      : place(data, to_vec(prefab_file::node(descriptor, e).position));
    node.end_from = !single && before ? local_of(segment, *before)
                                      : place(data, to_vec(prefab_file::node(descriptor, e_before).position));
    // The profile slot is indexed by descriptor node, not item node. Without a profile the table
    // keeps its initial values.
    if (const terrain_profile_u* profile = prefab.terrain_profile[e].get())
        profile->fill_height_table(node.table, prefab.profile_coefficient[e]);
}

// Runs after the mesh job, while the build data still exists. A private segment gets the piece
// flags but no render setup, and its terrain pieces are passed over altogether.
void prefab_set_materials(const prefab_build_data_t& data, segment_t& segment, core_prefab_item_u& prefab)
{
    core_ctrl_u* controller = prefab.controller();
    const bool own = !(segment.flags & SEGF_private);
    const uint32_t model_pieces = data.vis_count + data.ntl_count;
    for (uint32_t k = 0; k < model_pieces && k < segment.pieces.count(); ++k) {
        // Segment pieces list the "vis" range first and the "ntl" range after it. With vis_first
        // 10, vis_count 3 and ntl_first 20, piece 2 comes from model piece 12 and piece 4 from
        // model piece 21. The prolog and prefab_build_model_pieces use the same mapping, so the
        // three must change together.
        const uint32_t source = k < data.vis_count ? data.vis_first + k : data.ntl_first + (k - data.vis_count);
        const resource_tie_t<material_u> material = data.model->get_piece_material(source);
        const material_t* record = material ? material->material() : nullptr;
        // A piece without a material record is tested with flags of 0.
        const uint32_t flags = record ? effect_flags(record->effect.get()) : 0;
        if (own)
            segment_setup_piece_render(segment, int32_t(k), material ? material->get_item() : nullptr,
                                       controller && controller->effect_test_pass(flags) ? SEGMENT_PACKETS_second
                                                                                         : SEGMENT_PACKETS_default);
        if (controller && controller->effect_test_model_no_surface(flags))
            segment.pieces[k].flags |= SEGP_no_surface;
        if (controller && controller->effect_test_secondary_projection(flags))
            segment.pieces[k].flags |= SEGP_secondary_projection;
    }
    if (!own)
        return;
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    for (const prefab_terrain_node_t& node : data.terrain) {
        // node.piece was noted when the piece was appended; the test covers a piece list that has
        // become shorter than that.
        if (node.piece >= segment.pieces.count())
            continue;
        resource_tie_t<material_u> material =
            server ? server->get_terrain_material(prefab.terrain_material[node.descriptor_node])
                   : resource_tie_t<material_u>();
        segment_setup_piece_render(segment, int32_t(node.piece), material ? material->get_item() : nullptr,
                                   SEGMENT_PACKETS_default);
    }
}

// Gathers the inputs, then hands the mesh to a job. When the prolog fails, the step stays at
// PREFAB_start and no build data is left behind, so another call begins afresh.
bool prefab_visual_start(segment_t& segment, core_prefab_item_u& prefab)
{
    segment.build_data.reset();
    auto data = std::make_unique<prefab_build_data_t>();
    if (!prefab_data_prolog(segment, prefab, *data)) {
        log_error("Prefab data prolog failed! (%u)", prefab_index(prefab));
        return false;
    }
    // The data must be in the segment before the job is submitted, because the mesh functions look
    // it up in segment.build_data and return at once when it is not there.
    segment.build_data = std::move(data);
    segment.submit_visual_job(std::make_unique<segment_build_job_t>(segment, segment_build_job_t::prefab_mesh));
    segment.build_step = PREFAB_wait_for_mesh;
    return true;
}

// The part of the first pass that has to wait for the finished mesh. The materials come first
// because they need the piece mapping in the build data, which is released right after.
void prefab_visual_finish(segment_t& segment, core_prefab_item_u& prefab)
{
    if (auto* data = dynamic_cast<prefab_build_data_t*>(segment.build_data.get()))
        prefab_set_materials(*data, segment, prefab);
    const bool own = !(segment.flags & SEGF_private);
    if (own)
        if (core_ctrl_u* controller = prefab.controller())
            controller->switch_segment_materials(&segment);
    segment.build_data.reset();
    // Set before the seams are welded: prefab_fix_terrain_seams returns without doing anything
    // while this flag is missing.
    segment.flags |= SEGF_visual_done;
    if (own)
        prefab_fix_terrain_seams(prefab);
}

// The caller supplies both vectors empty and keeps them; this function fills them.
prefab_surroundings_t surroundings_of(const core_prefab_item_u& prefab, std::vector<prefab_surroundings_t::node_t>& nodes,
                                      std::vector<const sign_model_u*>& signs, const uint8_t* descriptor,
                                      uint32_t descriptor_size)
{
    prefab_surroundings_t around;
    // One entry goes in for each node slot, used or not, so an entry's index is its slot number.
    for (uint32_t i = 0; i < core_prefab_item_u::node_slot_count; ++i) {
        prefab_surroundings_t::node_t node;
        node.schemes[0] = prefab.vegetation_a[i].get();
        node.schemes[1] = prefab.vegetation_b[i].get();
        nodes.push_back(node);
    }
    // Empty sign slots are dropped, so an index into this list need not match the prefab's own
    // sign index.
    for (uint32_t i = 0; i < prefab.signs.count(); ++i)
        if (const sign_item_u* sign = prefab.signs.at(i))
            signs.push_back(sign->definition.get());
    around.nodes = nodes;
    around.signs = signs;
    if (descriptor)
        around.descriptor = std::span<const uint8_t>(descriptor, descriptor_size);
    return around;
}

}  // namespace

// Finds the road on the other side of a prefab's node. If the node's forward item is itself a
// prefab, the road is looked for behind the node and flag stays 0; otherwise the forward item is
// the candidate and flag becomes 1. Null comes back for a missing node, for an item that is
// missing or not live, and for one that is no road.
core_road_item_u* prefab_road_across_node(const node_item_u* node, uint32_t& flag)
{
    flag = 0;
    if (!node)
        return nullptr;
    kdop_item_u* forward = node->forward_item.get();
    if (!forward || !forward->is_live())
        return nullptr;
    kdop_item_u* across = forward;
    if (dynamic_cast<core_prefab_item_u*>(forward)) {
        across = node->backward_item.get();
        if (!across || !across->is_live())
            return nullptr;
    } else {
        // Set before the cast below, so flag can be 1 although the item proves to be no road. It
        // means something only together with a non-null result.
        flag = 1;
    }
    return dynamic_cast<core_road_item_u*>(across);
}

// Takes the quad count from the low bits of the node's terrain flags and limits it to most_quads,
// with a log line when it has to. descriptor_node indexes the prefab's slots directly, so callers
// check it against node_slot_count first.
uint32_t prefab_node_quad_count(const core_prefab_item_u& prefab, uint32_t descriptor_node)
{
    const uint32_t stored = prefab.terrain_flags[descriptor_node] & core_prefab_item_u::quad_count_mask;
    if (stored > most_quads) {
        log_error("[segment] Prefab %u has %u terrain quads at node %u; %u is the most, so it gets %u.",
                  prefab_index(prefab), stored, descriptor_node, most_quads, most_quads);
        return most_quads;
    }
    return stored;
}

// Multiplies a vertex colour by the noise brightness. Without use_perlin the colour passes through
// untouched and brightness is ignored.
uint32_t prefab_piece_colour(uint32_t colour, float brightness, bool use_perlin, bool weight)
{
    if (!use_perlin)
        return colour;
    const auto channel = [](float value) {
        // The product rounded to float, then to the nearest integer (ties to
        // even), clamped so a bright colour cannot spill into the next byte.
        const float product = value;
        const float rounded = std::nearbyint(product);
        return uint32_t(std::clamp(rounded, 0.0f, 255.0f));
    };
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const float c = float((colour >> (8 * k)) & 0xFF) / 255.0f;
        // The factor 2 makes 0.5 the neutral brightness. A channel of 128 stays 128 at 0.5,
        // becomes 192 at 0.75, and at 1.0 reaches 256, which is clamped to 255.
        out |= channel(float(c * 2.0f * brightness) * 255.0f) << (8 * k);
    }
    // For a weight piece the alpha carries the brightness and the model's own alpha is lost: 0.5
    // gives 127.5, which rounds to 128. Other pieces keep their alpha, since dividing and
    // multiplying by 255 cancel out.
    const uint32_t alpha = weight ? channel(brightness * 255.0f) : channel(float((colour >> 24) / 255.0f) * 255.0f);
    return out | alpha << 24;
}

// Chooses the translation so that the descriptor's origin node lands on the segment's local zero,
// which is where item node 0 lies. Unrotated, an origin node at (10, 0, 5) gives (-10, 0, -5). The
// visible mesh and the collision both use this function, which keeps them aligned.
void prefab_placement(const core_prefab_item_u& prefab, const uint8_t* descriptor, quat_t& rotation,
                      vec3_t& translation)
{
    rotation = prefab.orientation_from_rotations();
    const uint32_t count = descriptor ? prefab_file::node_count(descriptor) : 0;
    // The modulo keeps a stored origin beyond the node count in range. No descriptor, or one
    // without nodes, gives a zero offset and avoids a modulo by zero.
    const vec3_t origin_node = count ? to_vec(prefab_file::node(descriptor, prefab.origin % count).position) : vec3_t{};
    translation = -quat_rotate_vector(rotation, origin_node);
}

// Tells whether descriptor node e grows terrain. The mesh, the collision and the seams all ask
// here, so a change of rule reaches all three. e must be below both the node count and
// node_slot_count. Use the outputs only when it returns true: a failed edge lookup leaves quads
// already set.
bool prefab_node_terrain(const core_prefab_item_u& prefab, const uint8_t* descriptor, uint32_t e, uint32_t& quads,
                         uint32_t& first_edge)
{
    quads = first_edge = 0;
    const uint32_t points = prefab_file::node(descriptor, e).terrain_points;
    // No edge points or no quads is an ordinary node without terrain and is not logged, unlike the
    // missing edge data further down.
    if (points == 0)
        return false;
    quads = prefab_node_quad_count(prefab, e);
    if (quads == 0)
        return false;
    if (!prefab_file::node_first_edge(descriptor, e, first_edge)) {
        log_error("[segment] Prefab %u: its descriptor node %u has %u terrain edge points the file does not hold; "
                  "the node gets no terrain.",
                  prefab_index(prefab), e, points);
        return false;
    }
    return true;
}

// Collects what the mesh job reads and sizes the pieces it fills: model pieces first, then one
// piece for each node that grows terrain. False means that something essential is missing or an
// array could not be sized; the segment may be partly changed by then.
bool prefab_data_prolog(segment_t& segment, core_prefab_item_u& prefab, prefab_build_data_t& data)
{
    prefab_model_u* definition = prefab.model.get();
    prefab_desc_u* desc = definition && definition->is_live() ? definition->prefab_desc.get() : nullptr;
    if (!desc || !desc->is_ready())
        return false;
    const uint8_t* descriptor = desc->get_data();
    model_template_u* model = template_of(prefab);
    // Node 0 is required because its position becomes the segment's origin. It also guarantees at
    // least one linked node for the average below.
    if (!descriptor || !model || !prefab.nodes[0])
        return false;
    data.model.assign(model);
    data.descriptor.assign(desc);
    data.use_perlin = definition->use_perlin;
    find_part(*model, "vis", data.vis_part, data.vis_first, data.vis_count);
    find_part(*model, "ntl", data.ntl_part, data.ntl_first, data.ntl_count);
    data.node_count = prefab_file::node_count(descriptor);
    const uint32_t count = data.node_count;
    const core_ctrl_u* controller = prefab.controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    // Without road data the distance is 0, which puts the boundary wall right on the terrain's
    // edge points.
    data.boundary_dist = server && server->road.get() ? server->road->boundary_dist : 0.0f;

    prefab_placement(prefab, descriptor, data.rotation, data.translation);
    data.placement = quat_to_matrix(data.rotation);
    data.placement.at(0, 3) = data.translation.x;
    data.placement.at(1, 3) = data.translation.y;
    data.placement.at(2, 3) = data.translation.z;

    // Averages the nodes that are linked, skipping empty slots. The divisor cannot be zero, as
    // node 0 was checked above.
    vec3_t centre{};
    uint32_t linked = 0;
    for (uint32_t i = 0; i < core_prefab_item_u::node_slot_count; ++i)
        if (const node_item_u* node = prefab.nodes[i].get()) {
            centre = centre + node->position_metres();
            ++linked;
        }
    segment.centre = centre * (1.0f / float(linked));
    // Must come before the terrain nodes are set up, because local_of subtracts this origin.
    segment.set_origin(prefab.nodes[0]->position);
    if (auto* packet = dynamic_cast<segment_pp_model_u*>(segment.packet.get()))
        packet->place_absolute(segment.origin);

    // The pieces start out with exactly the model's, so the terrain pieces appended later follow
    // them without a gap.
    const uint32_t model_pieces = data.vis_count + data.ntl_count;
    if (!segment.pieces.set_count(model_pieces))
        return false;
    const effect_u* weight_effect = effect_manager_get(prefab_weight_effect);
    data.weight.assign(model_pieces, false);
    // The radius of -1 marks a piece for which no bounding sphere has been read.
    data.spheres.assign(model_pieces, sphere_t{{0.0f, 0.0f, 0.0f}, -1.0f});
    for (uint32_t k = 0; k < model_pieces; ++k) {
        const uint32_t source = k < data.vis_count ? data.vis_first + k : data.ntl_first + (k - data.vis_count);
        const resource_tie_t<material_u> material = model->get_piece_material(source);
        const material_t* record = material ? material->material() : nullptr;
        // True for pieces drawn with the weight effect; prefab_piece_colour then puts the
        // brightness into their alpha.
        data.weight[k] = weight_effect && record && record->effect.get() == weight_effect;
        float sphere[4] = {0.0f, 0.0f, 0.0f, -1.0f};
        model->get_geom()->get_bounding_sphere(int32_t(source), sphere);
        data.spheres[k] = {{sphere[0], sphere[1], sphere[2]}, sphere[3]};
    }

    // Noted before anything is appended. With 5 model pieces the first terrain piece is number 5.
    segment.first_terrain_piece = int32_t(model_pieces);
    segment.terrain_piece_count = 0;
    const uint32_t item_index = prefab_index(prefab);
    for (uint32_t b = 0; b < count; ++b) {
        // b counts item nodes and e is the matching descriptor node: origin 1 of 3 nodes pairs 0,
        // 1, 2 with 1, 2, 0. Terrain settings and edge points are read by e, the linked nodes and
        // their roads by b.
        const uint32_t e = (prefab.origin + b) % count;
        if (e >= core_prefab_item_u::node_slot_count) {
            log_error("[segment] Prefab %u has no terrain settings for its node %u (it keeps %u); the node gets no "
                      "terrain.",
                      item_index, e, core_prefab_item_u::node_slot_count);
            continue;
        }
        const uint32_t points = prefab_file::node(descriptor, e).terrain_points;
        uint32_t quads = 0, first_edge = 0;
        if (!prefab_node_terrain(prefab, descriptor, e, quads, first_edge))
            continue;
        // A grid of quads + 1 vertices for each edge point, multiplied in 64 bits so that a huge
        // point count cannot wrap round and pass the test.
        const uint64_t vertices = uint64_t(quads + 1) * points;
        // The piece's indices are 16 bits wide. At 63 quads a row has 64 vertices, so 1023 edge
        // points (65,472) still fit and 1024 (65,536) do not.
        if (vertices > 0xFFFF) {
            log_error("[segment] Prefab %u: the terrain of its node %u needs %llu vertices; the node gets none.",
                      item_index, e, static_cast<unsigned long long>(vertices));
            continue;
        }
        prefab_terrain_node_t node;
        node.item_node = b;
        node.descriptor_node = e;
        node.quads = quads;
        // Edge points take the full placement and their normals just the rotation, so the terrain
        // starts where the placed model ends.
        for (uint32_t k = 0; k < points; ++k) {
            const prefab_file::edge_t edge = prefab_file::edge(descriptor, first_edge + k);
            node.edge.push_back(place(data, to_vec(edge.position)));
            node.edge_normals.push_back(quat_rotate_vector(data.rotation, to_vec(edge.normal)));
        }
        set_up_terrain_node(segment, prefab, descriptor, data, node);
        segment_data_t* piece = segment_append_piece(segment);
        // Six indices for each quad: 5 edge points and 4 quads make 25 vertices and 4 * 4 * 6 = 96
        // indices. Sizing them here lets the job write into arrays that are ready.
        if (!piece || !piece->vertices.set_count(uint32_t(vertices)) ||
            !piece->indices.set_count(6 * (points - 1) * quads))
            return false;
        node.piece = segment.pieces.count() - 1;
        ++segment.terrain_piece_count;
        // The walls of all nodes share one collision piece, so the sizes are added up. Each edge
        // point gives two vertices and each gap between points six indices: 5 points add 10 and
        // 24.
        data.boundary_vertices += 2 * points;
        data.boundary_indices += 6 * points - 6;
        // Reached only when the piece exists and has its size, so the nodes listed here have a
        // piece to fill.
        data.terrain.push_back(std::move(node));
    }
    // -1 tells segment_build_prefab_terrain_collision that there are no terrain pieces to read.
    if (segment.terrain_piece_count == 0)
        segment.first_terrain_piece = -1;
    return true;
}

// Carries the first pass one step further with each call. False comes only from a start that
// failed; waiting for the job is not a failure and returns true with the step unchanged.
bool segment_build_prefab(segment_t& segment, kdop_item_u* item)
{
    auto* prefab = dynamic_cast<core_prefab_item_u*>(item);
    switch (segment.build_step) {
    case PREFAB_start:
        segment.kind = SEGMENT_prefab;
        segment.owner.assign(item);
        // An item of the prefab kind that is no prefab item has nothing
        // to place.
        if (!prefab) {
            segment.flags |= SEGF_visual_done;
            segment.build_step = PREFAB_second;
            return true;
        }
        return prefab_visual_start(segment, *prefab);
    case PREFAB_wait_for_mesh:
        if (segment.job_pending())
            return true;
        // The prefab is looked up anew on each call. If the item is none, the job's data still has
        // to be released.
        if (prefab)
            prefab_visual_finish(segment, *prefab);
        else
            segment.build_data.reset();
        segment.flags |= SEGF_visual_done;
        segment.build_step = PREFAB_second;
        return true;
    default:
        ++segment.build_step;
        return true;
    }
}

// The second pass, at most one step a call. Most steps collect the last job's result and submit
// the next job, and the pending test ahead of the switch keeps a step from running before that
// result is complete.
bool segment_build_prefab_extras(segment_t& segment, kdop_item_u* item)
{
    auto* prefab = dynamic_cast<core_prefab_item_u*>(item);
    if (!prefab) {
        segment.flags |= SEGF_second_pass_done;
        return true;
    }
    if (segment.job_pending())
        return true;
    switch (segment.build_step) {
    case 2: {
        // The neighbourhood is made once and kept, since this step can run several times while the
        // queue refuses the job.
        if (!segment.neighbourhood) {
            // Makes room before the vegetation work: 6 pieces reserve space for 10. If that fails,
            // no neighbourhood has been made, so another call tries again.
            if (!segment.pieces.reserve(segment.pieces.count() + second_pass_pieces))
                return false;
            std::vector<prefab_surroundings_t::node_t> nodes;
            std::vector<const sign_model_u*> signs;
            prefab_model_u* definition = prefab->model.get();
            prefab_desc_u* desc = definition ? definition->prefab_desc.get() : nullptr;
            const uint8_t* descriptor = desc && desc->is_ready() ? desc->get_data() : nullptr;
            segment.neighbourhood = std::make_unique<segment_neighbourhood_t>(
                *prefab, surroundings_of(*prefab, nodes, signs, descriptor, descriptor ? desc->data_size() : 0));
        }
        const core_ctrl_u* controller = prefab->controller();
        // The job is queued only when detail vegetation is switched on. If the queue will not take
        // it, the step is not advanced and the next call asks again.
        if (controller && controller->get_detail_vegetation() != 0 && !segment.queue_build_job(*segment.neighbourhood))
            return true;
        break;
    }
    case 3:
        vegetation_prepare(segment, *prefab);
        segment.submit_job(std::make_unique<segment_build_job_t>(segment, segment_build_job_t::vegetation));
        break;
    // The finished vegetation is taken over before the detail vegetation is prepared; both use the
    // same segment, one job at a time.
    case 4:
        vegetation_finish(segment, *prefab);
        detail_vegetation_prepare(segment, *prefab);
        segment.submit_job(std::make_unique<segment_build_job_t>(segment, segment_build_job_t::detail_vegetation));
        break;
    // Signs are placed and their decals created before the job is submitted, and the decals are
    // attached one step later, once that job is over.
    case 5:
        detail_vegetation_finish(segment, *prefab);
        prefab->place_signs_and_lights();
        prefab->create_sign_decals();
        segment.submit_job(std::make_unique<segment_build_job_t>(segment, segment_build_job_t::prefab_signs));
        break;
    case 6:
        prefab->attach_sign_decals();
        break;
    // The prefab is told before the done flag is set. The neighbourhood goes last, when no job is
    // pending that could still read it.
    case 7:
        prefab->on_segment_ready();
        segment.flags |= SEGF_second_pass_done;
        segment.neighbourhood.reset();
        break;
    // Returns without counting, so the step rests at 8 once the pass is complete, and steps below
    // 2 are left to the first pass.
    default:
        return true;
    }
    ++segment.build_step;
    return true;
}

// Copies the model's visible pieces into the segment and places them. It relies on the prolog
// having sized the piece list and filled the weight and sphere arrays, one entry per model piece.
void prefab_build_model_pieces(segment_t& segment)
{
    auto* data = dynamic_cast<prefab_build_data_t*>(segment.build_data.get());
    model_template_u* model = data ? data->model.get() : nullptr;
    if (!model)
        return;
    const uint32_t model_pieces = data->vis_count + data->ntl_count;
    for (uint32_t k = 0; k < model_pieces && k < segment.pieces.count(); ++k) {
        const uint32_t source = k < data->vis_count ? data->vis_first + k : data->ntl_first + (k - data->vis_count);
        segment_data_t& piece = segment.pieces[k];
        const uint32_t vertices = model->piece_vertex_counts[source];
        const uint32_t indices = model->piece_index_counts[source];
        // A piece whose arrays cannot both be sized is emptied, so that no index points at a
        // vertex that is not there. The remaining pieces are still built.
        if (!piece.vertices.set_count(vertices) || !piece.indices.set_count(indices)) {
            piece.vertices.set_count(0);
            piece.indices.set_count(0);
            continue;
        }
        const float* positions = model->piece_positions[source];
        const float* normals = model->piece_normals[source];
        const float* uv = model->piece_texcoords[source];
        const uint32_t* colours = model->piece_colors[source];
        for (uint32_t v = 0; v < vertices; ++v) {
            segment_vertex_t& out = piece.vertices[v];
            // A piece without positions has its vertices gathered on the placement's translation.
            out.position = positions ? place(*data, {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]})
                                     : data->translation;
            out.normal = normals ? turn(*data, normals + 3 * v) : vec3_t{};
            // The shade is read at the placed position, so the position has to be written first.
            // It is skipped when the model does not use noise.
            const float brightness = data->use_perlin ? segment_shade(segment, out.position) : 0.0f;
            // A model without vertex colours counts as opaque white.
            out.colour = prefab_piece_colour(colours ? colours[v] : 0xFFFFFFFFu, brightness, data->use_perlin,
                                             data->weight[k]);
            out.u = uv ? uv[2 * v] : 0.0f;
            out.v = uv ? uv[2 * v + 1] : 0.0f;
        }
        const uint16_t* source_indices = model->piece_indices[source];
        // Without source indices they all become 0, which makes triangles of no area that draw
        // nothing.
        for (uint32_t i = 0; i < indices; ++i)
            piece.indices[i] = source_indices ? source_indices[i] : 0;
        // The centre is moved by the placement, but the radius can stay as it is, because a
        // rotation and a shift do not change lengths.
        piece.centre = place(*data, data->spheres[k].centre);
        piece.radius = data->spheres[k].radius;
    }
}

// Grows a grid of terrain outward from each node's edge, one row of q + 1 vertices per edge point,
// and builds the boundary walls of all nodes into one new collision piece. Terrain vertices are
// relative to the segment's origin, wall vertices are world metres. A prefab without terrain nodes
// returns early and gets no wall.
void prefab_build_terrain(segment_t& segment)
{
    auto* data = dynamic_cast<prefab_build_data_t*>(segment.build_data.get());
    if (!data || data->terrain.empty())
        return;
    const uint32_t walls_index = segment.collision_pieces.count();
    if (!segment.collision_pieces.set_count(walls_index + 1))
        return;
    segment_col_data_t& walls = segment.collision_pieces[walls_index];
    if (!walls.vertices.set_count(data->boundary_vertices) || !walls.indices.set_count(data->boundary_indices))
        return;
    const float* noise = noise_table_a();
    const vec3_t origin = segment.origin_metres;
    const vec3_t down{0.0f, -1.0f, 0.0f};
    uint32_t wall_vertex = 0, wall_index = 0;
    for (const prefab_terrain_node_t& node : data->terrain) {
        if (node.piece >= segment.pieces.count())
            continue;
        segment_data_t& piece = segment.pieces[node.piece];
        const uint32_t points = uint32_t(node.edge.size());
        const uint32_t q = node.quads;
        const quat_t qa = heading_towards(node.start_from, node.edge.front());
        const quat_t qb = heading_towards(node.end_from, node.edge.back());
        const float step = points > 1 ? 1.0f / float(points - 1) : 0.0f;
        std::vector<vec3_t> directions(points);
        for (uint32_t k = 0; k < points; ++k) {
            const quat_t turn = k + 1 == points ? qb : quat_slerp(qb, qa, float(k) * step);
            directions[k] = quat_rotate_vector(turn, {0.0f, 0.0f, -1.0f});
        }
        // Gives each row the distance at which it has to stop; the column loop below cuts the row
        // off there.
        const std::vector<float> reaches = prefab_terrain_row_reaches(node.edge, directions);
        for (uint32_t k = 0; k < points; ++k) {
            const vec3_t& direction = directions[k];
            const vec3_t& start = node.edge[k];
            // Row 0 uses the amplitude of the road across its own node, all later rows that of the
            // road across the previous node.
            const float amplitude = k == 0 ? node.first_amplitude : node.other_amplitude;
            float along = 0.0f, previous_along = 0.0f, previous_height = 0.0f;
            bool stopped = false;
            for (uint32_t l = 0; l <= q; ++l) {
                // Rows lie one after another: with q = 4 a row has 5 vertices, so row 2, column 1
                // is vertex 11.
                segment_vertex_t& out = piece.vertices[k * (q + 1) + l];
                out.u = out.v = 0.0f;
                // Past the row's meeting point every column lies on it.
                if (stopped) {
                    // Repeating the last position keeps the grid at its full vertex count. The
                    // quads beyond the stop shrink to nothing, and the index pattern below needs
                    // no special case.
                    out.position = piece.vertices[k * (q + 1) + l - 1].position;
                    continue;
                }
                // The table holds the heights first and, from max_points on, the column widths.
                // Column 2 therefore adds width 1 to the distance and takes height 2, while column
                // 0 stays at the edge.
                if (l >= 1)
                    along += node.table[terrain_profile_u::max_points + l - 1];
                float height = l >= 1 ? node.table[l] : 0.0f;
                if (along > reaches[k]) {
                    // The profile's height where the row stops, between
                    // this column's and the last one's.
                    const float share =
                        along > previous_along ? (reaches[k] - previous_along) / (along - previous_along) : 0.0f;
                    height = previous_height + (height - previous_height) * share;
                    along = reaches[k];
                    stopped = true;
                }
                previous_along = along;
                previous_height = height;
                vec3_t position = start + direction * along;
                // Heights count from the edge point. Column 0 keeps the edge point itself, so the
                // terrain joins the model without a gap.
                if (l >= 1)
                    position.y = start.y + height;
                // Columns 0 and 1 get no noise, which leaves the strip next to the model at the
                // profile's height. The noise is looked up by world position, so it does not
                // depend on where the segment's origin lies.
                if (l >= 2 && noise && amplitude != 0.0f)
                    position.y +=
                        noise_table_at(noise, double(origin.x + position.x), double(origin.z + position.z)) * amplitude;
                out.position = position;
            }
            const vec3_t w = origin + start + direction * data->boundary_dist;
            // Even vertices are the bottom of the wall and odd ones the top: a point at height 10
            // gives -22 and 42.
            walls.vertices[wall_vertex + 2 * k] = w + down * wall_half_height;
            walls.vertices[wall_vertex + 2 * k + 1] = w - down * wall_half_height;
        }
        uint16_t* out = piece.indices.data();
        for (uint32_t k = 1; k < points; ++k)
            for (uint32_t l = 1; l <= q; ++l) {
                // The quad's corner nearest the edge in the earlier row. With q = 4 the first quad
                // has a = 0 and the triangles 0, 5, 1 and 1, 5, 6. The cast to 16 bits loses
                // nothing, because the prolog refuses larger grids.
                const uint32_t a = (k - 1) * (q + 1) + l - 1;
                for (uint32_t index : {a, a + q + 1, a + 1, a + 1, a + q + 1, a + q + 2})
                    *out++ = uint16_t(index);
            }
        for (uint32_t k = 0; k + 1 < points; ++k) {
            // Joins the bottom and top of neighbouring points: b = 0 gives the triangles 0, 1, 2
            // and 2, 1, 3. The loop ends one point early, so the walls of different nodes are not
            // connected.
            const uint32_t b = wall_vertex + 2 * k;
            for (uint32_t index : {b, b + 1, b + 2, b + 2, b + 1, b + 3})
                walls.indices[wall_index++] = index;
        }
        // Moves on past this node's vertices, two for each point, so the next node's wall does not
        // overwrite them.
        wall_vertex += 2 * points;

        // Carries the model's normals along the edge into the normal calculation; nothing but the
        // normal is set.
        std::vector<segment_vertex_t> edge(points);
        for (uint32_t k = 0; k < points; ++k)
            edge[k].normal = node.edge_normals[k];
        const std::span<segment_vertex_t> grid(piece.vertices.data(), piece.vertices.count());
        // A single edge point makes one row and no quads, so there are no faces to take normals
        // from.
        if (points >= 2) {
            segment_grid_normals_with_edge(points - 1, grid, q, true, edge);
            segment_grid_normals(points - 1, q, grid, true);
        }
        // Starts from a real vertex instead of zero, which would stretch the box to the segment's
        // origin. There is at least one, since nodes without points or quads were left out.
        vec3_t low = piece.vertices[0].position, high = low;
        for (segment_vertex_t& vertex : piece.vertices) {
            const uint32_t g = road_shade_byte(segment, vertex.position);
            // The shade goes equally into red, green and blue with full alpha: a shade of 0x80
            // gives 0xFF808080.
            vertex.colour = 0xFF000000u | g << 16 | g << 8 | g;
            low = {std::fmin(low.x, vertex.position.x), std::fmin(low.y, vertex.position.y),
                   std::fmin(low.z, vertex.position.z)};
            high = {std::fmax(high.x, vertex.position.x), std::fmax(high.y, vertex.position.y),
                    std::fmax(high.z, vertex.position.z)};
        }
        // The sphere surrounds the bounding box, so it holds all vertices but may be larger than
        // needed. Half sizes of 3, 0 and 4 give a radius of 5.
        piece.centre = (low + high) * 0.5f;
        const vec3_t half = (high - low) * 0.5f;
        piece.radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    }
}

// Builds the decals against the prefab's own segment; an item that is no prefab, or a prefab
// without a segment, is passed over.
void prefab_build_signs(kdop_item_u* item, segment_neighbourhood_t*)
{
    auto* prefab = dynamic_cast<core_prefab_item_u*>(item);
    if (const segment_t* own = prefab ? prefab->get_segment() : nullptr)
        prefab->build_sign_decals(*own);
}

}  // namespace zarel
