#include "render/render_context.h"

namespace zarel {

namespace {
r_context_t* current = nullptr;
}  // namespace

r_context_t* current_render_context() { return current; }

void set_current_render_context(r_context_t* context) { current = context; }

}  // namespace zarel
