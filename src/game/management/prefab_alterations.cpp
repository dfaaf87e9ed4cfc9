// The prefab alterations of a drive: a prefab of the map whose definition
// leads an alteration group takes a random member of that group. The
// generator is seeded with the job's seed, so a job always sees the same
// crossroads; the group's first member is the prefab's own definition.
#include "game/management/prefab_alterations.h"

#include <string>

#include "game/world/location.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/world/model_defs.h"
#include "system/log.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/token.h"
#include "zlcore/units/unit_naming.h"

namespace zarel {

namespace {

const prefab_alteration_data_u* group_led_by(const owner_array_t<prefab_alteration_data_u>& groups, token_t name)
{
    for (uint32_t i = 0; i < groups.count(); ++i) {
        const prefab_alteration_data_u* group = groups.at(i);
        if (group && group->alteration.count() > 0 && group->alteration[0] == name)
            return group;
    }
    return nullptr;
}

}  // namespace

void apply_prefab_alterations(core_ctrl_u& map, const owner_array_t<prefab_alteration_data_u>& groups,
                              uint32_t seed)
{
    if (groups.count() == 0)
        return;
    mt_random_t random;
    mt_random_t::seed(random, seed);
    for (uint32_t i = 0; i < map.items.count(); ++i) {
        kdop_item_u* item = map.items.at(i);
        if (!item || item->get_type() != KIT_prefab)
            continue;
        auto* prefab = static_cast<core_prefab_item_u*>(item);
        if (!prefab->model)
            continue;
        const prefab_alteration_data_u* group = group_led_by(groups, prefab->model->get_name_token());
        if (!group)
            continue;
        const uint64_t n = group->alteration.count();
        const uint32_t pick = uint32_t((n * mt_random_t::next(random)) >> 32);
        char member[token_t::text_capacity];
        token_t::to_string(group->alteration[pick], member);
        const std::string name = std::string("prefab.") + member;
        unit_t* found = find_unit_by_name(name.c_str());
        // A prefab without a definition would lose its nodes and its roads'
        // traffic: a group member that is no prefab keeps the map's own.
        if (!found || !unit_is_kind_of(found, &prefab_model_u::descriptor)) {
            log_error("The prefab alteration \"%s\" is no prefab definition; the map's prefab stays.", name.c_str());
            continue;
        }
        prefab->model.assign(static_cast<prefab_model_u*>(found));
    }
}

}  // namespace zarel
