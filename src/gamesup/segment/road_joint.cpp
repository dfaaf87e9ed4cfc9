// The joint piece of a road whose previous road has another surface: the
// first step of both halves again, blended from the previous surface into
// this one, drawn on its own with a second texture coordinate stream that
// tells the blend where it stands.
#include <algorithm>
#include <array>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/road_builders.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/surface_transition.h"
#include "render/effect_manager.h"
#include "render/render_resource_access.h"
#include "zlcore/math/aabox.h"

namespace zarel {

namespace {

struct joint_coordinate_t {
    float u;
    float v;
};
// The stream layout below states 8 bytes an entry, so the struct must not gain padding or fields.
static_assert(sizeof(joint_coordinate_t) == 8);

// Three transition styles for plain roads, then the same three for roads with shoulders.
constexpr uint32_t joint_styles = 6;
// Two halves of two rows with four vertices each; a plain joint fills only the first 8.
constexpr uint32_t most_joint_vertices = 16;

// The blend's u of each joint vertex by style, in the joint's vertex order
// (one row of the right half, then one row of the left half).
constexpr float joint_row_u[joint_styles][8] = {
    {0.0f, 0.5f, 0.5f, 1.0f},
    {0.0f, 1.0f, 0.0f, 1.0f},
    {0.0f, 2.0f, 0.0f, 2.0f},
    {0.25f, 0.5f, 0.25f, 0.0f, 0.5f, 0.75f, 0.75f, 1.0f},
    {0.5f, 1.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f},
    {1.0f, 2.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f},
};

using joint_table_t = std::array<joint_coordinate_t, most_joint_vertices>;

// Every style with the direction flag clear and set.
const joint_table_t& joint_table(uint32_t style, bool swapped)
{
    // Built once on the first call and kept until the program ends, so the stream reference
    // road_build_joint makes into a table stays valid.
    static const auto tables = [] {
        std::array<std::array<joint_table_t, 2>, joint_styles> made{};
        for (uint32_t s = 0; s < joint_styles; ++s) {
            const uint32_t width = s < 3 ? 2 : 4;
            for (uint32_t flag = 0; flag < 2; ++flag)
                for (uint32_t half = 0; half < 2; ++half)
                    for (uint32_t row = 0; row < 2; ++row)
                        for (uint32_t i = 0; i < width; ++i) {
                            // With the flag clear v runs from 1 on row 0 to 0 on row 1; with it
                            // set, from 0 to 1.
                            const float v = (row == 0) == (flag == 1) ? 0.0f : 1.0f;
                            // This index must follow the vertex order road_build_joint copies:
                            // both rows of the right half, then both of the left. At width 4 the
                            // left half's second row starts at 12.
                            made[s][flag][half * 2 * width + row * width + i] = {joint_row_u[s][half * width + i], v};
                        }
        }
        return made;
    }();
    return tables[style][swapped ? 1 : 0];
}

constexpr vertex_attribute_t joint_coordinate_attributes[] = {{vertex_float2 * 256 + 0, ".tex_coord_1"}};
const vertex_layout_t joint_coordinate_layout = {8, 1, joint_coordinate_attributes};

buffer_range_t joint_coordinates(const buffer_ref_t& reference)
{
    return {reference.owner, uint32_t(reference.count)};
}

const stream_descriptor_t joint_coordinate_stream = {&joint_coordinate_layout, joint_coordinates};

constexpr uint16_t plain_joint_indices[] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
// No quad joins vertices 1 and 2 of a row, as road and shoulder are separate strips. The right
// half's shoulder is taken from 3 to 2 because its vertices run the other way across the road, and
// this keeps its triangles facing as the others do.
constexpr uint16_t shoulder_joint_indices[] = {0,  1, 4,  4,  1, 5,  3,  2,  7,  7,  2,  6,
                                               8,  9, 12, 12, 9, 13, 10, 11, 14, 14, 11, 15};

// A transition style from the map outside the table takes the first style.
uint32_t joint_style(const road_look_u* look, bool shoulders)
{
    // A negative style turns into a large unsigned number and so fails the range test below as
    // well. Style 2 with shoulders gives table 5, style 7 with shoulders gives table 3.
    const uint32_t style = look ? uint32_t(look->road_trans_style) : 0;
    return (style < 3 ? style : 0) + (shoulders ? 3 : 0);
}

}  // namespace

void road_build_joint(segment_t& segment, const road_build_data_t& data)
{
    segment_data_t* joint = segment.joint_piece.get();
    const core_road_item_u* road = data.road;
    if (!joint || !road)
        return;
    const bool shoulders = data.section.shoulders;
    const uint32_t width = road_surface_row_width(data.section);
    const segment_vertex_t* surface = segment.pieces[ROAD_PIECE_surface].vertices.data();
    // The surface piece holds all rows of the right half before the left half: with 10 steps and
    // width 2 the left half starts at vertex 22.
    const segment_vertex_t* left_half = surface + (data.steps + 1) * width;
    // Rows 0 and 1 of each half are copied whole, so the joint lies exactly on the first step with
    // the same normals and colours. The surface must therefore be finished first.
    for (uint32_t i = 0; i < 2 * width; ++i) {
        joint->vertices[i] = surface[i];
        joint->vertices[2 * width + i] = left_half[i];
    }
    const uint16_t* indices = shoulders ? shoulder_joint_indices : plain_joint_indices;
    // The piece's own index count sets the length; it must not exceed the chosen table's 12 or 24
    // entries.
    for (uint32_t i = 0; i < joint->indices.count(); ++i)
        joint->indices[i] = indices[i];

    // The bounds cover the first step alone, so the joint gets a much smaller sphere than a long
    // road would.
    aabox_t box;
    for (const segment_vertex_t& vertex : joint->vertices) {
        const vec3_t& p = vertex.position;
        box.minimum = {std::min(box.minimum.x, p.x), std::min(box.minimum.y, p.y), std::min(box.minimum.z, p.z)};
        box.maximum = {std::max(box.maximum.x, p.x), std::max(box.maximum.y, p.y), std::max(box.maximum.z, p.z)};
    }
    const sphere_t sphere = aabox_t::bounding_sphere(box);
    joint->centre = sphere.centre;
    joint->radius = sphere.radius;

    const core_ctrl_u* controller = road->controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    const core_road_item_u* previous = road->previous_road();
    const resource_tie_t<material_u> own = road->get_road_material(server);
    const resource_tie_t<material_u> before =
        previous ? previous->get_road_material(server) : resource_tie_t<material_u>();
    // create_surface_transition settles the direction, so the coordinate table can only be picked
    // after that call.
    bool swapped = false;
    // Even and odd items take different masks, and an item keeps its own on every rebuild: item 7
    // takes texture 1. If the server lacks that texture the mask is null.
    const uint32_t texture = data.item_index & 1;
    c_item_t* mask = server && texture < server->road_transition_textures.count()
                         ? server->road_transition_textures[texture].get()
                         : nullptr;
    const resource_tie_t<material_u> blend = create_surface_transition(own, before, mask, swapped);
    const uint32_t tunnel = road->get_tunnel_type();
    // Tunnel types 1 and 2 serve directly as the packet set's number; any other type takes the
    // default set.
    const uint32_t set = tunnel == 1 || tunnel == 2 ? tunnel : SEGMENT_PACKETS_default;
    segment_setup_piece_render(segment, -1, blend ? blend->get_item() : nullptr, set);

    const joint_table_t& table = joint_table(joint_style(road->look.get(), shoulders), swapped);
    // The reference points into the shared table without copying it, and its count is the joint's
    // vertex count rather than the table's 16.
    joint->proto->vertex_refs.emplace_back(&joint_coordinate_stream, nullptr,
                                           const_cast<joint_coordinate_t*>(table.data()), nullptr,
                                           int32_t(joint->vertices.count()));
    // The joint shows both surfaces, so one material of the two with a secondary projection is
    // enough to set the flag.
    render_resource_access_t* access = render_resource_access();
    if (controller && access)
        for (const resource_tie_t<material_u>* material : {&own, &before})
            if (*material && controller->effect_test_secondary_projection(
                                 effect_flags(access->material_effect((*material)->get_item()))))
                joint->flags |= SEGP_secondary_projection;
}

}  // namespace zarel
