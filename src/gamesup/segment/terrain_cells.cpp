/*
 * Turns the ground beside a road into a grid of cells that each draw with one material slot, and
 * joins the edge rows of neighbouring grids. Slots are numbered first from the side materials and
 * the road's stamps, then each slot gets a piece with its material, and last each cell's code
 * sends its two triangles to the index list of one piece. These steps must run in that order,
 * since they hand slot numbers, stamps and detail definitions on through the build data. The welds
 * work on the vertices of the first terrain piece alone, and find its rows from the road's quad
 * counts and the segment's step count.
 */
#include "gamesup/segment/terrain_cells.h"

#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/stamp_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/surface_transition.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "render/game_effect_packets.h"
#include "render/material.h"
#include "system/log.h"

namespace zarel {

namespace {

// The side of a stamp on a side: side 0 takes positive side values, side 1
// negative ones.
bool stamp_on_side(const terrain_stamp_t& stamp, uint32_t side)
{
    return side == 0 ? stamp.side_value > 0 : stamp.side_value < 0;
}

// A missing controller, server or material table counts as 0 materials, which makes the slot
// assignment refuse every stamp.
uint32_t terrain_material_count(const core_road_item_u& road)
{
    const core_ctrl_u* controller = road.controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    const terrain_materials_u* materials = server ? server->terrain_materials.get() : nullptr;
    return materials ? materials->material.count() : 0;
}

// A stamp's terrain material index selects entry index + 1 (entry 0 is the
// fallback that -1 selects).
bool stamp_material_defined(int16_t material, uint32_t material_count)
{
    // With 5 materials the indices -1 to 3 pass: -1 becomes entry 0 and 3 becomes entry 4, while
    // -2 and 4 fail. The sign is tested before the cast, because a negative number would turn into
    // a huge unsigned one.
    return int32_t(material) + 1 >= 0 && uint32_t(int32_t(material) + 1) < material_count;
}

terrain_stamp_t take_stamp(const stamp_item_u& stamp)
{
    terrain_stamp_t taken;
    taken.side_value = stamp.column;
    taken.row_centre = stamp.row;
    taken.material = stamp.material;
    if (const stamp_data_u* data = stamp.stamp.get()) {
        // The product is taken in 64 bits so that large sizes can't wrap and pass the test. When
        // the data holds fewer values than the sizes ask for, rows and columns stay 0 and the
        // stamp covers no cell, so the mask lookup never reads past the array.
        const uint64_t cells = uint64_t(data->size_a) * data->size_b;
        if (cells <= data->values.count()) {
            taken.rows = data->size_a;
            taken.columns = data->size_b;
            taken.masks.assign(data->values.begin(), data->values.begin() + cells);
        }
    }
    return taken;
}

c_item_t* material_item(const resource_tie_t<material_u>& material)
{
    return material ? material->get_item() : nullptr;
}

// Reads the effect flags through the piece's prototype, so the piece's render set-up has to come
// first. The flag is only ever set here, not cleared.
void flag_no_surface(const core_ctrl_u* controller, segment_data_t& piece)
{
    if (controller && controller->effect_test_no_surface(proto_effect_flags(piece.proto.get())))
        piece.flags |= SEGP_no_surface;
}

// A right base piece of a reflecting water surface holds a use of the
// water level at the segment's height and draws the level's mirror
// material; without room for the level (logged by the controller) it stays
// an ordinary piece.
void set_up_water(segment_t& segment, uint32_t piece_index, const resource_tie_t<material_u>& material,
                  core_ctrl_u* controller)
{
    if (!controller || !water_reflection_enabled() || !is_water_surface(material.get()))
        return;
    const float level = segment.origin_metres.y;
    segment_data_t& piece = segment.pieces[piece_index];
    // The use of the level is taken before the search below, so that the level is in the
    // controller's list by the time its index is needed.
    if (!piece.take_water_level(*controller, level))
        return;
    // The index of the first level less than half a metre away picks the mirror material: a
    // segment at 12.4 matches a level at 12.0, one at 12.5 does not. If no mirror material can be
    // made, the piece keeps the ordinary set-up it already has.
    for (uint32_t i = 0; i < controller->water_levels.size(); ++i)
        if (std::fabs(controller->water_levels[i]->level - level) < 0.5f) {
            const resource_tie_t<material_u> mirror = get_water_material(material, *controller, i);
            if (mirror)
                segment_setup_piece_render(segment, int32_t(piece_index), material_item(mirror),
                                           SEGMENT_PACKETS_default);
            return;
        }
}

// The first detail vegetation definition whose texture hash is the hash of
// the name of the material's slot-0 texture; -1 for none.
int32_t detail_definition_of(const core_resource_server_u* server, const material_u* material)
{
    // The piece draws the material anyway: its record is loaded now.
    if (material && material->get_item())
        material->get_item()->ensure_resident();
    const material_t* record = material ? material->material() : nullptr;
    const c_item_t* texture = record ? record->textures[0].get() : nullptr;
    if (!server || !texture)
        return -1;
    // Textures are matched by the hash of their name alone, so the order of the definitions
    // decides when two share a hash.
    const uint32_t hash = texture_name_hash(texture->name().c_str());
    for (uint32_t i = 0; i < server->detail_vegetation_defs.count(); ++i)
        if (const detail_vegetation_def_u* definition = server->detail_vegetation_defs.at(i);
            definition && definition->texture_hash == hash)
            return int32_t(i);
    return -1;
}

}  // namespace

uint32_t terrain_cell_code(const std::vector<terrain_stamp_t>& stamps, uint32_t side, uint32_t base_slot, uint32_t k,
                           uint32_t c)
{
    uint32_t code = base_slot;
    for (const terrain_stamp_t& stamp : stamps) {
        if (!stamp_on_side(stamp, side))
            continue;
        // The centre row and middle column are turned into the stamp's first row and column. A
        // stamp of 4 rows centred on row 10 covers rows 8 to 11, and one of 3 columns with side
        // value -3 has middle column 2 and covers columns 1 to 3. Signed 64-bit values let a stamp
        // start before the grid; the cells outside it are just not asked for.
        const int64_t first_row = int64_t(stamp.row_centre) - stamp.rows / 2;
        const int64_t middle_column = int64_t(std::abs(stamp.side_value)) - 1;
        const int64_t first_column = middle_column - stamp.columns / 2;
        const int64_t r = int64_t(k) - first_row;
        const int64_t col = int64_t(c) - first_column;
        if (r < 0 || r >= int64_t(stamp.rows) || col < 0 || col >= int64_t(stamp.columns))
            continue;
        const uint32_t mask = stamp.masks[size_t(col) * stamp.rows + size_t(r)] & 0xF;
        if (mask == 0)
            continue;
        // The later stamp takes over the slot, but the mask bits left by earlier stamps are kept.
        // Partial stamps can therefore add up to a full cell.
        code = stamp.slot + (code & 0xFF00);
        if (mask == 15) {
            code |= terrain_cell_full_mask;
        } else {
            code |= mask << terrain_cell_mask_shift;
            // The slot after a stamp's own is its transition. Over base slot 0, a stamp with slot
            // 2 and mask 3 gives 0x303, the transition slot 3. A next stamp with slot 4 and mask
            // 12 completes the mask and gives 0xF04, the plain slot 4 with no blend.
            if ((code & terrain_cell_full_mask) != terrain_cell_full_mask)
                code += 1;
        }
    }
    return code;
}

void segment_assign_stamp_slots(const core_road_item_u& road, segment_t& segment, road_build_data_t& data)
{
    const bool road_kind = segment.kind != SEGMENT_terrain;
    data.terrain_only = !road_kind;
    uint32_t slots = data.slot_count;
    // Base slots are handed out before the stamp pairs, the right one first. The left side gets a
    // slot of its own only when its material differs from the right's, or when the right side has
    // no quads.
    if (data.right_terrain_quads) {
        data.right_base_slot = slots++;
        if (road_kind && data.left_terrain_quads && road.left.terrain_shader != road.right.terrain_shader)
            data.left_base_slot = slots++;
        else
            data.left_base_slot = data.right_base_slot;
    } else if (road_kind && data.left_terrain_quads) {
        data.left_base_slot = slots++;
    }
    data.stamps.clear();
    if (slots == 0) {
        data.slot_count = 0;
        return;
    }
    const uint32_t material_count = terrain_material_count(road);
    for (uint32_t i = 0; i < road.stamps.count(); ++i) {
        const stamp_item_u* stamp = road.stamps.at(i);
        if (!stamp || (!road_kind && stamp->column < 0))
            continue;
        if (!stamp_material_defined(stamp->material, material_count)) {
            log_error("[segment] Road %u: a stamp's terrain material %d is not defined (%u are); the stamp is "
                      "left out.",
                      data.item_index, int32_t(stamp->material), material_count ? material_count - 1 : 0);
            continue;
        }
        terrain_stamp_t taken = take_stamp(*stamp);
        bool shared = false;
        // Sharing needs the same material and the same side, which a positive product of the side
        // values shows. Columns 2 and 5 share a pair; -2 and 5 do not, because the transition slot
        // blends into the base material of its own side. The product is 64-bit so it can't
        // overflow.
        for (const terrain_stamp_t& earlier : data.stamps)
            if (earlier.material == taken.material && int64_t(earlier.side_value) * taken.side_value > 0) {
                taken.slot = earlier.slot;
                shared = true;
                break;
            }
        if (!shared) {
            // A pair may start at slot 254 at the latest, which uses 254 and 255. A refused stamp
            // doesn't end the loop, since a later one may still share an existing pair and need no
            // new slot.
            if (slots + 2 > terrain_max_slots) {
                log_error("[segment] Road %u: a stamp would need terrain slot %u; %u is the most, so it is left out.",
                          data.item_index, slots + 1, terrain_max_slots - 1);
                continue;
            }
            taken.slot = slots;
            slots += 2;
        }
        data.stamps.push_back(std::move(taken));
    }
    data.slot_count = slots;
}

void segment_setup_terrain_pieces(segment_t& segment, road_build_data_t& data, const core_road_item_u& road)
{
    if (segment.first_terrain_piece < 0 || data.slot_count == 0)
        return;
    const uint32_t first = uint32_t(segment.first_terrain_piece);
    const uint32_t vertices = segment.pieces[first].vertices.count();
    // Slot s is drawn by piece first + s, so the first terrain piece must be the segment's last
    // piece on entry. The pieces are reached by index afterwards, because appending may move them.
    // If one can't be made, the piece count is left unset and no material is set up.
    for (uint32_t slot = 1; slot < data.slot_count; ++slot) {
        segment_data_t* piece = segment_append_piece(segment);
        if (!piece || !piece->vertices.set_count(vertices))
            return;
    }
    segment.terrain_piece_count = data.slot_count;
    const core_ctrl_u* controller = road.controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    auto material_of = [&](int16_t index) {
        return server ? server->get_terrain_material(index) : resource_tie_t<material_u>();
    };
    // A private segment has no prototypes: its pieces read the flag from
    // the material itself.
    std::vector<resource_tie_t<material_u>> slot_materials(data.slot_count);
    auto set_up = [&](uint32_t slot, const resource_tie_t<material_u>& material) {
        segment_data_t& piece = segment.pieces[first + slot];
        if (segment.flags & SEGF_private) {
            if (controller && controller->effect_test_no_surface(material_effect_flags(material_item(material))))
                piece.flags |= SEGP_no_surface;
            return;
        }
        segment_setup_piece_render(segment, int32_t(first + slot), material_item(material), SEGMENT_PACKETS_default);
        flag_no_surface(controller, piece);
        if (slot < slot_materials.size())
            slot_materials[slot] = material;
    };
    const bool road_kind = !data.terrain_only;
    if (data.right_terrain_quads) {
        const resource_tie_t<material_u> right = material_of(int16_t(road.right.terrain_shader));
        set_up(data.right_base_slot, right);
        // Runs after the ordinary set-up, because the mirror material replaces it. The slot's
        // recorded material stays the ordinary one, so the detail definition is still looked up
        // from the ground texture.
        if (!(segment.flags & SEGF_private))
            set_up_water(segment, first + data.right_base_slot, right, road.controller());
    }
    if (road_kind && data.left_terrain_quads &&
        (!data.right_terrain_quads || data.left_base_slot != data.right_base_slot))
        set_up(data.left_base_slot, material_of(int16_t(road.left.terrain_shader)));
    if (segment.flags & SEGF_private)
        return;
    for (size_t i = 0; i < data.stamps.size(); ++i) {
        const terrain_stamp_t& stamp = data.stamps[i];
        bool shared = false;
        for (size_t j = 0; j < i && !shared; ++j)
            shared = data.stamps[j].slot == stamp.slot;
        // Stamps with the same slot have the same material and side, so the first of them sets up
        // the pair for all.
        if (shared)
            continue;
        const resource_tie_t<material_u> full = material_of(stamp.material);
        set_up(stamp.slot, full);
        const uint16_t base_index = stamp.side_value > 0 ? road.right.terrain_shader : road.left.terrain_shader;
        // The transition cache keeps one material per pair, so an identical
        // transition of this build is shared.
        set_up(stamp.slot + 1, get_terrain_transition(full, material_of(int16_t(base_index)), false));
    }
    // Slots that got no material keep a null entry and end up with -1, no detail vegetation.
    data.slot_detail_definitions.assign(data.slot_count, -1);
    for (uint32_t slot = 0; slot < data.slot_count; ++slot)
        data.slot_detail_definitions[slot] = detail_definition_of(server, slot_materials[slot].get());
}

void terrain_build_cell_indices(segment_t& segment, const road_build_data_t& data)
{
    if (segment.first_terrain_piece < 0 || data.slot_count == 0 ||
        uint32_t(segment.first_terrain_piece) + data.slot_count > segment.pieces.count())
        return;
    const uint32_t first = uint32_t(segment.first_terrain_piece);
    const uint32_t steps = data.steps;
    const uint32_t quads[2] = {data.right_terrain_quads, data.terrain_only ? 0u : data.left_terrain_quads};
    const uint32_t base_slots[2] = {data.right_base_slot, data.left_base_slot};
    // Two passes are made because each index list has to be sized before it is filled. The first
    // stores the code of each cell and counts 6 indices for its slot; the second reads the codes
    // back, so both must visit side, row and column in the same order.
    std::vector<uint32_t> codes;
    std::vector<uint32_t> counts(data.slot_count, 0);
    for (uint32_t side = 0; side < 2; ++side)
        for (uint32_t k = 0; k < steps; ++k)
            for (uint32_t c = 0; c < quads[side]; ++c) {
                const uint32_t code = terrain_cell_code(data.stamps, side, base_slots[side], k, c);
                codes.push_back(code);
                counts[code & 0xFF] += 6;
            }
    for (uint32_t slot = 0; slot < data.slot_count; ++slot)
        if (!segment.pieces[first + slot].indices.set_count(counts[slot]))
            return;
    // From here on the counts serve as write positions, one for each slot's index list.
    std::fill(counts.begin(), counts.end(), 0);
    // The detail cells, one a quad, row by row; a private segment has no
    // definitions and no cells.
    const std::vector<int32_t>& definitions = data.slot_detail_definitions;
    array_dyn_t<uint32_t>* detail_cells[2] = {&segment.right_detail_cells, &segment.left_detail_cells};
    const bool details = !definitions.empty() && detail_cells[0]->set_count(quads[0] * steps) &&
                         detail_cells[1]->set_count(quads[1] * steps);
    segment_vertex_t* grid = segment.pieces[first].vertices.data();
    const uint32_t grid_vertices = segment.pieces[first].vertices.count();
    size_t cell = 0;
    uint32_t side_base = 0;
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t n = quads[side];
        for (uint32_t k = 0; k < steps; ++k)
            for (uint32_t c = 0; c < n; ++c) {
                const uint32_t code = codes[cell++];
                const uint32_t slot = code & 0xFF;
                // The index of the cell's corner at row k, column c, in a grid of n + 1 vertices a
                // row. With 3 quads a side and 2 steps the right grid has 12 vertices, so cell (1,
                // 2) on the left starts at 12 + 4 + 2 = 18 and has the corners 18, 19, 22 and 23.
                const uint32_t d = side_base + k * (n + 1) + c;
                if (details)
                    (*detail_cells[side])[k * n + c] = slot < definitions.size() ? uint32_t(definitions[slot]) : ~0u;
                uint16_t* out = segment.pieces[first + slot].indices.data() + counts[slot];
                counts[slot] += 6;
                // Both sides split the quad along the same diagonal, but the left side's triangles
                // are wound the other way round. Using one order for both would turn the faces of
                // one side over.
                const uint32_t triangles[2][6] = {
                    {d, d + n + 1, d + 1, d + 1, d + n + 1, d + n + 2},
                    {d, d + 1, d + n + 1, d + n + 1, d + 1, d + n + 2},
                };
                // Indices are stored in 16 bits, so the grids of both sides together must stay
                // within 65536 vertices.
                for (uint32_t i = 0; i < 6; ++i)
                    out[i] = uint16_t(triangles[side][i]);
                const uint32_t mask = (code >> terrain_cell_mask_shift) & 0xF;
                if (mask == 15 || mask == 0 || d + n + 2 >= grid_vertices)
                    continue;
                // Each mask bit stands for one corner of the cell, and a set bit clears that
                // vertex's colour, alpha included. Mask 12 clears the two corners in column c, at
                // rows k and k + 1. Neighbouring cells share these vertices, so the change shows
                // in them too. Full and base cells are skipped above and clear nothing.
                const uint32_t corners[4][2] = {{8, d}, {4, d + n + 1}, {2, d + 1}, {1, d + n + 2}};
                for (const auto& corner : corners)
                    if (mask & corner[0])
                        grid[corner[1]].colour = 0;
            }
        // A side without quads has no vertices at all; without this test it would shift the next
        // grid by steps + 1.
        if (n)
            side_base += (n + 1) * (steps + 1);
    }
}

void terrain_weld_rows(segment_vertex_t* first, const vec3_t& first_origin, segment_vertex_t* second,
                       const vec3_t& second_origin, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        segment_vertex_t& a = first[i];
        segment_vertex_t& b = second[i];
        // The midpoint is found in world space because the two segments have different origins.
        // With origins at 0 and 100, positions 100.2 and 0 lie at 100.2 and 100.0; both move to
        // 100.1 and are stored as 100.1 and 0.1.
        const vec3_t middle = ((first_origin + a.position) + (second_origin + b.position)) * 0.5f;
        a.position = middle - first_origin;
        b.position = middle - second_origin;
        vec3_t normal = a.normal + b.normal;
        const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        // Opposite normals nearly cancel out, and dividing by such a length would give a useless
        // direction. One of the two is used unchanged instead: the second, unless it points down.
        if (length < 0.01f)
            normal = b.normal.y < 0.0f ? a.normal : b.normal;
        else
            normal = normal * (1.0f / length);
        a.normal = normal;
        b.normal = normal;
        b.colour = (a.colour & 0x00FFFFFFu) | (b.colour & 0xFF000000u);
    }
}

uint32_t terrain_side_quads(const core_road_item_u& road, uint32_t side)
{
    if (side == 1 && (road.item_flags & ROAD_terrain_only))
        return 0;
    // The count is read as a signed 16-bit number, so a stored 65535 is -1 and gives 0 quads.
    const int32_t count = int16_t(side == 0 ? road.right.quad_count : road.left.quad_count);
    return count < 0 ? 0u : count > 63 ? 63u : uint32_t(count);
}

void segment_weld_road_seam(core_road_item_u& a, core_road_item_u& b)
{
    const bool a_terrain = a.item_flags & ROAD_terrain_only;
    const bool b_terrain = b.item_flags & ROAD_terrain_only;
    // A terrain-only item has one grid and a road may have two, so the pair is welded only when
    // both are of the same kind.
    if (a_terrain != b_terrain)
        return;
    segment_t* sa = a.get_segment();
    segment_t* sb = b.get_segment();
    if (!sa || !sb || sa->first_terrain_piece < 0 || sb->first_terrain_piece < 0 ||
        uint32_t(sa->first_terrain_piece) >= sa->pieces.count() ||
        uint32_t(sb->first_terrain_piece) >= sb->pieces.count())
        return;
    segment_data_t& ga = sa->pieces[uint32_t(sa->first_terrain_piece)];
    segment_data_t& gb = sb->pieces[uint32_t(sb->first_terrain_piece)];
    uint32_t base_a = 0, base_b = 0;
    for (uint32_t side = 0; side < (a_terrain ? 1u : 2u); ++side) {
        const uint32_t qa = terrain_side_quads(a, side);
        const uint32_t qb = terrain_side_quads(b, side);
        // Only the columns both sides have are welded: 5 quads against 3 weld 4 vertices, and the
        // outer two of the wider row stay where they are. Each grid keeps its own row length for
        // finding its row, and the counts must still be those the grids were built with.
        const uint32_t columns = qa < qb ? qa : qb;
        const uint32_t last_row = base_a + sa->step_count * (qa + 1);
        if (columns && last_row + columns + 1 <= ga.vertices.count() && base_b + columns + 1 <= gb.vertices.count())
            terrain_weld_rows(ga.vertices.data() + last_row, sa->origin_metres, gb.vertices.data() + base_b,
                              sb->origin_metres, columns + 1);
        // The offsets advance even when this side was not welded, as the left grid starts after
        // the whole right one.
        if (qa)
            base_a += (qa + 1) * (sa->step_count + 1);
        if (qb)
            base_b += (qb + 1) * (sb->step_count + 1);
    }
}

void segment_weld_prefab_seam(core_road_item_u& road, const segment_t& prefab, segment_vertex_t* prefab_vertices,
                              uint32_t prefab_vertex_count, uint32_t side, uint32_t columns, bool road_end)
{
    segment_t* own = road.get_segment();
    if ((road.item_flags & ROAD_terrain_only) || !own || prefab.pieces.count() == 0 || !prefab_vertices ||
        own->first_terrain_piece < 0 || uint32_t(own->first_terrain_piece) >= own->pieces.count() || side > 1)
        return;
    // At the road's start the sides are mirrored: side 0 of the prefab meets the road's left, side
    // 1 its right.
    const uint32_t road_side = road_end ? side : 1 - side;
    const uint32_t quads = terrain_side_quads(road, road_side);
    if (quads < columns)
        columns = quads;
    if (columns == 0 || columns + 1 > prefab_vertex_count)
        return;
    segment_data_t& grid = own->pieces[uint32_t(own->first_terrain_piece)];
    const uint32_t right = terrain_side_quads(road, 0);
    // The left grid begins after the right one's rows, or at 0 when the right side has no quads.
    const uint32_t base = road_side == 1 && right ? (right + 1) * (own->step_count + 1) : 0;
    const uint32_t row = base + (road_end ? own->step_count * (quads + 1) : 0);
    if (row + columns + 1 > grid.vertices.count())
        return;
    segment_vertex_t* road_row = grid.vertices.data() + row;
    // The order of the pair matters only for the colour, since the first row passes its colour on
    // to the second, which keeps its own alpha. Both rows must list their vertices in the same
    // direction, because they are paired by index.
    if (road_end)
        terrain_weld_rows(road_row, own->origin_metres, prefab_vertices, prefab.origin_metres, columns + 1);
    else
        terrain_weld_rows(prefab_vertices, prefab.origin_metres, road_row, own->origin_metres, columns + 1);
}

}  // namespace zarel
