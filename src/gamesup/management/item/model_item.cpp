/*
 * Places one model at a map node and keeps what hangs on it. The geometry is built by the segment
 * steps inherited from the base; this code supplies the placement, the record form and the bounds.
 * A load fills the links first, and init_after_load derives placement and bounds from them; an
 * edit goes through update_bounds, which refreshes the placement before a rebuild. Hookups are
 * cloned per model locator and hang under placement_node, so moving that one node when drawing
 * moves them together.
 */
#include "gamesup/management/item/model_item.h"

#include <cmath>
#include <string>

#include "gamesup/hookup/flares.h"
#include "gamesup/hookup/particle_set.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/first_definition.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/record_reader.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/management/map_record_context.h"
#include "gamesup/segment/segment.h"
#include "model/model_geom.h"
#include "render/draw_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(model_item_u, "model_item")

model_item_u::model_item_u() = default;

void model_item_u::destroy_attributes()
{
    // The base gives the segment back while the definition and node links still stand. The hookups
    // go before placement_node is detached, because their own nodes are its children.
    destroy_unit_table(&descriptor, this);
    kdop_segment_item_u::destroy_attributes();
    hookups.clear();
    placement_node.detach();
    definition.reset();
    node.reset();
}

unit_base_t* model_item_u::clone() const
{
    return clone_with_properties(this);
}

void model_item_u::take_default_definitions(const core_resource_server_u* server)
{
    if (!take_first_definition(server ? &server->model_defs : nullptr, definition, look))
        log_error("[model] The resource server has no model definition: new model items have none and build nothing.");
}

bool model_item_u::save(file_t* file, const map_write_context_t& context)
{
    // load begins at the header, so the kind word has been read by then. Each write stands to the
    // left of "&& ok": a failure is remembered, yet the later fields are still attempted in their
    // order.
    bool ok = file_write_u32(file, KIT_model);
    ok = save_header(file) && ok;
    ok = file_write_u64(file, definition_record_token(definition.get(), model_def_prefix, "model", "model item").value) &&
         ok;
    ok = file_write_u64(file, look.value) && ok;
    ok = file_write_u32(file, context.node_index(node.get())) && ok;
    for (float value : {rotation.x, rotation.y, rotation.z, scale.x, scale.y, scale.z})
        ok = file_write_f32(file, value) && ok;
    return ok;
}

bool model_item_u::load(file_t* file, map_read_context_t& context)
{
    bool ok = load_header(file, context);
    item_record_reader_t reader(file, context, "model item");
    const core_resource_server_u* server = context.controller().resource_server.get();
    // Below version 600 the record holds two 32-bit indices, from 600 on two 64-bit tokens. Each
    // branch must read both of its fields, found or not, or the node index after them is read from
    // the wrong place.
    if (context.version() < token_record_version) {
        uint32_t index = 0;
        reader.u32(index);
        reader.set(definition, item_record_reader_t::at(server ? &server->model_defs : nullptr, index, "model"));
        uint32_t look_index = 0;
        reader.u32(look_index);
        model_desc_u* desc = definition ? definition->model_desc.get() : nullptr;
        const uint32_t looks = desc ? desc->get_look_count() : 0;
        // Without a model there are 0 looks, so even index 0 is logged and the look becomes the
        // empty token. With 3 looks, index 3 falls back to look 0.
        if (look_index >= looks) {
            log_error("Wrong model look index!");
            look_index = 0;
        }
        look = looks ? desc->get_look_name(look_index) : token_t{};
    } else {
        reader.token(definition, model_def_prefix, "model");
        reader.u64(look.value);
    }
    // An index with the top bit set keeps the node the item has.
    link_ptr_t<node_item_u> read_node;
    reader.node(read_node);
    if (read_node)
        node.assign(read_node.get());
    // Same order as save: rotation x, y, z, then scale x, y, z.
    float values[6] = {0, 0, 0, 1, 1, 1};
    for (float& value : values)
        reader.f32(value);
    rotation = {values[0], values[1], values[2]};
    scale = {values[3], values[4], values[5]};
    // The fields are assigned by now, so a false answer leaves the item partly filled.
    if (reader.refused())
        return false;
    return reader.ok() && ok;
}

uint32_t model_item_u::get_view_class() const
{
    // Stored 0 means "not set", which is why classes are stored one higher: stored 1 gives class
    // 0, stored 3 gives class 2.
    const uint32_t stored = stored_view_class();
    if (stored)
        return stored - 1;
    return definition ? definition->distance_type : 0;
}

void model_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    if (!start)
        return;
    node.assign(start);
    start->flags |= 1;
    start->forward_item.assign(this);
}

void model_item_u::update_placement()
{
    // Without a node the last position stays. The Euler call takes heading, pitch, roll while
    // rotation is stored by axis, hence y before x: a rotation of {10, 90, 0} is passed as {90,
    // 10, 0}.
    if (node)
        placement.position = node->position_metres();
    placement.orientation = quat_from_euler_degrees({rotation.y, rotation.x, rotation.z});
}

void model_item_u::rotate(const vec3_t& angles_degrees, node_item_u* turned)
{
    // The angles come as heading, pitch, roll, so {90, 0, 0} adds 90 to rotation.y. The sums are
    // not wrapped at 360. Another item's node passed here is left as it is; the bounds wait for
    // update_bounds.
    rotation.x += angles_degrees.y;
    rotation.y += angles_degrees.x;
    rotation.z += angles_degrees.z;
    if (turned && turned == node.get())
        turned->direction = euler_degrees_to_direction({rotation.y, rotation.x, rotation.z});
    update_placement();
}

// One round at most: a list in which no definition has a model would
// otherwise keep the editor's preview stepping for ever.
void model_item_u::step_definition(bool forward)
{
    const core_ctrl_u* owner = controller();
    const core_resource_server_u* server = owner ? owner->resource_server.get() : nullptr;
    if (!server || !definition)
        return;
    const owner_array_t<model_def_u>& list = server->model_defs;
    const uint32_t count = list.count();
    // count stands for "not in the list", as no valid position reaches it.
    uint32_t position = count;
    for (uint32_t i = 0; i < count; ++i)
        if (list.at(i) == definition.get())
            position = i;
    if (position == count)
        return;
    for (uint32_t tried = 0; tried < count; ++tried) {
        // Adding count - 1 steps back without going below zero: from 0 in a list of 5 it gives 4.
        // If nothing in the list has a model, count steps end on the definition the search began
        // with, and the look is unchanged.
        position = forward ? (position + 1) % count : (position + count - 1) % count;
        model_def_u* next = list.at(position);
        definition.assign(next);
        model_desc_u* desc = next ? next->model_desc.get() : nullptr;
        if (desc) {
            look = first_look(desc);
            return;
        }
    }
}

int32_t model_item_u::edit_properties(bool defaults)
{
    return edit_properties_in_editor(*this, defaults);
}

// The scratch segment takes the model's visual step until it is done; the
// segments have no drawing of their own yet, so nothing more is drawn.
void model_item_u::draw_preview(r_draw_context_t*)
{
    // Without a model the visual step has nothing to work from, so the search for a definition
    // that has one comes first.
    if (!definition || !definition->model_desc.get())
        step_definition(true);
    if (segment_t* scratch = build_on_scratch_segment())
        scratch->owner.reset();
}

void model_item_u::update_bounds(bool full)
{
    // Both paths below start from a fresh placement. An item with a segment is not measured here:
    // the next prepare rebuilds it and takes the bounds from the result. Without one, the scratch
    // segment is built and measured at once, and full makes no difference.
    update_placement();
    if (keep_segment_for_rebuild(full))
        return;
    if (segment_t* scratch = measure_with_scratch_segment())
        scratch->owner.reset();
}

void model_item_u::update()
{
    for (uint32_t i = 0; i < hookups.count(); ++i)
        if (model_hookup_u* hookup = hookups.at(i); hookup && hookup->is_live())
            hookup->handler();
}

void model_item_u::leave_view()
{
    // Flag and active list change together; prepare adds the item again when it finds the flag
    // clear.
    if (runtime_flags & IRF_active) {
        if (core_ctrl_u* owner = controller())
            owner->remove_active(this);
        runtime_flags &= ~IRF_active;
    }
    // The pointer is dropped but nothing is freed: keep_segment_for_rebuild causes this call
    // through release_geometry and then points the item at the same segment again.
    segment = nullptr;
}

void model_item_u::draw(r_draw_context_t* view)
{
    if (!view || hookups.count() == 0)
        return;
    // Only the hookups are drawn here. Their parent node gets a position relative to the view
    // origin, and as local_placement is written directly, invalidate must follow before the
    // children are drawn.
    placement_node.local_placement.position = position_relative_to_origin(placement.position, view->view_origin);
    placement_node.local_placement.orientation = placement.orientation;
    placement_node.invalidate();
    for (uint32_t i = 0; i < hookups.count(); ++i)
        if (model_hookup_u* hookup = hookups.at(i))
            hookup->draw(*view);
}

void model_item_u::on_segment_shown(bool shown)
{
    for (uint32_t i = 0; i < hookups.count(); ++i)
        if (auto* particles = dynamic_cast<particle_set_u*>(hookups.at(i)))
            particles->emit = shown;
}

void model_item_u::copy_properties(const kdop_item_u* other)
{
    // An item of another kind, or the item itself, changes nothing. A definition that is no longer
    // live is copied as an empty link. placement still holds the old rotation until
    // update_placement runs.
    const auto* source = dynamic_cast<const model_item_u*>(other);
    if (!source || source == this)
        return;
    model_def_u* from = source->definition.get();
    definition.assign(from && from->is_live() ? from : nullptr);
    look = source->look;
    rotation = source->rotation;
    scale = source->scale;
    item_flags = source->item_flags;
    set_stored_view_class(source->stored_view_class());
}

void model_item_u::grow_bounds_to_shadow()
{
    if (!definition || !definition->has_shadow)
        return;
    const vec3_t& size = definition->shadow_size;
    // The shadow size is taken as a vector whose length is compared with half the box's diagonal.
    // A shadow of {3, 4, 0} gives r = 5; a 2 x 2 x 1 box has a diagonal of 3, so e = 1.5 and the
    // planes move out by 3.5. A box that already reaches r is left alone, so this never shrinks
    // it.
    const float r = std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
    // The first three axes are x, y and z.
    const vec3_t diagonal{bounds.maxima[0] - bounds.minima[0], bounds.maxima[1] - bounds.minima[1],
                          bounds.maxima[2] - bounds.minima[2]};
    const float e = 0.5f * std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    if (e >= r)
        return;
    for (uint32_t axis = 0; axis < 5; ++axis) {
        bounds.minima[axis] -= r - e;
        bounds.maxima[axis] += r - e;
    }
}

void model_item_u::init_after_load(map_read_context_t& context)
{
    update_placement();
    grow_bounds_to_shadow();
    core_ctrl_u& owner = context.controller();
    if (!owner.preload_resources)
        return;
    if (core_resource_server_u* server = owner.resource_server.get(); server && definition)
        server->get_model_def_template(look, definition.get());
}

void model_item_u::set_hookup_parameters(hookup_map_t& map)
{
    core_ctrl_u* owner = controller();
    publish_hookup_controller(map, owner);
    // The lamps get the address of the night switch, not its present value; without a controller
    // the entry is null.
    map.set(&flare_lamp_u::descriptor, owner ? static_cast<void*>(&owner->night) : nullptr);
    map.set(&flare_blink_u::descriptor, this);
    if (item_flags & left_hand_traffic_flag)
        map.set(&core_parked_car_u::descriptor, this);
}

void model_item_u::create_hookups(model_template_u* model_template, const vec3_t& scale_by)
{
    // The old hookups go first, so a template without geometry leaves the item with none.
    hookups.clear();
    placement_node.set_world_placement(placement);
    model_geom_u* geom = model_template ? model_template->get_geom() : nullptr;
    if (!geom)
        return;
    hookup_map_t map;
    set_hookup_parameters(map);
    for (uint32_t l = 0; l < geom->get_locator_count(); ++l) {
        const std::string name = geom->get_locator_hookup(l);
        unit_t* unit = name.empty() ? nullptr : find_unit_by_name(name.c_str());
        // The named unit serves as a template and is cloned below, so items do not share a hookup.
        // A locator whose name finds none is logged and skipped; the others still get theirs.
        auto* hookup = unit && unit->is_live() ? dynamic_cast<model_hookup_u*>(unit) : nullptr;
        if (!hookup) {
            log_error("Cannot find %s hookup template!", name.c_str());
            continue;
        }
        owner_ptr_ret_t<model_hookup_u> made(static_cast<model_hookup_u*>(hookup->clone()));
        if (!made.get() || !made.get()->is_live())
            continue;
        const zmg_locator_t* record = geom->get_locator(l);
        // The scale applies to the position only: a locator at {1, 0, 2} with scale {2, 2, 0.5}
        // lands at {2, 0, 1}, its orientation unchanged.
        placement_t local;
        local.position = {record->position[0] * scale_by.x, record->position[1] * scale_by.y,
                          record->position[2] * scale_by.z};
        local.orientation = {record->orientation[0], record->orientation[1], record->orientation[2],
                             record->orientation[3]};
        made.get()->setup_hookup(nullptr, local, map);
        // Set up without an owner the node is a root: it hangs under the
        // item's node, which carries the item's placement.
        if (placement_node_t* child = made.get()->get_placement_node())
            child->set_parent(&placement_node);
        // A hookup joins the list after it has been set up. If the list cannot grow, the loop ends
        // and the hookups stored so far stay.
        const uint32_t n = hookups.count();
        if (!hookups.set_count(n + 1))
            return;
        hookups[n].adopt(made);
    }
}

}  // namespace zarel
