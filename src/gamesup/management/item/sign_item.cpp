#include "gamesup/management/item/sign_item.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(sign_item_u, "sign_item")

}  // namespace zarel
