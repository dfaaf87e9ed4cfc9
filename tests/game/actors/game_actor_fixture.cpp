/*
 * Defines the unit attributes of the posed truck, trailer and train for the fixture's tests.
 */
#include "game/actors/game_actor_fixture.h"

#include "zlcore/units/unit_system.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(posed_truck_u, "test_posed_truck")
ZL_UNIT_ATTRIBUTES(posed_trailer_u, "test_posed_trailer")
ZL_UNIT_ATTRIBUTES(posed_train_u, "test_posed_train")

}  // namespace zarel::test
