// The collision of model items: every piece of the parts "coll" and then
// "wcoll" under the item's scale and rotation, one triangle mesh each.
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/model_segment_builder.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_collision.h"
#include "model/model_template.h"

namespace zarel {

namespace {

// The part's pieces moved into the world (transform, then the segment's
// origin) with their triangles turned (i0, i2, i1); a piece without a
// triangle makes no shape.
void add_part_shapes(segment_t& segment, model_item_u& item, const model_template_u& model, const char* part_name,
                     const mat4_t& transform)
{
    // A negative index means the model lacks this part, and a lookup that fails or finds nothing
    // leaves no shapes. The caller isn't told, since a model may have only one of the two parts or
    // neither.
    const model_geom_u* geom = model.get_geom();
    const int32_t part = geom->find_part_by_name(part_name);
    uint32_t count = 0, first = 0;
    if (part < 0 || !geom->get_part_pieces(uint32_t(part), count, first))
        return;
    std::vector<vec3_t> vertices;
    std::vector<uint32_t> indices;
    // The loop stops at the end of the part's range or at the model's own piece count, whichever
    // comes first, so the per-piece tables are not read past their end.
    for (uint32_t p = first; p < first + count && p < model.piece_count; ++p) {
        const float* positions = model.piece_positions[p];
        const uint16_t* triangles = model.piece_indices[p];
        const uint32_t vertex_count = model.piece_vertex_counts[p];
        // Rounds down to whole triangles: 8 indices become 6, and 2 become 0, which skips the
        // piece below. The triangle loop relies on this when it reads t + 1 and t + 2.
        const uint32_t index_count = model.piece_index_counts[p] / 3 * 3;
        if (!positions || !triangles || vertex_count == 0 || index_count == 0)
            continue;
        vertices.resize(vertex_count);
        for (uint32_t v = 0; v < vertex_count; ++v) {
            const float* in = positions + 3 * v;
            // Only the 3x3 part of the matrix is used, with rows applied to a column vector. The
            // position comes from the segment's origin in metres, unlike the drawn pieces, whose
            // vertices stay relative to that origin.
            vertices[v] = vec3_t{transform.at(0, 0) * in[0] + transform.at(0, 1) * in[1] + transform.at(0, 2) * in[2],
                                 transform.at(1, 0) * in[0] + transform.at(1, 1) * in[1] + transform.at(1, 2) * in[2],
                                 transform.at(2, 0) * in[0] + transform.at(2, 1) * in[1] + transform.at(2, 2) * in[2]} +
                          segment.origin_metres;
        }
        indices.resize(index_count);
        for (uint32_t t = 0; t < index_count; t += 3) {
            // The first index stays and the other two change places, so triangle (4, 5, 6) is
            // stored as (4, 6, 5) and faces the other way.
            indices[t] = triangles[t];
            indices[t + 1] = triangles[t + 2];
            indices[t + 2] = triangles[t + 1];
        }
        segment_add_trimesh_shape(segment, &item, vertices.data(), vertex_count, indices.data(), index_count,
                                  segment_default_group, segment_surface_material);
    }
}

}  // namespace

bool segment_build_model_collision(segment_t& segment, kdop_item_u* item)
{
    // An item that is no model item has nothing to collide with, so its collision counts as built
    // at once.
    auto* model_item = dynamic_cast<model_item_u*>(item);
    if (!model_item) {
        segment.flags |= SEGF_collision;
        return true;
    }
    core_ctrl_u* controller = model_item->controller();
    core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    model_template_u* model =
        server ? server->get_model_def_template(model_item->look, model_item->definition.get()) : nullptr;
    // Fails without setting SEGF_collision, so the segment isn't marked as built while its
    // template or geometry can't be had.
    if (!model || !model->get_geom())
        return false;
    // The shadow job may still append its piece.
    segment.wait_for_job();
    // The separate rotation matrix is only needed for normals, which collision shapes don't use.
    mat4_t transform;
    model_item_transform(*model_item, transform, nullptr);
    add_part_shapes(segment, *model_item, *model, "coll", transform);
    add_part_shapes(segment, *model_item, *model, "wcoll", transform);
    // Set even when neither part gave a shape: the flag says that the work is done, not that
    // shapes exist.
    segment.flags |= SEGF_collision;
    return true;
}

}  // namespace zarel
