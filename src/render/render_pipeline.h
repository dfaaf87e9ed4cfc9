// Pipelines: the prototypes one client wants drawn in one go, turned into the
// render items of the passes they take part in and drawn pass by pass
// (opaque, decal, transparent, blend, ui). Everything added before a split is
// drawn before anything added after it.
#pragma once

#include <cstdint>
#include <vector>

#include "render/render_proto.h"
#include "zlcore/units/token.h"

namespace zarel {

struct render_item_t;

// The passes every pipeline makes, in drawing order.
token_t pipeline_pass_token(uint32_t index);
constexpr uint32_t pipeline_pass_count = 5;

class render_batch_t {
public:
    struct pass_entry_t {
        uint32_t token_low = 0;
        uint32_t token_high = 0;
        bool sorted = false;
        std::vector<render_item_t*> items;
        std::vector<uint32_t> boundaries;  // item counts at each split

        token_t token() const { return token_t{uint64_t(token_high) << 32 | token_low}; }
    };

    // With the five pipeline passes.
    render_batch_t();
    virtual ~render_batch_t();
    render_batch_t(const render_batch_t&) = delete;
    render_batch_t& operator=(const render_batch_t&) = delete;

    virtual void select_layer(int32_t) {}
    virtual void add(r_proto_t* proto);
    virtual void split();
    // Changes nothing, so a batch can be drawn more than once.
    virtual void draw();
    virtual void reset();
    // Removes the passes as well; the batch draws nothing afterwards.
    virtual void clear();

    void add_pass(token_t token, bool sorted);
    const std::vector<pass_entry_t>& passes() const { return passes_; }
    uint32_t sub_batch_count() const { return sub_batches_; }
    uint32_t prototype_count() const { return uint32_t(prototypes_.size()); }

private:
    std::vector<pass_entry_t> passes_;
    std::vector<smart_proto_t> prototypes_;
    uint32_t sub_batches_ = 1;
};

class render_pipeline_t {
public:
    render_pipeline_t() = default;
    virtual ~render_pipeline_t() = default;
    render_pipeline_t(const render_pipeline_t&) = delete;
    render_pipeline_t& operator=(const render_pipeline_t&) = delete;

    virtual void select_layer(int32_t layer) { batch_.select_layer(layer); }
    virtual void add(r_proto_t* proto) { batch_.add(proto); }
    virtual void flush() { batch_.split(); }
    virtual void draw() { batch_.draw(); }
    virtual void reset() { batch_.reset(); }
    virtual void clear() { batch_.clear(); }

    const render_batch_t& batch() const { return batch_; }

protected:
    render_batch_t batch_;
};

// Draws and empties itself at every flush.
class scene_pipeline_t : public render_pipeline_t {
public:
    void flush() override
    {
        draw();
        reset();
    }
};

}  // namespace zarel
