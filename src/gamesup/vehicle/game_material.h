// The game's material table ("/def/material.kul"): per substance name a
// collision group, which doubles as the surface code under a wheel. The
// game loads it once at start, after the substance table, and hangs one
// record on each substance it names; map collision asks a substance's
// group through substance_collision_group.
#pragma once

#include <cstdint>

#include "render/substances.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

// The group of a surface that no game material names: a plain road.
inline constexpr uint32_t default_collision_group = 13;

// Entry i pairs name[i] with col_group[i].
class game_material_data_u : public unit_base_t {
    ZL_UNIT_CLASS(game_material_data_u, unit_base_t)

    array_dyn_t<string_dyn_t> name;
    array_dyn_t<uint32_t> col_group;
};

// The game's record of a substance.
struct game_material_t {
    uint32_t col_group = default_collision_group;
};

// The records of the substances the table names, bound as the substances'
// user values. It must outlive the binding: unbind (or the last release
// of the substance table) first.
class game_materials_t {
public:
    game_materials_t() = default;
    game_materials_t(const game_materials_t&) = delete;
    game_materials_t& operator=(const game_materials_t&) = delete;
    ~game_materials_t() { unbind(); }

    // Every name that is a known substance binds that substance's record
    // with the group at the same index; unknown names are skipped. A name
    // without a group is reported and skipped.
    void bind(const game_material_data_u& table);
    // Takes the records off the substances that still hold them.
    void unbind();
    // Reads the table file and binds it; false (logged by the unit loader)
    // when the file cannot be read.
    bool load(const char* path);

    game_material_t records[substance_count];
};

// The group of the game material bound to the substance, or the default
// for an index past the table or a substance without one.
uint32_t substance_collision_group(uint32_t substance);

}  // namespace zarel
