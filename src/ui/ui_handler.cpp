#include "ui/ui_handler.h"

#include "ui/ui_view.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(handler_u, "ui::handler", ZL_ATTR(window_link))

}  // namespace zarel::ui
