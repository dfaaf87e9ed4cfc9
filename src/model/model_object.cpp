/*
 * Draws a model through render prototypes, indexed by the geometry's pieces, and hangs clones of
 * named units on its locators. The prototypes refer to streams, materials and packet arrays held
 * elsewhere, so a method that replaces one of these also rebuilds or updates the prototypes.
 * Drawing brings the pose up to date, submits the pieces of visible parts and then draws the
 * hookups whose parts are visible. The part flags decide both, and a clone takes their visibility
 * from its source.
 */
#include "model/model_object.h"

#include <vector>

#include "model/model_desc.h"
#include "model/model_duplicate.h"
#include "model/model_geom.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

// The two name lists carry visibility through a save: prepare_save fills them from the part flags,
// and on_loaded applies and empties them. While the object is in use, the flags are what counts.
ZL_UNIT_ATTRIBUTES(model_object_u, "model_object", ZL_ATTR(visible_parts), ZL_ATTR(invisible_parts))

namespace {

constexpr uint32_t no_part = 0xFFFFFFFFu;

std::string token_text(token_t token)
{
    char text[token_t::text_capacity];
    token_t::to_string(token, text);
    return text;
}

// The first part whose locator range holds each locator, no_part for none.
// Ranges may overlap: each locator is taken once, and a run of taken ones is
// jumped over, so the work stays linear in parts and locators.
std::vector<uint32_t> locator_parts(const model_geom_u& geom)
{
    const uint32_t locators = geom.get_locator_count();
    std::vector<uint32_t> part_of(locators, no_part);
    // Each entry leads to the next locator not yet taken. The extra entry at the end always leads
    // to itself, which stops the search when all are taken.
    std::vector<uint32_t> next_free(locators + 1);
    for (uint32_t l = 0; l <= locators; ++l)
        next_free[l] = l;
    auto find = [&](uint32_t l) {
        uint32_t root = l;
        while (next_free[root] != root)
            root = next_free[root];
        // The second pass points the visited entries straight at the root, so later searches over
        // the same run are short.
        while (next_free[l] != root) {
            const uint32_t up = next_free[l];
            next_free[l] = root;
            l = up;
        }
        return root;
    };
    for (uint32_t p = 0; p < geom.get_part_count(); ++p) {
        uint32_t count = 0, first = 0;
        geom.get_part_locators(p, count, first);
        const uint32_t end = first + count;
        // If part 0 covers locators 1 to 3 and part 1 covers 2 to 5, part 0 takes 1, 2 and 3; the
        // search from 2 then gives 4, and part 1 takes 4 and 5.
        for (uint32_t l = find(first); l < end; l = find(l)) {
            part_of[l] = p;
            next_free[l] = l + 1;
        }
    }
    return part_of;
}

// Units that end the program when set up on a locator: templates and plain
// instances, duplicates, and anything that is no hookup.
bool can_hang_on_locator(const unit_base_t* unit)
{
    if (!unit_class_is_kind_of(unit, &model_hookup_u::descriptor))
        return false;
    // Templates are settled here, so only hookups that are no templates reach the duplicate test.
    if (unit_class_is_kind_of(unit, &model_template_u::descriptor))
        return unit_class_is_kind_of(unit, &model_object_u::descriptor);
    return !unit_class_is_kind_of(unit, &model_duplicate_u::descriptor);
}

}  // namespace

void model_object_u::destroy_attributes()
{
    // Prototypes go first because they point at the packets and streams released further down.
    release_protos(protos);
    hookups.clear();
    hookup_parts.clear();
    packets.release();
    node.detach();
    destroy_unit_table(&descriptor, this);
    model_inst_u::destroy_attributes();
}

bool model_object_u::on_loaded()
{
    if (!model_inst_u::on_loaded())
        return false;
    release_protos(protos);
    build_protos(protos);
    assign_proto_materials(protos);
    for (uint32_t i = 0; i < visible_parts.count(); ++i)
        set_part_visible(visible_parts[i], true);
    // Hiding comes second, so a name found in both lists ends up hidden.
    for (uint32_t i = 0; i < invisible_parts.count(); ++i)
        set_part_visible(invisible_parts[i], false);
    visible_parts.clear();
    invisible_parts.clear();
    return true;
}

bool model_object_u::prepare_save()
{
    uint32_t shown = 0;
    for (uint32_t p = 0; p < part_flags.count(); ++p)
        shown += is_part_visible(p) ? 1 : 0;
    visible_parts.clear();
    invisible_parts.clear();
    visible_parts.reserve(shown);
    invisible_parts.reserve(part_flags.count() - shown);
    for (uint32_t p = 0; p < part_flags.count(); ++p) {
        const token_t name{model_token_bits(model_geom->get_part(p)->name)};
        array_dyn_t<token_t>& list = is_part_visible(p) ? visible_parts : invisible_parts;
        list.append_copy(list.count() - 1, name);
    }
    return true;
}

void model_object_u::setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t&)
{
    placement_node_t* owner_node = owner->get_placement_node();
    // A node already under this owner keeps its link. Otherwise it is unlinked before it is linked
    // again, and an owner without a node leaves it without a parent.
    if (node.parent == owner_node) {
        node.invalidate();
    } else {
        node.invalidate();
        node.unlink_from_parent();
        if (owner_node)
            node.set_parent(owner_node);
    }
    node.invalidate();
    node.local_placement = placement;
    attached_ = true;
}

void model_object_u::update_hookup(const hookup_map_t&)
{
    if (!attached_)
        ZL_FATAL("FIXME: model_object_u as hookup is not supported yet.");
}

void model_object_u::handler()
{
    for (uint32_t i = 0; i < hookups.count(); ++i)
        if (model_hookup_u* hookup = hookups[i].get(); hookup && hookup->is_live())
            hookup->handler();
}

void model_object_u::draw(r_draw_context_t& context)
{
    // The pose comes first because a skinned instance's own vertex arrays are rewritten only on
    // demand, and the pieces submitted below draw from them.
    update_pose();
    packets.place(node);
    submit_visible_pieces(*this, protos, context);
    draw_hookups(context, nullptr);
}

void submit_visible_pieces(model_inst_u& source, const model_proto_array_t& protos, r_draw_context_t& context)
{
    model_geom_u* geom = source.get_geom();
    if (!geom)
        return;
    for (uint32_t p = 0; p < source.part_flags.count(); ++p) {
        uint32_t count = 0, first = 0;
        if (!source.is_part_visible(p) || !geom->get_part_pieces(p, count, first))
            continue;
        // The walk also stops at the end of the prototype array, and a piece without a material is
        // left out.
        for (uint32_t piece = first; piece < first + count && piece < protos.count(); ++piece)
            if (protos[piece]->material)
                context.add(protos[piece], 0.0f);
    }
}

void model_object_u::set_model(model_desc_u* desc, model_geom_u* geom, bool rigid_flag)
{
    // The old prototypes read the streams of the old model, so they go before the base class
    // replaces it, and new ones are built only afterwards.
    release_protos(protos);
    model_inst_u::set_model(desc, geom, rigid_flag);
    build_protos(protos);
}

void model_object_u::set_look(uint32_t look_index, const char* directory)
{
    model_inst_u::set_look(look_index, directory);
    assign_proto_materials(protos);
}

void model_object_u::set_parameter_packets(shared_packet_array_t packet_array, pp_model_u* extra)
{
    // The old address is kept only to be compared: prototypes that still hold it after the
    // assignment are moved to the new array by repoint_packets.
    const packet_array_t* replaced = packets.array.get();
    packets.set(std::move(packet_array), extra);
    model_packet_map_t map;
    map.set(nullptr, packets.array.get());
    assign_proto_packets(protos, &map);
    repoint_packets(protos, replaced, packets.array.get());
}

void repoint_packets(model_proto_array_t& protos, const packet_array_t* replaced, const packet_array_t* held)
{
    if (!replaced || replaced == held)
        return;
    for (uint32_t i = 0; i < protos.count(); ++i)
        if (protos[i]->packets == replaced)
            protos[i]->packets = held;
}

void model_object_u::set_part_visible(token_t name, bool visible)
{
    const int32_t part = model_geom ? model_geom->find_part(name) : -1;
    // The sign is tested before the cast, since -1 would become a huge index. An unknown name
    // changes no flag.
    if (part < 0 || uint32_t(part) >= part_flags.count()) {
        log_error("[model] Unknown part name: %s in model %s.", token_text(name).c_str(), desc_name());
        return;
    }
    if (visible)
        part_flags[uint32_t(part)] |= model_part_visible;
    else
        part_flags[uint32_t(part)] &= ~model_part_visible;
}

void model_object_u::release_proto_setups()
{
    for (uint32_t i = 0; i < protos.count(); ++i)
        if (!protos[i]->setups.empty())
            proto_release_setups(protos[i]);
}

void model_object_u::create_hookups(const hookup_map_t& map)
{
    model_geom_u* geom = model_geom.get();
    if (!geom)
        return;
    const std::vector<uint32_t> part_of = locator_parts(*geom);
    for (uint32_t l = 0; l < geom->get_locator_count(); ++l) {
        const std::string name = geom->get_locator_hookup(l);
        unit_t* unit = name.empty() ? nullptr : find_unit_by_name(name.c_str());
        if (!unit || !unit->is_live())
            continue;
        const std::string locator = token_text(token_t{model_token_bits(geom->get_locator(l)->name)});
        if (!can_hang_on_locator(unit)) {
            log_error("[model] Locator '%s' of model '%s' names '%s', which cannot hang on a model.",
                      locator.c_str(), desc_name(), name.c_str());
            continue;
        }
        // Without a part there is no flag for draw_hookups to test, so such a locator gets no
        // hookup.
        if (part_of[l] == no_part) {
            log_error("[model] Locator '%s' of model '%s' lies in no part: its hookup '%s' is left out.",
                      locator.c_str(), desc_name(), name.c_str());
            continue;
        }
        // Each locator gets its own clone, so one named unit can hang in several places. The cast
        // relies on can_hang_on_locator having accepted only hookup classes.
        owner_ptr_t<model_hookup_u> hookup(static_cast<model_hookup_u*>(unit->clone()));
        if (!hookup || !hookup->is_live())
            continue;
        const zmg_locator_t* record = geom->get_locator(l);
        placement_t placement;
        placement.position = {record->position[0], record->position[1], record->position[2]};
        placement.orientation = {record->orientation[0], record->orientation[1], record->orientation[2],
                                 record->orientation[3]};
        hookup->setup_hookup(this, placement, map);
        // Both lists grow together: draw_hookups uses one index for a hookup and its part.
        hookups.append_move(hookups.count() - 1, std::move(hookup));
        hookup_parts.append_copy(hookup_parts.count() - 1, part_of[l]);
    }
}

void model_object_u::update_hookups(const hookup_map_t& map)
{
    for (uint32_t i = 0; i < hookups.count(); ++i)
        if (model_hookup_u* hookup = hookups[i].get(); hookup && hookup->is_live())
            hookup->update_hookup(map);
}

void model_object_u::draw_hookups(r_draw_context_t& context, const unit_descriptor_t* hookup_class)
{
    for (uint32_t i = 0; i < hookups.count(); ++i) {
        model_hookup_u* hookup = hookups[i].get();
        if (!hookup || !hookup->is_live() || hookup_parts[i] >= part_flags.count() ||
            !is_part_visible(hookup_parts[i]))
            continue;
        if (!hookup_class || unit_is_kind_of(hookup, hookup_class))
            hookup->draw(context);
    }
}

void model_object_u::complete_clone(const model_template_u& from)
{
    model_inst_u::complete_clone(from);
    const auto& source = static_cast<const model_object_u&>(from);
    build_protos(protos);
    assign_proto_materials(protos);

    pp_model_u* source_extra = source.packets.extra.get();
    const bool has_extra = source_extra && source_extra->is_live();
    const bool has_array = source.packets.array != nullptr;
    // The extra packet and the array are copied as a pair, so a source holding just one of them is
    // fatal.
    if (has_extra != has_array)
        ZL_FATAL("Do not know how to clone partially set up model_object_u.");
    if (has_extra) {
        auto* extra = static_cast<pp_model_u*>(source_extra->clone());
        packets.set(copy_packet_array(*source.packets.array), extra);
    }
    // A prototype that used the source's own array gets the clone's copy; one that used another
    // array goes on sharing it with the source.
    for (uint32_t i = 0; i < protos.count() && i < source.protos.count(); ++i) {
        const packet_array_t* source_packets = source.protos[i]->packets;
        protos[i]->packets =
            has_extra && source_packets == source.packets.array.get() ? packets.array.get() : source_packets;
    }
    // Only the visibility bit comes from the source; the clone's other bits stay. Flags 0x40 here
    // and 0x1 there give 0x41.
    for (uint32_t p = 0; p < part_flags.count() && p < source.part_flags.count(); ++p)
        part_flags[p] = (part_flags[p] & ~model_part_visible) | (source.part_flags[p] & model_part_visible);
}

}  // namespace zarel
