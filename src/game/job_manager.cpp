#include "game/job_manager.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(job_manager_u, "job_manager", ZL_ATTR(location), ZL_ATTR(active_job))

void job_manager_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* job_manager_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void job_manager_u::generate_jobs(bool max_offers)
{
    ++offer_generations;
    last_generation_max = max_offers;
}

}  // namespace zarel
