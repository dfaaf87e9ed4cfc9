// The world definitions' resource server: the owner of every definition map
// items refer to (road looks, models, prefabs, signs, vegetation ...). The
// map controller holds one and asks it to load when its resources load;
// items reach the definitions through the current controller's server.
#pragma once

#include <cstdint>

#include "gamesup/world/building_defs.h"
#include "gamesup/world/model_defs.h"
#include "gamesup/world/place_defs.h"
#include "gamesup/world/road_defs.h"
#include "gamesup/world/sign_defs.h"
#include "gamesup/world/vegetation_defs.h"
#include "media/live_stream_def.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "zlcore/collections/arrays/array_local.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

// No item to name in a message.
constexpr uint32_t no_item_index = 0xFFFFFFFFu;

class core_resource_server_u : public unit_base_t {
    ZL_UNIT_CLASS_CUSTOM(core_resource_server_u, unit_base_t)

    // The loading screen advances once for each kind that loads.
    static constexpr uint32_t loading_steps = 15;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Reads every definition. Built for one call.
    virtual void load_all();
    // The game's own data; nothing of the engine's.
    virtual void reload_game_data();
    // Lets every city drop the units it refers to, before a map goes.
    virtual void release_city_references();

    // The model's template for the named look, made on first use. A look the
    // model lacks (the name comes from map records) gives look 0 after the
    // look message. Null without a model.
    model_template_u* get_model_def_template(token_t look, model_def_u* definition);
    model_template_u* get_prefab_model_template(token_t look, prefab_model_u* definition);

    // Terrain material index + 1 (entry 0 is the fallback, so -1 selects
    // it). An index past the list (it comes from map records) answers the
    // fallback with an error line; empty when there is no list at all.
    resource_tie_t<material_u> get_terrain_material(int32_t index) const;
    // The same over the road definition's material list.
    resource_tie_t<material_u> get_road_material(int32_t index) const;
    // The same over its kerb and sidewalk materials; the error line names
    // the item of that index when one is given.
    resource_tie_t<material_u> get_kerb_material(int32_t index, uint32_t item_index = no_item_index) const;
    resource_tie_t<material_u> get_sidewalk_material(int32_t index, uint32_t item_index = no_item_index) const;

    // The definition at an index of an old map, or null with an error line
    // when the index lies outside its list.
    template <typename T>
    static T* definition_at(const owner_array_t<T>& list, uint32_t index, const char* kind)
    {
        if (index >= list.count()) {
            log_error("The %s definition %u of the map is not defined (%u are); it is left out.", kind, index,
                      list.count());
            return nullptr;
        }
        return list.at(index);
    }

    owner_array_t<city_data_u> cities;
    owner_array_t<animated_model_data_u> animated_models;
    owner_ptr_t<terrain_materials_u> terrain_materials;
    owner_array_t<terrain_profile_u> terrain_profiles;
    owner_ptr_t<road_def_u> road;
    array_local_t<c_item_ptr_t, 3> road_transition_textures;
    owner_array_t<sign_model_u> sign_models;
    owner_ptr_t<overlay_def_u> overlay;
    owner_array_t<stamp_data_u> stamps;
    owner_array_t<railing_model_u> railings;
    owner_array_t<building_model_u> building_models;
    owner_array_t<building_scheme_u> building_schemes;
    owner_array_t<model_def_u> model_defs;
    owner_array_t<hinge_model_u> hinge_models;
    owner_array_t<prefab_model_u> prefab_models;
    owner_array_t<tr_lights_model_u> tr_lights_models;
    owner_array_t<mover_model_u> mover_models;
    owner_array_t<vegetation_model_u> vegetation_models;
    owner_array_t<vegetation_data_u> vegetation_sets;
    owner_ptr_t<detail_vegetation_data_u> detail_vegetation;
    owner_array_t<detail_vegetation_def_u> detail_vegetation_defs;
    owner_array_t<sound_item_data_u> sound_items;
    owner_ptr_t<live_stream_def_u> live_streams;

private:
    void pin_road_resources();
    void unpin_road_resources();
    void drop_unusable_terrain_profiles();
    void link_detail_vegetation();
    void load_transition_textures();

    // The road lines and cracks, held and locked while the rest loads.
    c_item_t* pinned_[2] = {nullptr, nullptr};
};

// The transition texture of a slot: "/material/road/trans<slot>.tobj".
void road_transition_texture_path(uint32_t slot, char (&out)[64]);

// Appends the units of every ".kul" file of a directory (not its
// subdirectories) that are of the class or derive from it, or are
// unresolved references, in listing order. False when the directory cannot
// be listed or the destination cannot grow.
bool load_unit_directory(array_t<owner_ptr_t<unit_base_t>>& destination, const unit_descriptor_t* descriptor,
                         const char* path);

}  // namespace zarel
