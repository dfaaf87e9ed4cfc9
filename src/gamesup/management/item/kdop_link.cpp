/*
 * Turns a link's target into its kind code, and an empty link into 0.
 */
#include "gamesup/management/item/kdop_link.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(kdop_link_u, "kdop_link",
    ZL_ATTR(item))

uint32_t kdop_link_u::linked_item_type() const
{
    const kdop_item_u* linked = item.get();
    return linked ? uint32_t(linked->get_type()) : 0;
}

}  // namespace zarel
