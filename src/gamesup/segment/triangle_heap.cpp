#include "gamesup/segment/triangle_heap.h"

namespace zarel {

bool triangle_heap_t::add_subheap(const array_adapter_t<vec3_t>& positions, const array_adapter_t<uint16_t>& indices)
{
    if (subheaps_.size() >= max_subheaps)
        return false;
    triangle_subheap_t subheap;
    subheap.positions = positions;
    subheap.indices = indices;
    subheap.slot = int32_t(subheaps_.size());
    subheaps_.push_back(subheap);
    return true;
}

void triangle_heap_t::destroy() { subheaps_.clear(); }

uint32_t triangle_heap_t::triangle_count() const
{
    uint32_t count = 0;
    for (const triangle_subheap_t& subheap : subheaps_)
        count += subheap.triangle_count();
    return count;
}

}  // namespace zarel
