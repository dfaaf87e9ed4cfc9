// A named pointer at one map item, so that other data (jobs, mission points,
// parking places) can find the item by name: the items that make such links
// name them "kdop_link." followed by their own name.
#pragma once

#include <string>

#include "gamesup/management/item/kdop_item.h"

namespace zarel {

class kdop_link_u : public unit_t {
    ZL_UNIT_CLASS(kdop_link_u, unit_t)

    // The name a link to the item of this name takes.
    static std::string link_name(const char* item_name) { return std::string("kdop_link.") + item_name; }

    // The kind code of the linked item; 0 for an empty or dead link.
    uint32_t linked_item_type() const;

    link_ptr_t<kdop_item_u> item;
};

}  // namespace zarel
