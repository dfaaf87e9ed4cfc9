// Time spent inside the OpenGL driver on the calling thread. On llvmpipe the
// driver does much of its work (vertex processing, state validation,
// binning) inside the calls themselves, so wall time across a stretch of
// submission is not our code's time. While a timer lives, every entry point
// of the context's table (and the window system's buffer swap) goes through
// a shim that adds the call's duration to the timer; the table and the
// window system are put back when it goes. The game never pays for this:
// only a benchmark swaps the pointers.
#pragma once

#include <cstdint>

namespace zarel {
class wgl_system_t;
}

namespace zarel::gl {
class context_t;
}

namespace zarel::bench {

struct gl_call_totals_t {
    uint64_t calls = 0;
    uint64_t nanoseconds = 0;

    double milliseconds() const { return double(nanoseconds) * 1e-6; }
};

class gl_call_timer_t {
public:
    // Calls made on this (the constructing) thread are timed; calls from any
    // other thread pass through untimed. One timer at a time.
    explicit gl_call_timer_t(gl::context_t& context);
    ~gl_call_timer_t();
    gl_call_timer_t(const gl_call_timer_t&) = delete;
    gl_call_timer_t& operator=(const gl_call_timer_t&) = delete;

    // What the shims counted so far.
    const gl_call_totals_t& totals() const { return totals_; }

    // The cost of one call through a shim around a function that does
    // nothing, less the direct call's: what timing adds to every call. Runs
    // its own loop; the totals are left as they were.
    static double shim_nanoseconds_per_call();

private:
    gl::context_t& context_;
    gl_call_totals_t totals_;
    wgl_system_t* replaced_system_ = nullptr;
    struct saved_table_t;
    saved_table_t* saved_ = nullptr;
};

}  // namespace zarel::bench
