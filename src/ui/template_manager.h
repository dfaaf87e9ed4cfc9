// The manager of the look templates, found by the name
// "ui.template.manager". Stand-in: it holds no templates yet.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel::ui {

class template_manager_u : public unit_t {
    ZL_UNIT_CLASS(template_manager_u, unit_t)
};

}  // namespace zarel::ui
