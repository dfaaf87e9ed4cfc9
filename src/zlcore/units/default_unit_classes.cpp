#include <algorithm>
#include <array>
#include <iterator>

#include "render/parameter_packet.h"
#include "sound/sound_unit.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// The base classes of the UI ("ui::view", "ui::group", "ui::window",
// "ui::handler", "ui::template_manager") join this list with the library
// that declares them. The sound unit is here as well: the sound system
// starts with the engine, before the game makes the default system.
default_unit_classes_t default_system_unit_classes()
{
    static const auto classes = [] {
        std::array<const unit_descriptor_t*, std::size(base_packet_descriptors) + 1> all{};
        std::copy(std::begin(base_packet_descriptors), std::end(base_packet_descriptors), all.begin());
        all.back() = &sound_u::descriptor;
        return all;
    }();
    return {classes.data(), uint32_t(classes.size())};
}

}  // namespace zarel
