/*
 * Gives the quiet map controller its unit attributes and type name.
 */
#include "game/quiet_map_ctrl.h"

#include "gamesup/management/item/kdop_item.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(quiet_map_ctrl_u, "test::quiet_map_ctrl")

}  // namespace zarel::test
