// Stand-ins until the mark-up layout lands; delete this file then.
#include "render/zml_layout.h"

namespace zarel {

void zml_reset_state() {}
void zml_reset_image_attributes() {}
void zml_clear_used_fonts() {}

}  // namespace zarel
