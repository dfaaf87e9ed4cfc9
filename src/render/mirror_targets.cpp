#include "render/mirror_targets.h"

#include <array>

#include "render/render_target.h"

namespace zarel {

namespace {

// The close mirror is the large one beside the driver; the side and front
// mirrors look down along the truck and need little height.
constexpr render_target_spec_t specs[mirror_target_count] = {
    {"/procedural/close_mirror.tobj", "/material/environment/close_mirror_reflection.tobj", 512, 1024, false},
    {"/procedural/far_mirror.tobj", "/material/environment/far_mirror_reflection.tobj", 256, 512, false},
    {"/procedural/side_mirror.tobj", "/material/environment/side_mirror_reflection.tobj", 256, 128, false},
    {"/procedural/front_mirror.tobj", "/material/environment/front_mirror_reflection.tobj", 256, 128, false},
};

// Held empty until made: an empty target releases nothing when the program
// ends.
std::array<render_target_t, mirror_target_count>& targets()
{
    static std::array<render_target_t, mirror_target_count> held;
    return held;
}

}  // namespace

const render_target_spec_t* mirror_target_spec(uint32_t index)
{
    return index < mirror_target_count ? &specs[index] : nullptr;
}

render_target_t* mirror_target(uint32_t index) { return index < mirror_target_count ? &targets()[index] : nullptr; }

bool create_mirror_targets()
{
    bool all = true;
    for (uint32_t i = 0; i < mirror_target_count; ++i)
        all = targets()[i].create(specs[i]) && all;
    return all;
}

void destroy_mirror_targets()
{
    for (uint32_t i = mirror_target_count; i-- > 0;)
        targets()[i].destroy();
}

}  // namespace zarel
