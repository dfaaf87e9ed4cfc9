// Railings along roads and terrain-only items: the records and pieces made
// in the visual step, and the meshes the road and terrain jobs make.
//
// A railing of N row steps has a section between each pair of rows: the
// start section at row 1, the end section at row N (row 1 winning on a
// one-row road), the centre section elsewhere. A section's vertices lie
// between its two rows by their weight along the model's z, so the sections
// bend with the road and meet without gaps.
#include "gamesup/segment/railing_builder.h"

#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/road_geometry.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/world/road_defs.h"
#include "model/model_geom.h"
#include "model/model_template.h"
#include "zlcore/math/quat.h"
#include "system/log.h"

namespace zarel {

namespace {

// Pins the sum at the largest 32-bit value, for example 0xFFFFFFF0 + 0x20 gives 0xFFFFFFFF. A
// wrapped total would look small and slip past the vertex limit test in railing_allocate_pieces.
uint32_t saturating_add(uint32_t a, uint64_t b)
{
    const uint64_t sum = uint64_t(a) + b;
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}

// The template pieces of the named part; false when the template lacks it.
bool part_pieces(const model_template_u& model, const char* name, uint32_t& first, uint32_t& count)
{
    // A model without geometry is treated like one that lacks the part.
    const model_geom_u* geom = model.get_geom();
    const int32_t part = geom ? geom->find_part_by_name(name) : -1;
    return part >= 0 && model_part_pieces(model, uint32_t(part), first, count);
}

// The piece's material, empty for a material index past the look's.
resource_tie_t<material_u> piece_material(const model_template_u& model, uint32_t piece)
{
    const model_geom_u* geom = model.get_geom();
    if (!geom || geom->get_piece_material_index(piece) >= model.materials.count())
        return {};
    return model.get_piece_material(piece);
}

// Lists the part's pieces in the section and counts them `times` times.
void add_visual_section(seg_rail_t& record, const model_template_u& model, const char* part, int section,
                        uint32_t times)
{
    uint32_t first = 0;
    uint32_t count = 0;
    if (!part_pieces(model, part, first, count))
        return;
    for (uint32_t piece = first; piece < first + count; ++piece) {
        // The slot is shared by the pieces of all sections with this material, so its counts add
        // up over start, end and centre. A centre piece of 24 vertices repeated 8 times adds 192.
        // With times = 0 the piece is still listed and its slot still made, only the counts stay
        // as they were.
        const uint32_t slot = railing_find_material_slot(record, piece_material(model, piece));
        record.sections[section].push_back({piece, slot});
        record.vertex_counts[slot] =
            saturating_add(record.vertex_counts[slot], uint64_t(times) * model.piece_vertex_counts[piece]);
        record.index_counts[slot] =
            saturating_add(record.index_counts[slot], uint64_t(times) * model.piece_index_counts[piece]);
    }
}

// Records the collision part's first piece and counts all its pieces.
void add_collision_section(seg_rail_t& record, const model_template_u& model, const char* part, int section,
                           uint32_t times)
{
    uint32_t first = 0;
    uint32_t count = 0;
    if (!part_pieces(model, part, first, count) || count == 0)
        return;
    // Only this first piece is written by railing_build_side, so the totals below are an upper
    // bound used for the reserve.
    record.collision_part[section] = first;
    for (uint32_t piece = first; piece < first + count; ++piece) {
        record.collision_vertices =
            saturating_add(record.collision_vertices, uint64_t(times) * model.piece_vertex_counts[piece]);
        record.collision_indices =
            saturating_add(record.collision_indices, uint64_t(times) * model.piece_index_counts[piece]);
    }
}

const road_side_t& side_of(const core_road_item_u& road, bool right) { return right ? road.right : road.left; }

// A neighbour carrying the same railing the same way: the railing runs on
// without a cap between the two.
bool continues_railing(const kdop_item_u* neighbour, const core_road_item_u& road, bool right)
{
    // The cast gives null for a missing neighbour as well as for an item of another kind, and both
    // end the railing with a cap. So does a road that is its own neighbour.
    const auto* other = dynamic_cast<const core_road_item_u*>(neighbour);
    if (!other || !other->is_live() || other == &road)
        return false;
    const uint32_t invert = right ? ROAD_invert_right_railing : ROAD_invert_left_railing;
    const road_side_t& mine = side_of(road, right);
    const road_side_t& theirs = side_of(*other, right);
    return theirs.railing.get() == mine.railing.get() && (other->item_flags & invert) == (road.item_flags & invert) &&
           theirs.railing_offset == mine.railing_offset;
}

// Fills one side's record. The record's model is set last, so every early return leaves it empty,
// and the later steps take an empty model to mean that this side has no railing.
void prepare_side(seg_rail_t& record, core_road_item_u& road, bool right, uint32_t steps)
{
    record = seg_rail_t{};
    const road_side_t& side = side_of(road, right);
    railing_model_u* railing = side.railing.get();
    if (!railing)
        return;
    const node_item_u* start = road.start_node();
    const node_item_u* end = road.end_node();
    // The neighbour before the road hangs on the start node's backward link, the one after it on
    // the end node's forward link. A missing node counts as no neighbour, so that end gets its
    // cap.
    record.start_enabled = !(start && continues_railing(start->backward_item.get(), road, right));
    record.end_enabled = !(end && continues_railing(end->forward_item.get(), road, right));
    if (!railing->model)
        railing->prepare();
    const model_template_u* model = railing->model.get();
    if (!model)
        return;
    const bool half = road.item_flags & ROAD_half_step;
    const char* const* visual = half ? railing_visual_5m : railing_visual_15m;
    const char* const* collision = half ? railing_collision_5m : railing_collision_15m;
    // Ten steps with both caps leave eight centre sections, and with one cap nine. Caps and
    // centres together cover every step, which is what the reserved sizes rely on.
    const uint32_t caps = (record.start_enabled ? 1u : 0u) + (record.end_enabled ? 1u : 0u);
    // A one-row road with both caps has no centre section at all.
    const uint32_t centres = steps > caps ? steps - caps : 0u;
    if (record.start_enabled) {
        add_visual_section(record, *model, visual[RAILING_start], RAILING_start, 1);
        add_collision_section(record, *model, collision[RAILING_start], RAILING_start, 1);
    }
    if (record.end_enabled) {
        add_visual_section(record, *model, visual[RAILING_end], RAILING_end, 1);
        add_collision_section(record, *model, collision[RAILING_end], RAILING_end, 1);
    }
    add_visual_section(record, *model, visual[RAILING_centre], RAILING_centre, centres);
    add_collision_section(record, *model, collision[RAILING_centre], RAILING_centre, centres);

    const uint32_t invert = right ? ROAD_invert_right_railing : ROAD_invert_left_railing;
    // The stored offset is in hundredths of a metre. A value of 25 becomes 0.25 along the side
    // vector on the right and -0.25 on the left, so a positive offset moves both railings outward.
    const float offset = float(side.railing_offset) * 0.01f;
    record.model = railing;
    record.offset = right ? offset : -offset;
    // The two sides have opposite defaults: the right railing is mirrored unless its invert flag
    // is set, the left one only when it is set.
    record.mirror = right ? !(road.item_flags & invert) : (road.item_flags & invert) != 0;
}

// Where a section's end lies on one row: the raised curve point, the side
// vector and the lateral offset of the railing.
struct rail_row_t {
    vec3_t base{};
    vec3_t side{};
    float lateral = 0.0f;
};

// Bends template pieces into the gap between two rows and appends them to segment pieces. For each
// row, first a and b must be moved on, then set_rotation called, since the reflection uses b's
// side vector, and only then the put methods. It holds references only, so the segment, model and
// railing must outlive it.
struct section_writer_t {
    const segment_t& segment;
    const model_template_u& model;
    const railing_model_u& railing;
    rail_row_t a;  // the row before
    rail_row_t b;  // this row
    bool mirror = false;
    // The model's axes turned by this row's rotation (and reflected with
    // the mirror): normals are their blend.
    vec3_t axes[3] = {};

    // The rotation of the heading and pitch of -T, then with the mirror
    // the reflection across the plane of normal S.
    void set_rotation(const vec3_t& tangent)
    {
        const quat_t rotation = quat_from_direction(vec3_t{0.0f, 0.0f, 0.0f} - tangent);
        const vec3_t units[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        for (int i = 0; i < 3; ++i) {
            axes[i] = quat_rotate_vector(rotation, units[i]);
            // Takes away twice the part along the side vector, which is a true reflection only for
            // a unit vector. With side (1, 0, 0) the axis (1, 0, 0) becomes (-1, 0, 0) while the
            // other two stay.
            if (mirror)
                axes[i] = axes[i] - b.side * (2.0f * vec3_t::dot(axes[i], b.side));
        }
    }

    float x_factor() const { return mirror ? 1.0f : -1.0f; }

    // Places the vertex once against each row and blends by w: 0 lies on the row before, 1 on this
    // row, 0.25 takes three quarters from the row before. With model x = 0.5 and lateral 0.25 the
    // distance along the side vector is 0.75 mirrored and -0.25 otherwise. Height is added
    // straight up, so uprights stay vertical on a slope.
    vec3_t position(const float* p, float w) const
    {
        const float x = x_factor() * p[0];
        const vec3_t up{0.0f, p[1], 0.0f};
        const vec3_t from = a.base + a.side * (x + a.lateral) + up;
        const vec3_t to = b.base + b.side * (x + b.lateral) + up;
        return to * w + from * (1.0f - w);
    }

    vec3_t normal(const float* n) const { return axes[0] * n[0] + axes[1] * n[1] + axes[2] * n[2]; }

    // Null means the piece has no weights. The put methods then use 0 for each vertex, which puts
    // the whole piece on the row before.
    const float* weights(uint32_t piece) const
    {
        return piece < railing.weights.piece_weights.size() ? railing.weights.piece_weights[piece] : nullptr;
    }

    // The piece's vertices and triangles appended to the drawn piece.
    void put_drawn(segment_data_t& out, uint32_t piece) const
    {
        const uint32_t count = model.piece_vertex_counts[piece];
        const uint32_t index_count = model.piece_index_counts[piece];
        const float* positions = model.piece_positions[piece];
        // Pieces from several sections are gathered in one segment piece, so this base turns the
        // template's own indices into indices of the merged piece.
        const uint32_t base = out.vertices.count();
        // Past the limit the template piece is left out whole, before its vertices or triangles
        // are added.
        if (!positions || base + count > railing_piece_vertex_limit || !out.vertices.set_count(base + count))
            return;
        const float* normals = model.piece_normals[piece];
        const float* uv = model.piece_texcoords[piece];
        const uint32_t* colours = model.piece_colors[piece];
        const float* w = weights(piece);
        for (uint32_t v = 0; v < count; ++v) {
            segment_vertex_t& vertex = out.vertices[base + v];
            vertex.position = position(positions + 3 * v, w ? w[v] : 0.0f);
            vertex.normal = normals ? normal(normals + 3 * v) : vec3_t{0.0f, 1.0f, 0.0f};
            vertex.u = uv ? uv[2 * v] : 0.0f;
            vertex.v = uv ? uv[2 * v + 1] : 0.0f;
            // The shade is looked up at the finished position, so the position has to be set
            // first. The multiplication copies the byte into three channels: 0x80 gives
            // 0xFF808080.
            if (railing.use_perlin)
                vertex.colour = 0xFF000000u | road_shade_byte(segment, vertex.position) * 0x010101u;
            else
                vertex.colour = colours ? colours[v] : 0xFFFFFFFFu;
        }
        const uint16_t* indices = model.piece_indices[piece];
        const uint32_t first = out.indices.count();
        if (!indices || !out.indices.set_count(first + index_count))
            return;
        for (uint32_t i = 0; i + 3 <= index_count; i += 3) {
            // Mirroring turns triangles inside out, so the last two corners are swapped to keep
            // the front facing outward: (0, 1, 2) becomes (0, 2, 1).
            const uint32_t t[3] = {indices[i], mirror ? indices[i + 2] : indices[i + 1],
                                   mirror ? indices[i + 1] : indices[i + 2]};
            // An index past the piece's vertices falls back to its first vertex, so no triangle
            // reaches into a neighbouring piece's vertices.
            for (uint32_t k = 0; k < 3; ++k)
                out.indices[first + i + k] = uint16_t(base + (t[k] < count ? t[k] : 0));
        }
    }

    // The collision piece in world metres, wound the other way round.
    void put_collision(segment_col_data_t& out, uint32_t piece) const
    {
        const uint32_t count = model.piece_vertex_counts[piece];
        const uint32_t index_count = model.piece_index_counts[piece];
        const float* positions = model.piece_positions[piece];
        const uint16_t* indices = model.piece_indices[piece];
        const uint32_t base = out.vertices.count();
        if (!positions || !indices || !out.vertices.set_count(base + count))
            return;
        const float* w = weights(piece);
        // Drawn vertices stay relative to the segment's origin, so the origin is added here to
        // reach world metres.
        for (uint32_t v = 0; v < count; ++v)
            out.vertices[base + v] = position(positions + 3 * v, w ? w[v] : 0.0f) + segment.origin_metres;
        const uint32_t first = out.indices.count();
        // Drops an incomplete last triangle: 10 indices become 9.
        const uint32_t whole = index_count - index_count % 3;
        if (!out.indices.set_count(first + whole))
            return;
        for (uint32_t i = 0; i < whole; i += 3) {
            const uint32_t t[3] = {indices[i], mirror ? indices[i + 1] : indices[i + 2],
                                   mirror ? indices[i + 2] : indices[i + 1]};
            // These indices are not narrowed to 16 bits, so the vertex limit of the drawn pieces
            // is not applied to collision.
            for (uint32_t k = 0; k < 3; ++k)
                out.indices[first + i + k] = base + (t[k] < count ? t[k] : 0);
        }
    }
};

}  // namespace

// Materials are compared by pointer, so all pieces without a material share one slot. The three
// lists grow together and must keep equal lengths, because a slot number indexes each of them.
uint32_t railing_find_material_slot(seg_rail_t& record, const resource_tie_t<material_u>& material)
{
    for (uint32_t slot = 0; slot < record.materials.size(); ++slot)
        if (record.materials[slot].get() == material.get())
            return slot;
    record.materials.push_back(material);
    record.vertex_counts.push_back(0);
    record.index_counts.push_back(0);
    return uint32_t(record.materials.size() - 1);
}

// Index 0 is the right side and index 1 the left. Both records are cleared first, so a side
// skipped below carries no railing from an earlier build. The section counts match the meshes only
// if data.steps equals the steps given here by the time railing_build_side runs.
void railing_prepare_records(road_build_data_t& data, core_road_item_u& road, uint32_t steps)
{
    data.rails[0] = seg_rail_t{};
    data.rails[1] = seg_rail_t{};
    if (!data.terrain_only)
        prepare_side(data.rails[1], road, false, steps);
    if (!data.terrain_only || steps >= 2)
        prepare_side(data.rails[0], road, true, steps);
}

bool railing_allocate_pieces(const core_road_item_u&, segment_t& segment, road_build_data_t& data)
{
    const bool set_up = !(segment.flags & SEGF_private);
    int32_t* first_pieces[2] = {&data.right_railing_piece, &data.left_railing_piece};
    for (int side = 0; side < 2; ++side) {
        seg_rail_t& record = data.rails[side];
        if (!record.model || record.materials.empty())
            continue;
        *first_pieces[side] = int32_t(segment.pieces.count());
        // Appends one piece per material slot without gaps, which lets railing_build_side find a
        // piece as the side's first piece plus the slot.
        for (uint32_t slot = 0; slot < record.materials.size(); ++slot) {
            const int32_t index = int32_t(segment.pieces.count());
            segment_data_t* piece = segment_append_piece(segment);
            if (!piece)
                return false;
            // The piece has already been appended and stays empty, so the pieces of later slots
            // keep their places. The flag makes railing_build_side skip the whole side, not just
            // this material.
            if (record.vertex_counts[slot] >= railing_piece_vertex_limit) {
                log_warning("Maximal size of railing data exceeded!");
                record.too_large = true;
                continue;
            }
            if (!piece->vertices.reserve(record.vertex_counts[slot]) ||
                !piece->indices.reserve(record.index_counts[slot]))
                return false;
            if (set_up)
                segment_setup_piece_render(segment, index,
                                           record.materials[slot] ? record.materials[slot]->get_item() : nullptr,
                                           SEGMENT_PACKETS_default);
        }
    }
    return true;
}

void railing_build_side(segment_t& segment, const road_build_data_t& data, const seg_rail_t& record,
                        int32_t first_piece, bool right_side)
{
    if (!record.model || record.too_large || first_piece < 0 || data.steps == 0)
        return;
    const model_template_u* model = record.model->model.get();
    // Each slot's piece must exist before any is written, since the loop below indexes them
    // without a further test.
    if (!model || uint32_t(first_piece) + record.materials.size() > segment.pieces.count())
        return;
    // Each side gets a collision piece of its own that takes the sections of all its steps. No
    // other collision piece is added while the reference below is in use.
    const uint32_t collision_index = segment.collision_pieces.count();
    if (!segment.collision_pieces.set_count(collision_index + 1))
        return;
    segment_col_data_t& collision = segment.collision_pieces[collision_index];
    if (!collision.vertices.reserve(record.collision_vertices) || !collision.indices.reserve(record.collision_indices))
        return;

    section_writer_t writer{segment, *model, *record.model, {}, {}, record.mirror};
    road_rows_t rows(data);
    const uint32_t steps = data.steps;
    // N steps have N + 1 rows. Row 0 only fills b, so that the first section has a row to start
    // from. With three steps and both caps, rows 1, 2 and 3 close the start, centre and end
    // sections.
    for (uint32_t r = 0; r <= steps; ++r) {
        const road_row_frame_t frame = rows.next();
        writer.a = writer.b;
        writer.b.base = right_side ? frame.right_base : frame.left_base;
        writer.b.side = frame.curve.side;
        // The record's offset is already negative on the left, so subtracting the row's offset
        // moves that railing further out. With 0.25 and a row offset of 0.5 the right side gets
        // 0.75 and the left side -0.25 - 0.5 = -0.75.
        writer.b.lateral = right_side ? record.offset + frame.offset : record.offset - frame.offset;
        if (r == 0)
            continue;
        writer.set_rotation(frame.curve.tangent);
        // A cap that is switched off falls through to the centre section, so the railing carries
        // on up to the neighbouring road's.
        const int section = r == 1 && record.start_enabled ? RAILING_start
                            : r == steps && record.end_enabled ? RAILING_end
                                                               : RAILING_centre;
        for (const railing_piece_t& listed : record.sections[section])
            writer.put_drawn(segment.pieces[uint32_t(first_piece) + listed.slot], listed.piece);
        const uint32_t collision_piece = record.collision_part[section];
        // put_collision indexes the model's piece arrays without a check of its own, so numbers
        // out of range have to be stopped here.
        if (collision_piece < model->piece_count)
            writer.put_collision(collision, collision_piece);
    }
}

// Needs the records and piece numbers that railing_prepare_records and railing_allocate_pieces
// left in the build data. A segment with build data of another kind, or none, is passed over. The
// left side is skipped for terrain-only items, as it was when the records were made.
void railing_build_meshes(segment_t& segment)
{
    const auto* data = dynamic_cast<const road_build_data_t*>(segment.build_data.get());
    if (!data)
        return;
    railing_build_side(segment, *data, data->rails[0], data->right_railing_piece, true);
    if (!data->terrain_only)
        railing_build_side(segment, *data, data->rails[1], data->left_railing_piece, false);
}

}  // namespace zarel
