/*
 * Gives substances their collision group from a loaded name table and answers lookups of it.
 * Binding copies each group into this object's own record array and hangs the record's address on
 * the substance, where the lookup finds it again. The loaded unit is therefore needed only while
 * load runs, but the records must stay in place as long as they are bound.
 */
#include "gamesup/vehicle/game_material.h"

#include "system/log.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_material_data_u, "game_material_data", ZL_ATTR(name), ZL_ATTR(col_group))

void game_materials_t::bind(const game_material_data_u& table)
{
    const uint32_t names = table.name.count();
    const uint32_t groups = table.col_group.count();
    for (uint32_t i = 0; i < names; ++i) {
        const char* material = table.name[i].c_str();
        // Reading the group past its array would take a value from
        // nowhere: the name stays unbound.
        if (i >= groups) {
            log_error("Game material %s has no collision group.", material);
            continue;
        }
        const int32_t substance = find_substance(material);
        if (substance < 0)
            continue;
        // A substance named twice has one record, so the later entry's group wins.
        records[substance].col_group = table.col_group[i];
        set_substance_user(uint32_t(substance), &records[substance]);
    }
}

bool game_materials_t::load(const char* path)
{
    owner_ptr_t<game_material_data_u> table;
    owner_ptr_ret_t<game_material_data_u> loaded = load_unit_tree<game_material_data_u>(path);
    table.adopt(loaded);
    if (!table)
        return false;
    bind(*table.get());
    return true;
}

void game_materials_t::unbind()
{
    // A substance whose user value has since been replaced holds another address and is left
    // alone.
    for (uint32_t i = 0; i < substance_count; ++i)
        if (substance_user(i) == &records[i])
            set_substance_user(i, nullptr);
}

uint32_t substance_collision_group(uint32_t substance)
{
    if (substance >= substance_count)
        return default_collision_group;
    const auto* record = static_cast<const game_material_t*>(substance_user(substance));
    return record ? record->col_group : default_collision_group;
}

}  // namespace zarel
