/*
 * Turns a buildings item into a row of pieces on a curve, and supplies the maths that bends model
 * vertices onto it. The layout call comes first: it fills the context with the buildings, end
 * caps, fit factor and curve. One of the two part choosers then adds model pieces, the visual one
 * also gathering material slots and their totals. The sections are computed from the same context
 * by adding up building widths, and the bend blends a vertex between the two sections around its
 * building. Pieces, their parts and the sections are matched by index, so the row must not be
 * reordered between these calls.
 */
#include "gamesup/segment/buildings_layout.h"

#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/world/building_defs.h"
#include "model/model_template.h"
#include "system/log.h"

namespace zarel {

namespace {

// Levels 0, 1 and 2: base, top and accessory parts; the accessory group's
// empty first name is no accessory.
constexpr const char* level_part_names[] = {"base0", "base1", "base2", "base3", "top0", "top1", "top2",
                                            "top3",  "",      "acc0",  "acc1",  "acc2", "acc3"};
// Offsets into level_part_names: choice 2 of level 1 is entry 4 + 2, "top2", while choice 0 of
// level 2 is entry 8, the empty name.
constexpr uint32_t level_group_start[3] = {0, 4, 8};
constexpr uint32_t level_group_size[3] = {4, 4, 5};

enum alternate_place_t { PLACE_start = 0, PLACE_center = 1, PLACE_end = 2 };
constexpr const char* alternate_parts[3] = {"start", "center", "end"};
constexpr const char* alternate_parts_5m[3] = {"start5m", "center5m", "end5m"};
constexpr const char* collision_parts[3] = {"startcol", "centercol", "endcol"};
constexpr const char* collision_parts_5m[3] = {"startcol5m", "centercol5m", "endcol5m"};

// The item itself does not count as its neighbour, so a row that meets itself at a node keeps its
// cap there. The cast turns a null or foreign item into a plain false.
bool same_scheme(const buildings_item_u& item, const kdop_item_u* other)
{
    const auto* neighbour = dynamic_cast<const buildings_item_u*>(other);
    return neighbour && neighbour != &item && neighbour->is_live() && neighbour->scheme.get() == item.scheme.get();
}

// Null unless the template is live and has geometry. The layout uses that answer to decide whether
// a model must be prepared, and the part lookups use it to find nothing.
model_template_u* template_of(const building_model_u* model)
{
    model_template_u* made = model ? model->model.get() : nullptr;
    return made && made->is_live() && made->get_geom() ? made : nullptr;
}

int32_t find_part(const building_model_u* model, const char* name)
{
    const model_template_u* made = template_of(model);
    return made ? made->get_geom()->find_part_by_name(name) : -1;
}

// Slots are numbered in order of first use and matched by material pointer. The three lists grow
// together, so one slot number indexes them all; the collision of a trigger row relies on slot 0
// being the first material met.
uint32_t slot_of(seg_bld_ctx_t& context, resource_tie_t<material_u> material)
{
    for (uint32_t s = 0; s < context.slots.size(); ++s)
        if (context.slots[s].get() == material.get())
            return s;
    context.slots.push_back(std::move(material));
    context.slot_vertices.push_back(0);
    context.slot_indices.push_back(0);
    return uint32_t(context.slots.size() - 1);
}

// The part's model pieces join the building, each into the slot of its
// material (the look's when a look is given, else the default); with
// `slots` off (collision) they take no slot.
void add_part(seg_bld_ctx_t& context, seg_bld_t& piece, int32_t part, int32_t look, bool slots)
{
    // A part that cannot be found leaves the building as it was, including the hookup part set by
    // an earlier level.
    model_template_u* made = template_of(piece.geometry);
    uint32_t count = 0, first = 0;
    if (!made || part < 0 || !made->get_geom()->get_part_pieces(uint32_t(part), count, first))
        return;
    for (uint32_t p = first; p < first + count && p < made->piece_count; ++p) {
        mdl_piece_t added;
        added.model_piece = p;
        if (slots) {
            resource_tie_t<material_u> material =
                look < 0 ? made->get_piece_material(p) : made->load_piece_material(uint32_t(look), p);
            added.slot = slot_of(context, std::move(material));
            // These totals decide how much storage a slot gets and whether it is too big to draw,
            // so they must count the same pieces that the mesh job later copies.
            context.slot_vertices[added.slot] += made->piece_vertex_counts[p];
            context.slot_indices[added.slot] += made->piece_index_counts[p];
        }
        piece.pieces.push_back(added);
    }
    piece.hookup_part = part;
}

// The start is tested first, so a lone building with both caps shows the start part.
alternate_place_t place_of(const seg_bld_ctx_t& context, uint32_t j)
{
    if (j == 0 && context.start_cap)
        return PLACE_start;
    if (j + 1 == context.pieces.size() && context.end_cap)
        return PLACE_end;
    return PLACE_center;
}

// The first building laid out decides for the whole row.
bool alternate_row(const seg_bld_ctx_t& context)
{
    return !context.pieces.empty() && context.pieces[0].model && context.pieces[0].model->alternate_model;
}

}  // namespace

uint32_t seg_bld_item_index(const buildings_item_u& item)
{
    const core_ctrl_u* controller = item.controller();
    return (controller ? controller->get_item_index(&item) : item.item_index()) & 0xFFFFFF;
}

// Starts the row afresh. When a node is missing, the offset and handles keep the values they had,
// which are zero in a new context.
void seg_bld_layout(seg_bld_ctx_t& context, buildings_item_u& item)
{
    context.pieces.clear();
    context.start_cap = context.end_cap = true;
    const building_scheme_u* scheme = item.scheme.get();
    const building_model_u* first = scheme && scheme->models.count() ? scheme->models.at(0) : nullptr;
    const node_item_u* start = item.nodes[0].get();
    const node_item_u* end = item.nodes[1].get();
    if (first && first->alternate_model) {
        // An alternate row that runs on into a neighbour of the same scheme drops its cap at the
        // shared node, so the two rows read as one. Rows of other models keep both caps set.
        if (start && same_scheme(item, start->backward_item.get()))
            context.start_cap = false;
        if (end && same_scheme(item, end->forward_item.get()))
            context.end_cap = false;
    }
    const core_ctrl_u* controller = item.controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    for (uint32_t entry = 0; entry < item.buildings.size(); ++entry) {
        const uint32_t word = item.buildings[entry];
        // The low byte is the model and the next three are the looks of levels 0 to 2: word
        // 0x00030205 means model 5 with looks 2, 3 and 0.
        const uint32_t index = word & 0xFF;
        building_model_u* model =
            server && index < server->building_models.count() ? server->building_models.at(index) : nullptr;
        if (!model)
            continue;
        // A model that still has no template after this stays in the row. It shows no parts, but
        // its width still moves the later buildings along the curve.
        if (!template_of(model))
            model->prepare();
        seg_bld_t piece;
        piece.model_index = index;
        piece.entry = entry;
        piece.word = word;
        piece.model = model;
        piece.geometry = model;
        context.pieces.push_back(std::move(piece));
    }
    // Every building of an alternate row shows the first one's parts, so
    // their piece indices name the first one's model.
    if (alternate_row(context))
        for (seg_bld_t& piece : context.pieces)
            piece.geometry = context.pieces[0].model;
    context.fit = item.stretch;
    context.length = item.length;
    if (start && end) {
        // Subtracted as 64-bit integers before the change to float, which avoids overflow and
        // keeps precision far from the world's origin. A difference of 512 units gives 2 metres.
        context.end_offset = {float(int64_t(end->position[0]) - start->position[0]) / 256.0f,
                              float(int64_t(end->position[1]) - start->position[1]) / 256.0f,
                              float(int64_t(end->position[2]) - start->position[2]) / 256.0f};
        const float third = item.length * (1.0f / 3.0f);
        context.start_handle = start->direction * third;
        context.end_handle = end->direction * third;
    }
}

// Expects a context fresh from seg_bld_layout: the slots are cleared here but the buildings' piece
// lists are not, so a second call on the same context would add the parts twice.
void seg_bld_choose_parts(seg_bld_ctx_t& context, buildings_item_u& item, bool report)
{
    context.slots.clear();
    context.slot_vertices.clear();
    context.slot_indices.clear();
    if (context.pieces.empty())
        return;
    const building_model_u* first = context.pieces[0].model;
    if (alternate_row(context)) {
        for (uint32_t j = 0; j < context.pieces.size(); ++j) {
            const alternate_place_t place = place_of(context, j);
            seg_bld_t& piece = context.pieces[j];
            int32_t part = find_part(piece.geometry, alternate_parts[place]);
            if (part < 0)
                part = find_part(piece.geometry, alternate_parts_5m[place]);
            add_part(context, piece, part, -1, true);
        }
        return;
    }
    // The first building's single_part limits the entire row to base parts; otherwise the item's
    // flag decides whether accessories are shown.
    const uint32_t levels = first->single_part ? 1 : (item.item_flags & buildings_item_u::no_acc_flag) ? 2 : 3;
    const uint32_t item_index = seg_bld_item_index(item);
    // Checked in a pass of its own, so a building without a choice word is logged once and not
    // once a level.
    for (const seg_bld_t& piece : context.pieces)
        if (report && piece.entry >= item.variations.size())
            log_error("[segment] Buildings %u: building %u has no part choices; it shows no parts.", item_index,
                      piece.entry);
    // Levels are the outer loop, so the slots fill with base materials before top and accessory
    // ones. It also leaves each building's hookup part at the highest level that added one.
    for (uint32_t d = 0; d < levels; ++d)
        for (seg_bld_t& piece : context.pieces) {
            if (piece.entry >= item.variations.size())
                continue;
            const uint32_t j = piece.entry;
            // One byte a level, lowest first: 0x030102 picks "base2", "top1" and, from the
            // accessory group, "acc2".
            const uint32_t choice = (item.variations[j] >> (8 * d)) & 0xFF;
            if (choice >= level_group_size[d]) {
                if (report)
                    log_error("[segment] Buildings %u: building %u chooses part %u of level %u, which has %u; the "
                              "level is left out.",
                              item_index, j, choice, d, level_group_size[d]);
                continue;
            }
            const char* name = level_part_names[level_group_start[d] + choice];
            if (!*name)
                continue;
            const int32_t part = find_part(piece.geometry, name);
            if (part >= 0)
                add_part(context, piece, part, int32_t((piece.word >> (8 * (d + 1))) & 0xFF), true);
        }
}

// Clears the piece lists first, so it replaces any parts chosen before. The slots and their totals
// are left alone.
void seg_bld_choose_collision_parts(seg_bld_ctx_t& context)
{
    const bool alternate = alternate_row(context);
    for (uint32_t j = 0; j < context.pieces.size(); ++j) {
        seg_bld_t& piece = context.pieces[j];
        piece.pieces.clear();
        int32_t part = -1;
        if (alternate) {
            const alternate_place_t place = place_of(context, j);
            part = find_part(piece.geometry, collision_parts[place]);
            if (part < 0)
                part = find_part(piece.geometry, collision_parts_5m[place]);
        } else {
            part = find_part(piece.geometry, "coll");
        }
        add_part(context, piece, part, -1, false);
    }
}

// Uses the building's own model, not the shared geometry of an alternate row. With width 10,
// centre length 5 and both caps, three buildings take 10, 5 and 10.
float seg_bld_piece_width(const seg_bld_ctx_t& context, uint32_t j)
{
    const building_model_u* model = context.pieces[j].model;
    if (!model)
        return 0.0f;
    if (!model->alternate_model)
        return model->width;
    const bool capped = (j == 0 && context.start_cap) || (j + 1 == context.pieces.size() && context.end_cap);
    return capped ? model->width : model->center_length;
}

std::vector<seg_bld_section_t> seg_bld_sections(const seg_bld_ctx_t& context)
{
    std::vector<seg_bld_section_t> sections(context.pieces.size() + 1);
    float along = 0.0f;
    for (uint32_t i = 0; i < sections.size(); ++i) {
        // The share of the item's length covered so far serves as the curve parameter. Three
        // buildings of width 10 on a length of 30 with fit 1 give 0, 1/3, 2/3 and 1. A length of
        // zero puts every section at the start.
        const float t = context.length > 0.0f ? along / context.length : 0.0f;
        seg_bld_section_t& section = sections[i];
        bezier_point_and_tangent({0.0f, 0.0f, 0.0f}, context.start_handle, context.end_offset, context.end_handle, t,
                                 section.point, section.tangent);
        // The tangent turned a quarter circle in the ground plane. Its height is zero, so
        // buildings do not lean sideways on a slope; a vertical tangent has no such direction and
        // falls back to the x axis.
        const vec3_t across{-section.tangent.z, 0.0f, section.tangent.x};
        const float norm = std::sqrt(across.x * across.x + across.z * across.z);
        section.right = norm > 0.0f ? across * (1.0f / norm) : vec3_t{1.0f, 0.0f, 0.0f};
        // The last section closes the row and has no building after it to measure.
        if (i < context.pieces.size())
            along += context.fit * seg_bld_piece_width(context, i);
    }
    return sections;
}

// The point's z is not read: its place along the building comes from the weight, 0 at the start
// section and 1 at the end. Take a point of height 3 between sections at heights 1 and 5, with
// weight 0.5. Following the curve it lands at 6, halfway between 4 and 8; otherwise it stays at 4,
// level with the start.
vec3_t seg_bld_bend(const seg_bld_section_t& start, const seg_bld_section_t& end, const float* point, float weight,
                    bool follow)
{
    const vec3_t s = start.point - start.right * point[0];
    const vec3_t e = end.point - end.right * point[0];
    const float start_height = point[1] + s.y;
    const float end_height = follow ? point[1] + e.y : start_height;
    return {(1.0f - weight) * s.x + weight * e.x, (1.0f - weight) * start_height + weight * end_height,
            (1.0f - weight) * s.z + weight * e.z};
}

// The third angle is set to zero, so the turn carries no roll.
quat_t seg_bld_piece_rotation(const seg_bld_section_t& end)
{
    const vec3_t angles = direction_to_euler_degrees(-end.tangent);
    return quat_from_euler_degrees({angles.x, angles.y, 0.0f});
}

bool seg_bld_follows(const seg_bld_t& piece)
{
    // The geometry is tested as well, so a building whose own model has neither flag still follows
    // the slope in an alternate row.
    return (piece.model && (piece.model->alternate_model || piece.model->follow_dir)) ||
           (piece.geometry && piece.geometry->alternate_model);
}

}  // namespace zarel
