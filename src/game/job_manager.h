// The player's career: the current location, the job offers and the
// accepted job. Stand-in: the locations, offers and progress records come
// with the career; until then there is no location, the offers stay empty
// and a request for new ones is only counted.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class job_manager_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(job_manager_u, unit_t)

    job_manager_u() = default;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Replaces the offers of the current location; with the flag, as many
    // as a location may offer.
    void generate_jobs(bool max_offers);

    // The unit name of the current location; empty before a game starts.
    string_dyn_t location;
    // The accepted offer while a job runs.
    link_ptr_t<unit_t> active_job;

    uint32_t offer_generations = 0;
    bool last_generation_max = false;
};

}  // namespace zarel
