#include <gtest/gtest.h>

#include <typeinfo>

#include "system/application.h"
#include "zlcore/units/unit_resource_tie.h"

namespace zarel {
namespace {

// Resource ties met outside the engine run reach the base handler, whose
// operations end the program; the services' stop deletes it.
TEST(core_services_threads, install_the_base_resource_tie_handler_for_their_lifetime)
{
    ASSERT_EQ(get_resource_tie_handler(), nullptr);
    core_services_start(false);
    unit_resource_tie_t* handler = get_resource_tie_handler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(typeid(*handler), typeid(unit_resource_tie_t));
    core_services_stop();
    EXPECT_EQ(get_resource_tie_handler(), nullptr);
}

}  // namespace
}  // namespace zarel
