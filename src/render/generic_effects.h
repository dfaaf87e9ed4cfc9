// The engine's own effect folder, texture packets and uniforms: transforms,
// fog, planar texture coordinates, texture matrices and opacity.
#pragma once

namespace zarel {

// Adds "/effect/generic" to the effect folders, registers the texture packet
// types in the default unit system and the generic uniforms. Once per run,
// before the game's own uniforms.
void generic_effects_init();

}  // namespace zarel
