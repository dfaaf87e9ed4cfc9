// A render context that answers every operation and does nothing: the base
// of the test doubles that only care about a few operations. Unlike the idle
// context it makes and binds render items and takes every mode's resources.
#pragma once

#include "render/idle_render_context.h"

namespace zarel::test {

struct null_render_context_t : idle_render_context_t {
    bool setup_render_item(render_item_t*) override { return true; }
    bool bind_render_item(render_item_t*) override { return true; }
    bool init_mode_resources(uint32_t, uint32_t) override { return true; }
    bool api_init() override { return true; }
};

}  // namespace zarel::test
