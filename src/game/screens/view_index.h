// The views of a window by id from one walk of its tree: a page that fills
// many views in one go looks each up without walking the tree again. An id
// held by several views answers the first in the walk's order, as
// find_view_by_id does. The index is for one fill: it keeps no view alive,
// so it must not outlive the step that built it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zarel {

namespace ui {
class view_u;
class window_u;
}

class view_index_t {
public:
    explicit view_index_t(const ui::window_u* window);
    // The live view of that id, else null.
    ui::view_u* find(uint32_t id) const;

private:
    // By id; equal ids in walk order.
    std::vector<std::pair<uint32_t, ui::view_u*>> views_;
};

}  // namespace zarel
