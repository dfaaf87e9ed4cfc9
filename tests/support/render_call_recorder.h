// A render device that writes down the view, projection and clear calls of a
// drawing client, in order, and answers get_projection with the matrix the
// test gives it: the tests of widgets that draw 3D into their rectangle and
// must give the device back as they found it.
#pragma once

#include <string>
#include <vector>

#include "support/null_render_context.h"

namespace zarel::test {

struct render_call_recorder_t : null_render_context_t {
    void clear(bool color, bool depth, bool stencil) override
    {
        calls.push_back(std::string("clear ") + (color ? "c" : "") + (depth ? "d" : "") + (stencil ? "s" : ""));
    }
    void set_view(const r_view_t& view) override
    {
        calls.push_back("view");
        views.push_back(view);
    }
    void set_projection(const mat4_t& projection) override
    {
        calls.push_back("projection");
        projections.push_back(projection);
    }
    mat4_t get_projection() override { return window_matrix; }

    std::vector<std::string> calls;
    std::vector<r_view_t> views;
    std::vector<mat4_t> projections;
    mat4_t window_matrix{};
};

}  // namespace zarel::test
