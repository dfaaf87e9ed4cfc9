#include <algorithm>
#include <vector>

#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

std::vector<const unit_descriptor_t*>& default_classes()
{
    static std::vector<const unit_descriptor_t*> classes;
    return classes;
}

}  // namespace

// The libraries that own the base classes add them before the game library
// acquires the default system: the render core its base packets, the sound
// layer its sound unit (the sound system starts with the engine, before the
// game makes the default system), the UI its base classes.
void add_default_unit_classes(const unit_descriptor_t* const* descriptors, uint32_t count)
{
    std::vector<const unit_descriptor_t*>& classes = default_classes();
    for (uint32_t i = 0; i < count; ++i)
        if (std::find(classes.begin(), classes.end(), descriptors[i]) == classes.end())
            classes.push_back(descriptors[i]);
}

default_unit_classes_t default_system_unit_classes()
{
    const std::vector<const unit_descriptor_t*>& classes = default_classes();
    return {classes.data(), uint32_t(classes.size())};
}

}  // namespace zarel
