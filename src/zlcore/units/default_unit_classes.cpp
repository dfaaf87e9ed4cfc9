#include "zlcore/units/unit_system.h"

namespace zarel {

// The base classes of parameter packets and of the UI ("parameter_packet_holder",
// "pp_camera", "pp_model", "pp_model_identity", "pp_fog", "ui::view",
// "ui::group", "ui::window", "ui::handler", "ui::template_manager") join this
// list with the libraries that declare them.
default_unit_classes_t default_system_unit_classes() { return {nullptr, 0}; }

}  // namespace zarel
