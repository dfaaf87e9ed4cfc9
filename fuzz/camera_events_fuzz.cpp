// Reads arbitrary bytes as a camera animation's events file and fires the
// events of every frame they name.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "gamesup/camera/camera_animation.h"
#include "map_fuzz_setup.h"

namespace {

struct counting_listener_t : zarel::camera_event_listener_t {
    void on_event(const zarel::event_info_u& event) override { seen += event.kind + event.text.length(); }
    uint64_t seen = 0;
};

void run_one(const uint8_t* data, size_t size, size_t max_input)
{
    using namespace zarel;
    owner_ptr_ret_t<camera_animation_info_u> made = create_default_unit<camera_animation_info_u>();
    owner_ptr_t<camera_animation_info_u> animation;
    animation.adopt(made);
    if (!animation.get())
        return;
    fuzz::budget_file_t file(data, size, max_input, "/fuzz.evt");
    read_camera_events(file, "/fuzz.evt", animation.get()->events);
    counting_listener_t listener;
    animation.get()->listener = &listener;
    reset_events(*animation.get());
    // The frames in file order, each once, as a played animation reaches
    // them; a few suffice to reach every path.
    constexpr uint32_t max_frames_fired = 64;
    uint32_t fired = 0;
    for (uint32_t i = 0; i < animation.get()->events.count() && fired < max_frames_fired; ++i) {
        const uint32_t frame = animation.get()->events.at(i)->frame;
        if (i > 0 && frame == animation.get()->events.at(i - 1)->frame)
            continue;
        fire_events(*animation.get(), frame);
        ++fired;
    }
    volatile uint64_t sink = listener.seen;
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    constexpr size_t max_input = 64 * 1024;
    if (size > max_input)
        return 0;
    fuzz::map_fuzz_setup_once();
    run_one(data, size, max_input);
    // Units die at the next deferred destruction, not when let go.
    run_deferred_unit_destruction();
    return 0;
}

