/*
 * Collects render items with their sort values and hands them to the current render context in one
 * sorted pass, while prototypes go straight to the pipeline. The display size is read from the
 * same context's screen.
 */
#include "render/draw_context.h"

#include <algorithm>

#include "render/render_context.h"
#include "render/render_pipeline.h"

namespace zarel {

void r_draw_context_t::add(r_proto_t* proto, float)
{
    if (proto && pipeline)
        pipeline->add(proto);
}

void r_draw_context_t::add(render_item_t* item, float sort_value)
{
    // The list keeps a bare pointer, so the item must live until draw_items().
    if (item)
        items_.emplace_back(sort_value, item);
}

void r_draw_context_t::draw_items()
{
    // Stable: items of equal value keep the order in which they came.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (r_context_t* context = current_render_context())
        for (const auto& entry : items_)
            context->draw_render_item(*entry.second);
    // Emptied even without a context, so old pointers do not wait for a later draw.
    items_.clear();
}

uint32_t r_draw_context_t::display_width()
{
    const r_context_t* context = current_render_context();
    return context && !context->screen.empty() ? uint32_t(context->screen.right - context->screen.left) : 0;
}

uint32_t r_draw_context_t::display_height()
{
    const r_context_t* context = current_render_context();
    return context && !context->screen.empty() ? uint32_t(context->screen.top - context->screen.bottom) : 0;
}

}  // namespace zarel
