/*
 * Fills the curve between two map nodes with a row of buildings picked by a seeded generator.
 * attach_nodes and update_bounds first set the curve's length and then call generate, which turns
 * scheme, seed, length and the neighbouring items into packed building entries, variations and a
 * stretch factor. The segment builders read that row to make the geometry, while the hookups
 * cloned by add_hookup are updated and drawn by the item itself. An entry names its model by a
 * one-byte index that holds only for the current server's list, so save writes a token in its
 * place and load turns the token back into an index.
 */
#include "gamesup/management/item/buildings_item.h"

#include <algorithm>
#include <string>

#include "gamesup/hookup/flares.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/record_reader.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "model/model_geom.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(buildings_item_u, "buildings_item")

namespace {

// A value 0 to k - 1 from the generator's next word.
uint32_t pick(mt_random_t& generator, uint32_t k)
{
    // The high half of the 64-bit product scales the word down to the range: the word 0x80000000
    // with k = 4 gives 2. With k = 0 the answer is 0, yet a word of the generator is still used
    // up.
    return uint32_t((uint64_t(mt_random_t::next(generator)) * k) >> 32);
}

}  // namespace

buildings_item_u::buildings_item_u() = default;

void buildings_item_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    kdop_segment_item_u::destroy_attributes();
    hookups.clear();
    scheme.reset();
    nodes[0].reset();
    nodes[1].reset();
}

unit_base_t* buildings_item_u::clone() const
{
    return clone_with_properties(this);
}

void buildings_item_u::take_default_definitions(const core_resource_server_u* definitions)
{
    building_scheme_u* first =
        definitions && definitions->building_schemes.count() ? definitions->building_schemes.at(0) : nullptr;
    if (!first)
        log_error("[buildings] The resource server has no building scheme: new buildings items place no building.");
    scheme.assign(first);
}

const core_resource_server_u* buildings_item_u::server() const
{
    const core_ctrl_u* owner = controller();
    return owner ? owner->resource_server.get() : nullptr;
}

int32_t buildings_item_u::model_index(const core_resource_server_u* definitions, const building_model_u* model)
{
    if (!definitions || !model)
        return -1;
    // The first match wins, so a model listed twice is known by its lower index.
    for (uint32_t i = 0; i < definitions->building_models.count(); ++i)
        if (definitions->building_models.at(i) == model)
            return int32_t(i);
    return -1;
}

node_item_u* buildings_item_u::get_node(uint32_t index) const
{
    if (index >= 2)
        ZL_FATAL("Index outside array boundaries.");
    return nodes[index].get();
}

void buildings_item_u::set_node(uint32_t index, node_item_u* node)
{
    if (index >= 2)
        ZL_FATAL("Index outside array boundaries.");
    nodes[index].assign(node);
}

bool buildings_item_u::save(file_t* file, const map_write_context_t& context)
{
    bool ok = file_write_u32(file, KIT_buildings);
    // Each write stands to the left of the && so that it runs even after an earlier one has
    // failed; ok only remembers the failure.
    ok = save_header(file) && ok;
    ok = file_write_u64(file, definition_record_token(scheme.get(), building_scheme_prefix, "building scheme",
                                                      "buildings item")
                                  .value) &&
         ok;
    ok = file_write_u32(file, context.node_index(nodes[0].get())) && ok;
    ok = file_write_u32(file, context.node_index(nodes[1].get())) && ok;
    ok = file_write_f32(file, length) && ok;
    ok = file_write_u32(file, seed) && ok;
    ok = file_write_f32(file, stretch) && ok;
    ok = file_write_u32(file, uint32_t(buildings.size())) && ok;
    const core_resource_server_u* definitions = server();
    for (uint32_t entry : buildings) {
        // Only the low byte depends on the server's list, so it alone is replaced by a token. An
        // index past the list gives a null model, but the entry is still written, which keeps the
        // count written above true.
        const uint32_t index = entry & 0xFF;
        const building_model_u* model = definitions && index < definitions->building_models.count()
                                            ? definitions->building_models.at(index)
                                            : nullptr;
        ok = file_write_u64(file, definition_record_token(model, building_model_prefix, "building model",
                                                          "buildings item")
                                      .value) &&
             ok;
        ok = file_write_u32(file, entry & ~0xFFu) && ok;
    }
    ok = file_write_u32(file, uint32_t(variations.size())) && ok;
    for (uint32_t variation : variations)
        ok = file_write_u32(file, variation) && ok;
    return ok;
}

bool buildings_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    item_record_reader_t reader(file, context, "buildings item");
    const core_resource_server_u* definitions = context.controller().resource_server.get();
    const uint32_t version = context.version();
    if (version < token_record_version) {
        uint32_t index = 0;
        reader.u32(index);
        reader.set(scheme, item_record_reader_t::at(definitions ? &definitions->building_schemes : nullptr, index,
                                                    "building scheme"));
    } else {
        reader.token(scheme, building_scheme_prefix, "building scheme");
    }
    for (link_ptr_t<node_item_u>& slot : nodes) {
        uint32_t index = 0;
        if (!context.read_u32(file, index))
            return false;
        if (index > max_node_record)
            continue;
        node_item_u* found = nullptr;
        if (!context.node_from_record(index, found) || !context.link(slot, found))
            return false;
    }
    // Words that nothing uses are read and dropped to keep the later fields in step: a version 506
    // record has two here and two more after the length.
    uint32_t spare = 0;
    if (version < node_spare_version) {
        reader.u32(spare);
        reader.u32(spare);
    }
    reader.f32(length);
    if (version < token_record_version) {
        reader.u32(spare);
        reader.u32(spare);
    }
    reader.u32(seed);
    reader.f32(stretch);
    // The reader gathers the failures of the fields above, and they are tested here, before the
    // two lists. By then the scheme, nodes and length may already have changed, so an item that
    // answers false is only partly loaded.
    if (reader.refused())
        return false;
    ok = reader.ok() && ok;
    if (!ok)
        return false;

    // Each entry takes its bytes from the file: the first that cannot be
    // read ends the record, so the work stays within the file's size.
    buildings.clear();
    uint32_t count = 0;
    if (!context.read_u32(file, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        if (version < model_token_version) {
            if (!file_read_u32(file, entry))
                return false;
            buildings.push_back(entry);
            continue;
        }
        uint64_t token = 0;
        if (!file_read_u64(file, token))
            return false;
        // The look word is read before the model is looked up, so a building that is left out has
        // still used up its whole record. Version 608 has no such word: entry stays 0 and every
        // part gets look 0.
        if (version >= look_bytes_version && !file_read_u32(file, entry))
            return false;
        auto* model = find_definition_by_token<building_model_u>(token_t{token}, building_model_prefix,
                                                                 "building model", "buildings item");
        const int32_t index = model_index(definitions, model);
        // An entry has one byte for the index, so a model at place 256 or later cannot stand in
        // the row.
        if (index < 0 || index > 0xFF) {
            if (model)
                log_error("[buildings] A building model of the map is not in the resource server's list; the "
                          "building is left out.");
            continue;
        }
        buildings.push_back((entry & ~0xFFu) | uint32_t(index));
    }
    variations.clear();
    if (!context.read_u32(file, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t variation = 0;
        if (!file_read_u32(file, variation))
            return false;
        variations.push_back(variation);
    }
    return true;
}

bool buildings_item_u::same_scheme(const kdop_item_u* item) const
{
    const auto* other = dynamic_cast<const buildings_item_u*>(item);
    // Two items without a scheme would compare equal here; generate asks only once it has found a
    // scheme of its own.
    return other && other != this && other->is_live() && other->scheme.get() == scheme.get();
}

uint32_t buildings_item_u::part_count() const
{
    const building_scheme_u* from = scheme.get();
    // The scheme's first model speaks for the whole row: when it is single_part, no_acc_flag no
    // longer matters.
    const building_model_u* first = from && from->models.count() ? from->models.at(0) : nullptr;
    if (first && first->single_part)
        return 1;
    return (item_flags & no_acc_flag) ? 2 : 3;
}

// The generator's words are used in a fixed order: one for each building tried, then the looks
// part by part along the row, then the variations in the same way. Adding, dropping or moving a
// draw changes the values after it, and with them the row that a stored seed gives when
// update_bounds next runs.
void buildings_item_u::generate()
{
    buildings.clear();
    variations.clear();
    building_scheme_u* from = scheme.get();
    if (!from || from->models.count() == 0) {
        log_error("[buildings] A buildings item has no building scheme with models: it places no building.");
        stretch = 1.0f;
        return;
    }
    mt_random_t generator;
    mt_random_t::seed(generator, seed);
    const uint32_t model_count = from->models.count();
    const building_model_u* first = from->models.at(0);
    const bool alternate = first && first->alternate_model;
    const uint32_t parts = part_count();
    bool start_free = true;
    bool end_free = true;
    // In an alternating row the buildings at the ends take width and those between take
    // center_length. Where the item beyond a node has the same scheme, the row counts as going on
    // through that node, so no end building is placed there.
    if (alternate) {
        if (nodes[0] && same_scheme(nodes[0]->backward_item.get()))
            start_free = false;
        if (nodes[1] && same_scheme(nodes[1]->forward_item.get()))
            end_free = false;
    }
    std::vector<building_model_u*> placed;
    float total = 0.0f;
    // Every building adds at least one byte's worth of entry; a model of no
    // width would never end the row, so the row stops at this many.
    constexpr uint32_t max_buildings = 4096;
    while (length > 0.0f && buildings.size() < max_buildings) {
        building_model_u* model = from->models.at(pick(generator, model_count));
        // The index comes from the controller's server, so an item without a controller gets -1
        // here and places nothing.
        const int32_t index = model_index(server(), model);
        if (!model || index < 0 || index > 0xFF) {
            log_error("[buildings] A model of the building scheme is not in the resource server's list; the row "
                      "ends there.");
            break;
        }
        // A model that is not live yet is prepared before its width, and later its description, is
        // read.
        if (!model->model || !model->model->is_live())
            model->prepare();
        float w = model->width;
        bool last = false;
        if (alternate) {
            if (buildings.empty())
                w = start_free ? model->width : model->center_length;
            else if (end_free && length < std::max(model->width, model->center_length) + total) {
                // The larger of the two sizes would pass the end, so this building closes the row:
                // with total 40, length 55, width 20 and center_length 16, 55 is less than 60. The
                // overshoot test below can still leave it out.
                w = model->width;
                last = true;
            } else {
                w = model->center_length;
            }
        }
        total += w;
        // With two buildings of width 20 placed, a third brings total to 60. On a length of 50 it
        // overshoots by 10, under 0.65 * 20 = 13, so it stays and stretch becomes 50 / 60, about
        // 0.83. On a length of 45 it overshoots by 15, so it goes and stretch is 45 / 40 = 1.125.
        if (total > length && overshoot_share * w < total - length) {
            total -= w;
            break;
        }
        buildings.push_back(uint32_t(index));
        placed.push_back(model);
        // The negated comparison also ends the row when a width is no number. A width of zero or
        // less would bring the row no nearer to its end.
        if (last || !(total < length) || w <= 0.0f)
            break;
    }
    // An alternating row skips this step: its look bytes stay 0 and variations stays empty, so
    // code that reads variations must not assume one for each building.
    if (!alternate) {
        for (uint32_t p = 0; p < parts; ++p)
            for (size_t i = 0; i < buildings.size(); ++i) {
                building_model_u* model = placed[i];
                model_desc_u* desc = model->model_desc.get();
                uint32_t look = 0;
                if (model->look_name.value) {
                    // A look name the model does not have falls back to look 0. A named look uses
                    // no draw, so giving a model one shifts the draws that follow.
                    const int32_t found = desc ? desc->find_look(model->look_name) : -1;
                    look = found < 0 ? 0 : uint32_t(found);
                } else {
                    // Without a description the draw is made with k = 0: it gives look 0 and still
                    // moves the generator on.
                    look = pick(generator, desc ? desc->get_look_count() : 0);
                }
                // Part 0 goes to bits 8-15, part 1 to 16-23 and part 2 to 24-31: model index 5
                // with looks 2, 1 and 0 packs to 0x00010205.
                buildings[i] |= (look & 0xFF) << (8 * (p + 1));
            }
        // The variation bytes start at bit 0, not at bit 8 like the looks: picks of 3, 1 and 4
        // give 0x00040103.
        variations.assign(buildings.size(), 0);
        for (uint32_t p = 0; p < parts; ++p)
            for (uint32_t& variation : variations)
                variation |= pick(generator, p == 2 ? 5 : 4) << (8 * p);
    }
    // No building fits: the builder reads an unstretched row.
    stretch = total > 0.0f ? length / total : 1.0f;
}

void buildings_item_u::curve_midpoint(vec3_t& point, vec3_t& tangent) const
{
    point = {0.0f, 0.0f, 0.0f};
    tangent = {0.0f, 0.0f, 0.0f};
    const node_item_u* start = nodes[0].get();
    const node_item_u* end = nodes[1].get();
    if (!start || !end)
        return;
    // Handles a third of the length long space the control points evenly on a straight curve:
    // nodes 30 apart give points at 0, 10, 20 and 30, and the middle at 15. The stored length is
    // used, so after a node has moved the result is right only once update_bounds has run.
    const float h = length * (1.0f / 3.0f);
    bezier_point_and_tangent(start->position_metres(), start->direction * h, end->position_metres(),
                             end->direction * h, 0.5f, point, tangent);
}

void buildings_item_u::attach_nodes(node_item_u* start, node_item_u* end)
{
    nodes[0].assign(start);
    nodes[1].assign(end);
    const core_ctrl_u* owner = controller();
    seed = owner ? owner->items.count() + 1 : 1;
    // generate reads the nodes, the seed and the length, so it comes last; the scheme must already
    // be set, or the row stays empty.
    length = connect_nodes(start, this, end);
    generate();
}

int32_t buildings_item_u::edit_properties(bool defaults)
{
    return edit_properties_in_editor(*this, defaults);
}

void buildings_item_u::update_bounds(bool)
{
    length = curve_length(nodes[0].get(), nodes[1].get());
    // The seed stays, so an unchanged curve with the same scheme and neighbours gives the same
    // row. When the number of buildings changes, the draws for looks and variations shift as well.
    generate();
    if (segment) {
        // A job still running is waited out before the geometry is released under it. The visual
        // steps then run here one after another, until the segment is marked done or a step fails,
        // so that the bounds are measured on the new geometry.
        segment->wait_for_job();
        segment->release_geometry();
        segment->reset();
        while (!(segment->flags & SEGF_visual_done)) {
            segment->wait_for_job();
            if (!segment->build_visual(this))
                break;
        }
        compute_kdop_from_segment(*segment, *this);
        return;
    }
    if (segment_t* scratch = measure_with_scratch_segment())
        scratch->owner.reset();
}

void buildings_item_u::update()
{
    for (uint32_t i = 0; i < hookups.count(); ++i)
        if (model_hookup_u* hookup = hookups.at(i); hookup && hookup->is_live())
            hookup->handler();
}

void buildings_item_u::draw(r_draw_context_t* view)
{
    if (!view)
        return;
    for (uint32_t i = 0; i < hookups.count(); ++i)
        if (model_hookup_u* hookup = hookups.at(i))
            hookup->draw(*view);
}

void buildings_item_u::build_segment_data(segment_t* target)
{
    if (!target)
        return;
    segment_build_buildings(*target, this);
    target->owner.reset();
}

void buildings_item_u::leave_view()
{
    // The flag mirrors the place in the controller's active list, so the item is taken out only if
    // it was in. The flag is cleared even without a controller.
    if (runtime_flags & IRF_active) {
        if (core_ctrl_u* owner = controller())
            owner->remove_active(this);
        runtime_flags &= ~IRF_active;
    }
    segment = nullptr;
}

void buildings_item_u::copy_properties(const kdop_item_u* other)
{
    const auto* source = dynamic_cast<const buildings_item_u*>(other);
    if (!source || source == this)
        return;
    building_scheme_u* from = source->scheme.get();
    // A scheme that is no longer live is not passed on; the copy then has none, and its next
    // generate empties the row.
    scheme.assign(from && from->is_live() ? from : nullptr);
    length = source->length;
    seed = source->seed;
    // The row is copied as it stands, not generated again, so it fits the source's length until
    // update_bounds works it out for the item's own nodes.
    buildings = source->buildings;
    variations = source->variations;
    stretch = source->stretch;
    item_flags = source->item_flags;
    set_stored_view_class(source->stored_view_class());
}

void buildings_item_u::init_after_load(map_read_context_t& context)
{
    const core_ctrl_u& owner = context.controller();
    const core_resource_server_u* definitions = owner.resource_server.get();
    if (!owner.preload_resources || !definitions)
        return;
    for (uint32_t entry : buildings) {
        const uint32_t index = entry & 0xFF;
        building_model_u* model =
            index < definitions->building_models.count() ? definitions->building_models.at(index) : nullptr;
        // Models repeat along a row; the test for a live model keeps one that is already prepared
        // from being prepared again.
        if (model && (!model->model || !model->model->is_live()))
            model->prepare();
    }
}

void buildings_item_u::add_hookup(model_template_u* model_template, uint32_t locator, const placement_t& at)
{
    model_geom_u* geom = model_template ? model_template->get_geom() : nullptr;
    if (!geom || locator >= geom->get_locator_count())
        return;
    const std::string name = geom->get_locator_hookup(locator);
    unit_t* unit = name.empty() ? nullptr : find_unit_by_name(name.c_str());
    auto* hookup = unit && unit->is_live() ? dynamic_cast<model_hookup_u*>(unit) : nullptr;
    if (!hookup)
        return;
    // The hookup finds its surroundings through this map, so it is filled before setup_hookup:
    // lamps get the controller's night value, or null without a controller, and blinking flares
    // get this item.
    hookup_map_t map;
    core_ctrl_u* owner = controller();
    publish_hookup_controller(map, owner);
    map.set(&flare_lamp_u::descriptor, owner ? static_cast<void*>(&owner->night) : nullptr);
    map.set(&flare_blink_u::descriptor, this);
    // The unit found by name serves only as a pattern; each locator gets its own clone, which made
    // holds until the array adopts it.
    owner_ptr_ret_t<model_hookup_u> made(static_cast<model_hookup_u*>(hookup->clone()));
    if (!made.get() || !made.get()->is_live())
        return;
    made.get()->setup_hookup(nullptr, at, map);
    const uint32_t n = hookups.count();
    if (!hookups.set_count(n + 1))
        return;
    hookups[n].adopt(made);
}

}  // namespace zarel
