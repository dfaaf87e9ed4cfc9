#include <iterator>

#include "render/parameter_packet.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// The base classes of the UI ("ui::view", "ui::group", "ui::window",
// "ui::handler", "ui::template_manager") join this list with the library
// that declares them.
default_unit_classes_t default_system_unit_classes()
{
    return {base_packet_descriptors, uint32_t(std::size(base_packet_descriptors))};
}

}  // namespace zarel
