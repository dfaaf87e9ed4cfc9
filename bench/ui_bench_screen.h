// The UI benchmarks' screen: 1024 x 768, the reference size, so a reference
// unit is a pixel, and an empty full-screen window for their widgets; the
// pipeline their windows draw into, the timing of a round of frames and the
// runs of a benchmark that starts the whole program.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_clock.h"
#include "render/render_pipeline.h"
#include "ui/ui_type_registration.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel::bench {

inline void set_up_ui_screen()
{
    acquire_default_unit_system();
    register_ui_unit_types(1);
    ui::ui_set_reference_size(1024, 768);
    ui::ui_set_screen_size(1024, 768);
}

inline owner_ptr_ret_t<ui::window_u> make_screen_window()
{
    owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
    made.get()->coords_r = 1024;
    made.get()->coords_t = 768;
    return made;
}

// Counts what a window's drawing pass hands on and draws nothing: the
// layout, compiling and submission are timed, and two sides must submit
// alike.
class counting_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override { ++added; }
    void flush() override {}
    uint64_t added = 0;
};

// A round of frames, each told its number, in this thread's processor
// seconds.
template <typename frame_t>
double timed_frames(frame_t&& frame, int frames)
{
    const double start = thread_seconds();
    for (int i = 0; i < frames; ++i)
        frame(i);
    return thread_seconds() - start;
}

// The machine is shared: the median of five runs of five rounds stands for
// a benchmark that starts the program once a run.
inline void median_of_five_runs(benchmark::internal::Benchmark* runs)
{
    runs->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace zarel::bench
