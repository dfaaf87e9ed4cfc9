/*
 * Gathers the descriptors of the career's unit classes in one constant table and hands it out as a
 * span, so callers can walk them without naming the classes.
 */
#include "game/world/career_types.h"

#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"

namespace zarel {

namespace {

const unit_descriptor_t* const career_types_list[] = {
    &location_params_u::descriptor,    &location_u::descriptor,          &job_manager_data_u::descriptor,
    &job_custom_data_u::descriptor,    &mission_point_data_u::descriptor, &cargo_data_u::descriptor,
    &cargo_special_params_u::descriptor, &prefab_alteration_data_u::descriptor, &job_data_u::descriptor,
    &location_progress_u::descriptor,  &resource_server_u::descriptor,
};

}  // namespace

// The table has static storage, so the span stays valid after the call.
std::span<const unit_descriptor_t* const> career_unit_types() { return career_types_list; }

}  // namespace zarel
