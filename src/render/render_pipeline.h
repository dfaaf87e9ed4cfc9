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
    // Ends the current sub-batch like split and has the depth cleared once
    // it has drawn something: whatever is drawn after it lies in front of
    // it, however near it was drawn.
    void split_behind();
    // Changes nothing, so a batch can be drawn more than once.
    virtual void draw();
    // Draws the passes before `end_pass` of every sub-batch and empties
    // them; the later passes stay for the next draw. What was drawn so is
    // not followed by the depth clears of split_behind.
    void draw_leading_passes(uint32_t end_pass);
    virtual void reset();
    // Removes the passes as well; the batch draws nothing afterwards.
    virtual void clear();

    void add_pass(token_t token, bool sorted);
    const std::vector<pass_entry_t>& passes() const { return passes_; }
    uint32_t sub_batch_count() const { return sub_batches_; }
    uint32_t prototype_count() const { return uint32_t(prototypes_.size()); }
    // The sub-batches ended by split_behind, in order.
    const std::vector<uint32_t>& behind_sub_batches() const { return behind_; }

private:
    std::vector<pass_entry_t> passes_;
    std::vector<smart_proto_t> prototypes_;
    std::vector<uint32_t> behind_;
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
    // The sky mode: what is added while it is on is drawn after what came
    // before it and behind everything added once it is off, however near
    // the sky's models are. Switching to the mode it is in changes nothing.
    virtual void set_sky_mode(bool on);
    bool sky_mode() const { return sky_mode_; }
    // A sky drawn at the far end of the view's depth range lies behind
    // whatever follows it already: its mode then splits the batch without
    // the depth clear.
    void set_sky_at_far_plane(bool on) { sky_at_far_plane_ = on; }

    const render_batch_t& batch() const { return batch_; }

protected:
    render_batch_t batch_;
    bool sky_mode_ = false;
    bool sky_at_far_plane_ = false;
};

// Draws and empties itself at every flush; a flush in the sky mode draws
// the sky so far, still behind what follows the mode's end.
class scene_pipeline_t : public render_pipeline_t {
public:
    void flush() override
    {
        if (sky_mode_ && !sky_at_far_plane_)
            batch_.split_behind();
        draw();
        reset();
    }
    // The opaque surfaces and their decals added so far, drawn now: what is
    // drawn next (a sky behind them) is tested against their depth before
    // the blended passes go over both at the next flush.
    void flush_solid() { batch_.draw_leading_passes(solid_pass_count); }
    // "opaque" and "decal", the first of the passes every pipeline makes.
    static constexpr uint32_t solid_pass_count = 2;
};

}  // namespace zarel
