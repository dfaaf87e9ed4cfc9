#include "render/render_pipeline.h"

#include <algorithm>

#include "render/render_context.h"

namespace zarel {

namespace {
struct pass_desc_t {
    const char* name;
    bool sorted;
};
// The last two keep the order in which prototypes were added.
constexpr pass_desc_t pipeline_passes[pipeline_pass_count] = {
    {"opaque", true}, {"decal", true}, {"transparent", true}, {"blend", false}, {"ui", false},
};
}  // namespace

token_t pipeline_pass_token(uint32_t index)
{
    token_t token;
    if (index < pipeline_pass_count)
        token_t::from_string(pipeline_passes[index].name, token);
    return token;
}

render_batch_t::render_batch_t()
{
    for (uint32_t i = 0; i < pipeline_pass_count; ++i)
        add_pass(pipeline_pass_token(i), pipeline_passes[i].sorted);
}

render_batch_t::~render_batch_t() { clear(); }

void render_batch_t::add_pass(token_t token, bool sorted)
{
    pass_entry_t entry;
    entry.token_low = uint32_t(token.value);
    entry.token_high = uint32_t(token.value >> 32);
    entry.sorted = sorted;
    passes_.push_back(std::move(entry));
}

void render_batch_t::add(r_proto_t* proto)
{
    smart_proto_t held(proto);
    prototypes_.push_back(held);
    ++proto->pipeline_count;
    // One look-up of the effect serves every pass.
    effect_u* effect = proto_effect(proto);
    if (!effect)
        return;
    for (pass_entry_t& entry : passes_) {
        pipeline_setup_t* setup = get_pipeline_setup(proto, effect, entry.token());
        if (setup && !setup->items.empty())
            entry.items.insert(entry.items.end(), setup->items.begin(), setup->items.end());
    }
}

void render_batch_t::split()
{
    ++sub_batches_;
    for (pass_entry_t& entry : passes_)
        entry.boundaries.push_back(uint32_t(entry.items.size()));
}

void render_batch_t::split_behind()
{
    behind_.push_back(sub_batches_ - 1);
    split();
}

namespace {
// The items of one sub-batch within a pass's list.
void sub_batch_range(const render_batch_t::pass_entry_t& entry, uint32_t sub, uint32_t& first, uint32_t& end)
{
    const size_t splits = entry.boundaries.size();
    first = 0;
    end = uint32_t(entry.items.size());
    if (splits != 0) {
        first = sub == 0 ? 0 : entry.boundaries[std::min<size_t>(sub - 1, splits - 1)];
        end = sub < splits ? entry.boundaries[sub] : end;
    }
}

// Whether the pass drew anything of the sub-batch.
bool draw_sub_batch_pass(r_context_t& context, render_batch_t::pass_entry_t& entry, uint32_t sub)
{
    uint32_t first = 0;
    uint32_t end = 0;
    sub_batch_range(entry, sub, first, end);
    if (end <= first)
        return false;
    const uint32_t count = end - first;
    if (entry.sorted)
        context.sort_render_items(entry.items.data(), first, count);
    draw_item_range(count, first, entry.items);
    return true;
}
}  // namespace

void render_batch_t::draw()
{
    r_context_t* context = current_render_context();
    if (!context)
        return;
    for (uint32_t sub = 0; sub < sub_batches_; ++sub) {
        bool drew = false;
        for (pass_entry_t& entry : passes_)
            drew = draw_sub_batch_pass(*context, entry, sub) || drew;
        // The clear keeps to the view: the back ends clip it to the viewport.
        if (drew && std::find(behind_.begin(), behind_.end(), sub) != behind_.end())
            context->clear(false, true, false);
    }
}

void render_batch_t::draw_leading_passes(uint32_t end_pass)
{
    r_context_t* context = current_render_context();
    if (!context)
        return;
    const uint32_t passes = std::min<uint32_t>(end_pass, uint32_t(passes_.size()));
    for (uint32_t sub = 0; sub < sub_batches_; ++sub)
        for (uint32_t pass = 0; pass < passes; ++pass)
            draw_sub_batch_pass(*context, passes_[pass], sub);
    for (uint32_t pass = 0; pass < passes; ++pass) {
        passes_[pass].items.clear();
        std::fill(passes_[pass].boundaries.begin(), passes_[pass].boundaries.end(), 0u);
    }
}

void render_batch_t::reset()
{
    for (pass_entry_t& entry : passes_) {
        entry.items.clear();
        entry.boundaries.clear();
    }
    sub_batches_ = 1;
    behind_.clear();
    for (smart_proto_t& held : prototypes_)
        if (held.get() && held->pipeline_count)
            --held->pipeline_count;
    prototypes_.clear();
}

void render_batch_t::clear()
{
    reset();
    passes_.clear();
}

// The sky gets sub-batches of its own: one split keeps what came before it
// in front of it in the drawing order, the other has the depth cleared
// once the sky has drawn.
void render_pipeline_t::set_sky_mode(bool on)
{
    if (on == sky_mode_)
        return;
    sky_mode_ = on;
    if (on || sky_at_far_plane_)
        batch_.split();
    else
        batch_.split_behind();
}

}  // namespace zarel
