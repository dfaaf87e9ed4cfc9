#include "render/mirror_targets.h"

#include <array>

#include "render/render_target.h"

namespace zarel {

namespace {

constexpr const char* texture_names[mirror_target_count] = {
    "/material/custom/mirror0.tobj", "/material/custom/mirror1.tobj", "/material/custom/mirror2.tobj",
    "/material/custom/mirror3.tobj"};

// Held empty until made: an empty target releases nothing when the program
// ends.
std::array<render_target_t, mirror_target_count>& targets()
{
    static std::array<render_target_t, mirror_target_count> held;
    return held;
}

}  // namespace

const char* mirror_texture_name(uint32_t index)
{
    return index < mirror_target_count ? texture_names[index] : nullptr;
}

render_target_t* mirror_target(uint32_t index) { return index < mirror_target_count ? &targets()[index] : nullptr; }

bool create_mirror_targets(uint32_t width, uint32_t height)
{
    bool all = true;
    for (uint32_t i = 0; i < mirror_target_count; ++i)
        all = targets()[i].create(texture_names[i], width, height, render_texture_desc_t{}, false, 0.0f) && all;
    return all;
}

void destroy_mirror_targets()
{
    for (render_target_t& target : targets())
        target.destroy();
}

}  // namespace zarel
