/*
 * Measures how far along z the vertices of a model lie and stores the result as one weight per
 * vertex. A part is first resolved to a clipped run of pieces; its z range comes from those
 * pieces, and a caller's function turns each z into a weight. The weights sit in one flat array,
 * with a pointer per piece into it, so the array must get its full size before the pointers are
 * set.
 */
#include "gamesup/world/bend_weights.h"

#include <cmath>

#include "model/model_template.h"

namespace zarel {

float snap_weight(float t)
{
    // Only the neighbourhood of 1 is snapped at the top: 0.9995 and 1.0005 give 1, but 1.2 stays
    // 1.2. At the bottom every negative value becomes 0.
    if (std::fabs(1.0f - t) < 0.001f)
        return 1.0f;
    if (t < 0.001f)
        return 0.0f;
    return t;
}

float z_range_t::weight(float z) const
{
    // An empty or flat range has no length to measure along: everything in
    // it lies at its start.
    if (is_empty() || !(hi > lo))
        return 0.0f;
    // For a range of 2 to 6, z 5 gives 3 * 0.25 = 0.75.
    return snap_weight((z - lo) * (1.0f / (hi - lo)));
}

token_t model_part_name(const model_template_u& model, uint32_t part)
{
    model_geom_u* geom = model.get_geom();
    const zmg_part_t* record = geom ? geom->get_part(part) : nullptr;
    token_t name;
    if (record)
        name.value = model_token_bits(record->name);
    return name;
}

bool model_part_pieces(const model_template_u& model, uint32_t part, uint32_t& first, uint32_t& count)
{
    first = 0;
    count = 0;
    model_geom_u* geom = model.get_geom();
    uint32_t part_count = 0;
    uint32_t part_first = 0;
    // Rejecting a first piece at or past the end also keeps the subtraction below from wrapping
    // around.
    if (!geom || !geom->get_part_pieces(part, part_count, part_first) || part_first >= model.piece_count)
        return false;
    first = part_first;
    // With 10 pieces in the template, a part that claims 5 from piece 8 gets 2.
    count = part_count < model.piece_count - part_first ? part_count : model.piece_count - part_first;
    return true;
}

z_range_t model_part_z_range(const model_template_u& model, uint32_t part)
{
    z_range_t range;
    uint32_t first = 0;
    uint32_t count = 0;
    if (!model_part_pieces(model, part, first, count))
        return range;
    // The range starts inverted, so the first vertex sets both ends; pieces without positions
    // leave it as it is.
    for (uint32_t piece = first; piece < first + count; ++piece) {
        const float* positions = model.piece_positions[piece];
        if (!positions)
            continue;
        for (uint32_t v = 0; v < model.piece_vertex_counts[piece]; ++v) {
            const float z = positions[v * 3 + 2];
            if (z < range.lo)
                range.lo = z;
            if (z > range.hi)
                range.hi = z;
        }
    }
    return range;
}

void bend_weights_t::clear()
{
    piece_weights.clear();
    locator_weights.clear();
    vertex_weights.clear();
}

void bend_weights_t::size_for(const model_template_u& model, uint32_t locator_count)
{
    clear();
    size_t vertices = 0;
    for (uint32_t piece = 0; piece < model.piece_count; ++piece)
        vertices += model.piece_vertex_counts[piece];
    // Null marks a piece as not weighed yet, and a piece that belongs to no part stays null.
    piece_weights.assign(model.piece_count, nullptr);
    locator_weights.assign(locator_count, 0.0f);
    vertex_weights.assign(vertices, 0.0f);
}

void bend_weights_t::weigh_vertices(const model_template_u& model,
                                    const std::function<float(float z, uint32_t part)>& weigh)
{
    // Needs size_for with the same model beforehand, because the tables are indexed without a
    // check. Weights are packed in the order the parts reach the pieces, which need not be piece
    // order.
    size_t next = 0;
    for (uint32_t part = 0; part < model.part_count; ++part) {
        uint32_t first = 0;
        uint32_t count = 0;
        // The result can be ignored: on failure the count is 0 and the loop below does not run.
        model_part_pieces(model, part, first, count);
        for (uint32_t piece = first; piece < first + count; ++piece) {
            const uint32_t vertices = model.piece_vertex_counts[piece];
            if (piece_weights[piece] || next + vertices > vertex_weights.size())
                continue;
            piece_weights[piece] = vertex_weights.data() + next;
            const float* positions = model.piece_positions[piece];
            for (uint32_t v = 0; v < vertices; ++v)
                vertex_weights[next + v] = positions ? weigh(positions[v * 3 + 2], part) : 0.0f;
            next += vertices;
        }
    }
}

model_template_u* remake_bent_template(owner_ptr_t<model_template_u>& model, bend_weights_t& weights,
                                       model_desc_u* desc, int32_t look)
{
    // The old template and weights go before the description is tested, so a null description
    // leaves both empty rather than stale. The returned pointer is borrowed; the owner stays in
    // model.
    model.reset();
    weights.clear();
    if (!desc)
        return nullptr;
    model.assign(desc->create_template(look < 0 ? 0 : look, 0, false));
    return model.get();
}

}  // namespace zarel
