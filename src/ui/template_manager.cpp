#include "ui/template_manager.h"

#include "zlcore/units/unit_system.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(template_manager_u, "template_manager")

}  // namespace zarel::ui
