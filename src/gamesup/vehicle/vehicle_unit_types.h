// The unit classes of the vehicles: definitions, physics definitions,
// accessories, the game's material table and the sets and cameras they
// link to.
#pragma once

namespace zarel {

// Phase 1 registers, phase 2 unregisters.
void register_vehicle_unit_types(int phase);

}  // namespace zarel
