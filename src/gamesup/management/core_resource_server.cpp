/*
 * Loads the world's definitions from unit files into lists the server owns, and answers lookups of
 * model templates and materials from them. load_all runs the sections in a fixed order, reports
 * progress after each, and keeps the road lines and cracks pinned until it ends. Template slots
 * are sized while loading, but a template is made only when its look is first asked for. Material
 * lookups use entry 0 of their list as the fallback. load_unit_directory is a free function that
 * the controller uses for its vehicle lists as well.
 */
#include "gamesup/management/core_resource_server.h"

#include <cstdio>
#include <memory>
#include <string>

#include "gamesup/management/core_ctrl.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_resource_server_u, "core_resource_server")

void core_resource_server_u::destroy_attributes()
{
    // The pins go before the road definition they were taken through. After a finished load_all
    // there are none left, and the call does nothing.
    unpin_road_resources();
    live_streams.reset();
    sound_items.clear();
    detail_vegetation_defs.clear();
    detail_vegetation.reset();
    vegetation_sets.clear();
    vegetation_models.clear();
    mover_models.clear();
    tr_lights_models.clear();
    prefab_models.clear();
    hinge_models.clear();
    model_defs.clear();
    building_schemes.clear();
    building_models.clear();
    railings.clear();
    stamps.clear();
    overlay.reset();
    sign_models.clear();
    road_transition_textures.set_count(0);
    road.reset();
    terrain_profiles.clear();
    terrain_materials.reset();
    animated_models.clear();
    cities.clear();
    destroy_unit_table(&descriptor, this);
    unit_base_t::destroy_attributes();
}

unit_base_t* core_resource_server_u::clone() const { return clone_unit_of_class(&descriptor, this); }

namespace {

// The new tree is read before the old one is let go, so both exist for a moment. The old unit is
// dropped even when the load yields nothing, which leaves the owner empty.
template <typename T>
void load_tree(owner_ptr_t<T>& owner, const char* path)
{
    owner_ptr_ret_t<T> unit = load_unit_tree<T>(path);
    owner.reset();
    owner.adopt(unit);
}

// One slot per look of the model, empty until a look is asked for.
template <typename T>
void size_template_caches(owner_array_t<T>& definitions)
{
    for (uint32_t i = 0; i < definitions.count(); ++i) {
        T* definition = definitions.at(i);
        // A definition without a model description gets no slots. Lookups return null for it
        // before they reach the cache.
        if (definition && definition->model_desc)
            definition->templates.set_count(definition->model_desc->get_look_count());
    }
}

// Counts before reporting, so the first call reports 1. load_all calls it fifteen times, once per
// section; a section added or removed there has to be matched in loading_steps.
void advance(uint32_t& step)
{
    map_loading_advance(++step, core_resource_server_u::loading_steps);
}

}  // namespace

void road_transition_texture_path(uint32_t slot, char (&out)[64])
{
    // Slot 2 gives "/material/road/trans2.tobj". snprintf cuts a longer result to fit the array.
    std::snprintf(out, sizeof out, "/material/road/trans%u.tobj", slot);
}

// Returns no result: a file that fails leaves its list short or its owner empty, and loading goes
// on. Within a section the order matters, since the checking, sizing and linking steps work on
// what was just loaded.
void core_resource_server_u::load_all()
{
    uint32_t step = 0;
    log_info("Loading resource server data ....");

    log_info("Loading road data ....");
    load_tree(road, "/def/world/road.kul");
    // Needs the road definition loaded just above. The pins last until the unpin at the end of
    // this method.
    pin_road_resources();
    advance(step);

    log_info("Loading terrain data ....");
    load_tree(terrain_materials, "/def/world/terrain_material.kul");
    load_filtered_unit_array("/def/world/terrain_profile.kul", terrain_profiles);
    drop_unusable_terrain_profiles();
    advance(step);

    log_info("Loading railing data ....");
    load_filtered_unit_array("/def/world/railing.kul", railings);
    advance(step);

    log_info("Loading building data ....");
    load_filtered_unit_array("/def/world/building_model.kul", building_models);
    load_filtered_unit_array("/def/world/building_scheme.kul", building_schemes);
    advance(step);

    log_info("Loading model data ....");
    load_filtered_unit_array("/def/world/model.kul", model_defs);
    // Must follow the load, as the number of slots comes from each model's look count.
    size_template_caches(model_defs);
    advance(step);

    log_info("Loading prefab data ....");
    load_filtered_unit_array("/def/world/prefab.kul", prefab_models);
    size_template_caches(prefab_models);
    advance(step);

    log_info("Loading sign data ....");
    load_tree(overlay, "/def/world/overlay.kul");
    load_filtered_unit_array("/def/world/sign.kul", sign_models);
    advance(step);

    log_info("Loading traffic lights data ....");
    load_filtered_unit_array("/def/world/tr_lights.kul", tr_lights_models);
    advance(step);

    log_info("Loading vegetation data ....");
    load_filtered_unit_array("/def/world/vegetation_model.kul", vegetation_models);
    load_filtered_unit_array("/def/world/vegetation.kul", vegetation_sets);
    load_tree(detail_vegetation, "/def/world/detail_vegetation.kul");
    load_filtered_unit_array("/def/world/detail_vegetation_def.kul", detail_vegetation_defs);
    // Needs both the settings and the kinds, so it comes after both loads.
    link_detail_vegetation();
    advance(step);

    log_info("Loading hinges data ....");
    load_filtered_unit_array("/def/world/hinge.kul", hinge_models);
    advance(step);

    log_info("Loading stamp data ....");
    load_filtered_unit_array("/def/world/stamp.kul", stamps);
    advance(step);

    log_info("Loading movers data ....");
    load_filtered_unit_array("/def/world/mover.kul", mover_models);
    advance(step);

    log_info("Loading animated models ....");
    load_unit_directory(animated_models, &animated_model_data_u::descriptor, "/def/animated_model");
    advance(step);

    log_info("Loading sound item data ....");
    load_filtered_unit_array("/def/world/sound_item_data.kul", sound_items);
    advance(step);

    log_info("Loading live stream data ....");
    load_tree(live_streams, "/def/live_streams.kul");
    advance(step);

    // Runs after the last step is reported, so progress already shows complete while these
    // textures load.
    load_transition_textures();
    unpin_road_resources();
}

void core_resource_server_u::reload_game_data() {}

// The cities stay in the list; only the references they hold are released.
void core_resource_server_u::release_city_references()
{
    for (uint32_t i = 0; i < cities.count(); ++i)
        if (city_data_u* city = cities.at(i))
            city->release_references();
}

// Holds the road lines and cracks by a reference and a data lock. Earlier pins are released first,
// so a second call does not leave old items locked. If one of the two is missing, it is logged and
// the other is still pinned.
void core_resource_server_u::pin_road_resources()
{
    unpin_road_resources();
    road_def_u* definition = road.get();
    if (!definition) {
        log_error("No road definition: the road lines and cracks are not kept loaded.");
        return;
    }
    const struct {
        resource_unit_u* unit;
        const char* key;
    } resources[2] = {{definition->road_lines.get(), "road_lines"}, {definition->road_cracks.get(), "road_cracks"}};
    for (int i = 0; i < 2; ++i) {
        c_item_t* item = resources[i].unit ? resources[i].unit->get_item() : nullptr;
        if (!item) {
            log_error("The road definition has no %s: they are not kept loaded.", resources[i].key);
            continue;
        }
        // The reference is taken before the lock, and unpinning undoes them in the opposite order,
        // so the item is referenced for as long as it is locked.
        item->add_reference();
        item->lock_data();
        pinned_[i] = item;
    }
}

void core_resource_server_u::unpin_road_resources()
{
    for (c_item_t*& item : pinned_) {
        if (!item)
            continue;
        c_item_t* pinned = item;
        // The slot is emptied before the item is given back, so it never points to a released item
        // and a repeated call finds nothing to do.
        item = nullptr;
        pinned->unlock_data();
        pinned->release_reference();
    }
}

void core_resource_server_u::drop_unusable_terrain_profiles()
{
    // Builders read a profile's points by index: a profile without enough of
    // them is refused here rather than read past its arrays later.
    for (uint32_t i = 0; i < terrain_profiles.count(); ++i) {
        terrain_profile_u* profile = terrain_profiles.at(i);
        // The slot is emptied but not removed, so the indices of the other profiles don't shift.
        // Readers of the list must expect null entries.
        if (profile && !profile->is_usable())
            terrain_profiles[i].reset();
    }
}

// Turns each kind's model names into template indices held by the settings, and its texture name
// into a hash.
void core_resource_server_u::link_detail_vegetation()
{
    detail_vegetation_data_u* settings = detail_vegetation.get();
    // With neither settings nor kinds this test lets the call through, but the loop then has no
    // rounds and settings is not used.
    if (!settings && detail_vegetation_defs.count() != 0) {
        log_error("Detail vegetation kinds without detail vegetation settings: they stay unlinked.");
        return;
    }
    for (uint32_t i = 0; i < detail_vegetation_defs.count(); ++i) {
        detail_vegetation_def_u* kind = detail_vegetation_defs.at(i);
        if (!kind)
            continue;
        kind->texture_hash = texture_name_hash(kind->texture.c_str());
        // Cleared first so that linking again does not add the indices twice. If the reserve
        // fails, the kind is left with no models.
        kind->model_indices.clear();
        if (!kind->model_indices.reserve(kind->model.count()))
            continue;
        for (uint32_t m = 0; m < kind->model.count(); ++m) {
            const int32_t index = settings->find_or_add_template(kind->model.at(m));
            // A refused model is left out, so positions in model_indices need not match those in
            // model: of three models with the second refused, two indices remain.
            if (index < 0)
                continue;
            const uint32_t n = kind->model_indices.count();
            if (kind->model_indices.set_count(n + 1))
                kind->model_indices[n] = uint32_t(index);
        }
    }
}

void core_resource_server_u::load_transition_textures()
{
    // All three slots exist even without a memory manager; they are then just empty.
    road_transition_textures.set_count(3);
    memory_manager_t* manager = current_memory_manager();
    for (uint32_t slot = 0; slot < 3; ++slot) {
        if (!manager)
            break;
        char path[64];
        road_transition_texture_path(slot, path);
        resource_request_t request;
        request.mode = 3;
        request.name = path;
        road_transition_textures[slot].assign(manager->get_resource(request));
    }
}

namespace {

// Finds the look's template in the cache or makes it there. The cache owns the template and the
// caller gets a plain pointer. An unknown look falls back to look 0.
model_template_u* template_for_look(token_t look, model_desc_u* desc, owner_array_t<model_template_u>& cache)
{
    if (!desc)
        return nullptr;
    int32_t index = desc->find_look(look);
    if (index < 0)
        index = 0;
    // The slots are sized once at load. A cache that was not sized for this look is reported and
    // gives null instead of being read past its end.
    if (uint32_t(index) >= cache.count()) {
        log_error("The model '%s' has no template slot for look %d.",
                  desc->get_item() ? desc->get_item()->name().c_str() : "", index);
        return nullptr;
    }
    model_template_u* cached = cache.at(uint32_t(index));
    // A template that has died is made again in the same slot. If none could be made the result is
    // null, and the next request tries again.
    if (!cached || !cached->is_live()) {
        cache[uint32_t(index)].assign(desc->create_template(index, 0, false));
        cached = cache.at(uint32_t(index));
    }
    return cached;
}

}  // namespace

model_template_u* core_resource_server_u::get_model_def_template(token_t look, model_def_u* definition)
{
    return definition ? template_for_look(look, definition->model_desc.get(), definition->templates) : nullptr;
}

model_template_u* core_resource_server_u::get_prefab_model_template(token_t look, prefab_model_u* definition)
{
    return definition ? template_for_look(look, definition->model_desc.get(), definition->templates) : nullptr;
}

namespace {

// Entry index + 1 of a material list whose entry 0 is the fallback; an entry
// past the list (the index comes from map records) is the fallback, logged.
resource_tie_t<material_u> material_at(const resource_tie_array_t<material_u>* list, int32_t index,
                                       const char* kind, uint32_t item_index = no_item_index)
{
    resource_tie_t<material_u> material;
    // Without a list, or with an empty one, there is no fallback either, so the caller gets an
    // empty tie and must check it.
    if (!list || list->count() == 0)
        return material;
    // Widened before the addition so that the largest 32-bit index can't overflow. Index -1 gives
    // entry 0, the fallback, without a log line. In a list of four, index 2 gives entry 3, while
    // index 3 is logged and replaced.
    const int64_t entry = int64_t(index) + 1;
    if (entry < 0 || entry >= int64_t(list->count())) {
        // The item index serves only the message, to show which map item asked.
        if (item_index == no_item_index)
            log_error("%s material %d is not defined (%u are); the fallback material is used.", kind, index,
                      list->count() - 1);
        else
            log_error("%s material %d of item %u is not defined (%u are); the fallback material is used.", kind,
                      index, item_index, list->count() - 1);
        material.assign(list->at(0));
        return material;
    }
    material.assign(list->at(uint32_t(entry)));
    return material;
}

}  // namespace

// When the definitions are not loaded a null list is passed on, and the result is an empty tie.
resource_tie_t<material_u> core_resource_server_u::get_terrain_material(int32_t index) const
{
    const terrain_materials_u* materials = terrain_materials.get();
    return material_at(materials ? &materials->material : nullptr, index, "Terrain");
}

resource_tie_t<material_u> core_resource_server_u::get_road_material(int32_t index) const
{
    const road_def_u* definition = road.get();
    return material_at(definition ? &definition->road_material : nullptr, index, "Road");
}

resource_tie_t<material_u> core_resource_server_u::get_kerb_material(int32_t index, uint32_t item_index) const
{
    const road_def_u* definition = road.get();
    return material_at(definition ? &definition->road_kerb_material : nullptr, index, "Kerb", item_index);
}

resource_tie_t<material_u> core_resource_server_u::get_sidewalk_material(int32_t index, uint32_t item_index) const
{
    const road_def_u* definition = road.get();
    return material_at(definition ? &definition->sidewalk_material : nullptr, index, "Sidewalk", item_index);
}

namespace {

bool is_unit_file(const fs_dir_entry_t& entry)
{
    const std::string& name = entry.name;
    // The ending is compared by case, so a name ending in ".KUL" is not taken.
    return entry.type != FS_ENTRY_DIRECTORY && name.size() >= 4 && name.compare(name.size() - 4, 4, ".kul") == 0;
}

}  // namespace

// Appends the units of the wanted kind from every unit file in the listing. It returns false only
// if the directory can't be listed or the array can't grow, and units added before that stay. A
// bad file is skipped and the result can still be true.
bool load_unit_directory(array_t<owner_ptr_t<unit_base_t>>& destination, const unit_descriptor_t* descriptor,
                         const char* path)
{
    fs_device_t* root = fs_root_device();
    std::unique_ptr<fs_dir_list_t> listing = root ? root->list(path, true) : nullptr;
    if (!listing) {
        log_error("can't init unit directory (%s)", path);
        return false;
    }
    for (const fs_dir_entry_t& entry : *listing) {
        if (!is_unit_file(entry))
            continue;
        // The listing's name is opened as it stands, without the path put in front. A file that
        // can't be opened is passed over without a log line.
        std::unique_ptr<file_t> file = fs_open_read(entry.name.c_str());
        if (!file)
            continue;
        // A file the reader refuses leaves no unit behind: it counts as one
        // unit that could not be loaded.
        unit_load_context_t context(file.get(), get_default_unit_system(), entry.name.c_str());
        if (!read_unit_file(context)) {
            log_error("Unable to load unit defined in %s", entry.name.c_str());
            continue;
        }
        for (uint32_t i = 0; i < context.roots.count(); ++i) {
            owner_ptr_t<unit_base_t>& unit = context.roots[i];
            // Each root is checked by itself, so one bad unit does not cost the others in its
            // file.
            if (!unit.get() || !unit->is_live()) {
                log_error("Unable to load unit defined in %s", entry.name.c_str());
                continue;
            }
            // A unit of another kind stays in the context's roots and goes away with the context.
            if (!unit_is_kind_of(unit.get(), descriptor))
                continue;
            const uint32_t n = destination.count();
            // The slot is made before the unit is moved, so if the array can't grow the unit is
            // still owned by the context.
            if (!destination.set_count(n + 1)) {
                log_error("can't add more units to array! (directory : %s)", path);
                return false;
            }
            unit.move_to(destination[n]);
        }
    }
    return true;
}

}  // namespace zarel
