// The editor's map build: each item's segment built to the end outside the
// pool, then its data file written.
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "system/log.h"

namespace zarel {

namespace {

// A step that cannot go on leaves the segment as far as it came.
void build_to_completion(segment_t& segment, kdop_item_u* item)
{
    while (!(segment.flags & SEGF_visual_done)) {
        segment.wait_for_job();
        if (!segment.build_visual(item))
            return;
    }
    while (!(segment.flags & SEGF_second_pass_done)) {
        segment.wait_for_job();
        if (!segment.build_second_pass(item))
            return;
    }
    segment.wait_for_job();
}

}  // namespace

void core_editor_u::build_map(core_ctrl_u& controller, const char* map_name)
{
    const size_t count = controller.items.count();
    for (size_t i = 0; i < count; ++i) {
        kdop_item_u* item = controller.items.at(uint32_t(i));
        if (!item)
            continue;
        const size_t percent = i * 100 / count;
        log_info("Building item %zu of %zu (%zu%%)", i, count, percent);
        segment_t segment;
        segment.flags = SEGF_private;
        segment.owner.assign(item);
        build_to_completion(segment, item);
        log_info("Saving item %zu of %zu (%zu%%)", i, count, percent);
        segment.write_data_file(map_name, uint32_t(i));
    }
}

}  // namespace zarel
