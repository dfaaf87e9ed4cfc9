// The career's unit classes as one list, for the programs that read career
// files without the game library (the map tool, tests, the fuzz targets):
// the library registers each in its own place among the game's types.
#pragma once

#include <span>

namespace zarel {

struct unit_descriptor_t;

// location_params_u first: the locations derive from it.
std::span<const unit_descriptor_t* const> career_unit_types();

}  // namespace zarel
