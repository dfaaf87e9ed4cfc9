// Traffic car definitions made in a test tie no resource: their empty ties
// have nothing to let go of, so a handler that does nothing stands in while
// no other is installed.
#pragma once

#include "zlcore/units/unit_resource_tie.h"

namespace zarel::test {

class empty_resource_ties_t {
public:
    empty_resource_ties_t()
    {
        if (!get_resource_tie_handler()) {
            install_resource_tie_handler(new handler_t);
            installed_ = true;
        }
    }
    ~empty_resource_ties_t()
    {
        if (installed_)
            install_resource_tie_handler(nullptr);
    }
    empty_resource_ties_t(const empty_resource_ties_t&) = delete;
    empty_resource_ties_t& operator=(const empty_resource_ties_t&) = delete;

private:
    class handler_t : public unit_resource_tie_t {
    public:
        void destroy_scalar(unit_base_t*, const unit_attribute_t*) override {}
        void destroy_array(unit_base_t*, const unit_attribute_t*) override {}
    };
    bool installed_ = false;
};

}  // namespace zarel::test
