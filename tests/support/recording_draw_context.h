// A view that sees everything and keeps the prototypes it is handed, in the
// order they came.
#pragma once

#include <vector>

#include "render/render_pipeline.h"
#include "support/open_draw_context.h"

namespace zarel::test {

// Collects what is submitted.
class recording_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t* proto) override { added.push_back(proto); }
    std::vector<r_proto_t*> added;
};

// A view that sees everything and lists what it is given.
class recording_draw_context_t : public open_draw_context_t {
public:
    recording_draw_context_t() { pipeline = &recorded; }

    const std::vector<r_proto_t*>& added() const { return recorded.added; }

    recording_pipeline_t recorded;
};

}  // namespace zarel::test
