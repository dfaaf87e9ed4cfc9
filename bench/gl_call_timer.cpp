#include "gl_call_timer.h"

#include <ctime>
#include <type_traits>

#include "gl/gl_context.h"
#include "platform/wgl.h"

namespace zarel::bench {
namespace {

// The totals of the thread that made the timer; null on every other thread
// and while no timer lives, so that a shim then only forwards.
thread_local gl_call_totals_t* timed_totals = nullptr;

inline uint64_t now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

inline void count_call(gl_call_totals_t& totals, uint64_t start)
{
    totals.nanoseconds += now_ns() - start;
    ++totals.calls;
}

// One shim per table entry: the entry's own pointer is kept in the shim's
// static, since a plain function pointer carries no state.
template <auto Entry, typename Pointer>
struct timed_entry;

template <auto Entry, typename Result, typename... Arguments>
struct timed_entry<Entry, Result (*)(Arguments...)> {
    static inline Result (*real)(Arguments...) = nullptr;

    static Result call(Arguments... arguments)
    {
        gl_call_totals_t* totals = timed_totals;
        if (!totals)
            return real(arguments...);
        const uint64_t start = now_ns();
        if constexpr (std::is_void_v<Result>) {
            real(arguments...);
            count_call(*totals, start);
        } else {
            Result result = real(arguments...);
            count_call(*totals, start);
            return result;
        }
    }
};

template <auto Entry>
void install_shim(gl::entry_points_t& table)
{
    auto& slot = table.*Entry;
    if (!slot)
        return;
    using shim = timed_entry<Entry, std::remove_reference_t<decltype(slot)>>;
    shim::real = slot;
    slot = &shim::call;
}

void install_shims(gl::entry_points_t& table)
{
#define ZL_TIME_GL_ENTRY(result, name, parameters) install_shim<&gl::entry_points_t::name>(table);
#define ZL_TIME_WGL_ENTRY(type, name) install_shim<&gl::entry_points_t::name>(table);
    ZL_GL_CORE_FUNCTIONS(ZL_TIME_GL_ENTRY)
    ZL_WGL_LIBRARY_FUNCTIONS(ZL_TIME_WGL_ENTRY)
    ZL_GL_EXTENSION_FUNCTIONS(ZL_TIME_GL_ENTRY)
    ZL_WGL_EXTENSION_FUNCTIONS(ZL_TIME_WGL_ENTRY)
#undef ZL_TIME_GL_ENTRY
#undef ZL_TIME_WGL_ENTRY
}

// The window system as it was, with the buffer swap timed: the swap is where
// the driver finishes binning and hands the frame to its rasterizer threads.
class timed_swap_system_t final : public wgl_system_t {
public:
    explicit timed_swap_system_t(wgl_system_t& inner) : inner_(inner) {}

    module_handle_t load_library(const char* name) override { return inner_.load_library(name); }
    void* library_export(module_handle_t library, const char* name) override
    {
        return inner_.library_export(library, name);
    }
    device_context_t* get_dc(native_window_t* window) override { return inner_.get_dc(window); }
    bool class_owns_dc(native_window_t* window) override { return inner_.class_owns_dc(window); }
    int32_t choose_pixel_format(device_context_t* dc, const pixel_format_descriptor_t& wanted) override
    {
        return inner_.choose_pixel_format(dc, wanted);
    }
    int32_t describe_pixel_format(device_context_t* dc, int32_t index, pixel_format_descriptor_t* out) override
    {
        return inner_.describe_pixel_format(dc, index, out);
    }
    bool set_pixel_format(device_context_t* dc, int32_t index, const pixel_format_descriptor_t& descriptor) override
    {
        return inner_.set_pixel_format(dc, index, descriptor);
    }
    bool swap_buffers(device_context_t* dc) override
    {
        gl_call_totals_t* totals = timed_totals;
        if (!totals)
            return inner_.swap_buffers(dc);
        const uint64_t start = now_ns();
        const bool swapped = inner_.swap_buffers(dc);
        count_call(*totals, start);
        return swapped;
    }
    uint32_t last_error() override { return inner_.last_error(); }
    int32_t change_display_settings(const display_settings_t* settings, uint32_t flags) override
    {
        return inner_.change_display_settings(settings, flags);
    }
    bool enum_display_settings(uint32_t index, display_settings_t& out) override
    {
        return inner_.enum_display_settings(index, out);
    }
    bool get_device_gamma_ramp(device_context_t* dc, uint16_t ramp[3][256]) override
    {
        return inner_.get_device_gamma_ramp(dc, ramp);
    }
    bool set_device_gamma_ramp(device_context_t* dc, const uint16_t ramp[3][256]) override
    {
        return inner_.set_device_gamma_ramp(dc, ramp);
    }

private:
    wgl_system_t& inner_;
};

// What the calibration loop calls: a body the optimizer cannot see through.
[[gnu::noinline]] void empty_entry(GLenum) { asm volatile(""); }

}  // namespace

struct gl_call_timer_t::saved_table_t {
    gl::entry_points_t table;
    timed_swap_system_t swap_system;
};

gl_call_timer_t::gl_call_timer_t(gl::context_t& context) : context_(context)
{
    saved_ = new saved_table_t{context.gl, timed_swap_system_t(context.system())};
    install_shims(context.gl);
    replaced_system_ = context.replace_system(&saved_->swap_system);
    timed_totals = &totals_;
}

gl_call_timer_t::~gl_call_timer_t()
{
    timed_totals = nullptr;
    context_.replace_system(replaced_system_);
    context_.gl = saved_->table;
    delete saved_;
}

double gl_call_timer_t::shim_nanoseconds_per_call()
{
    // A table of its own: the shim for glEnable forwards to the empty body.
    gl::entry_points_t table;
    table.glEnable = &empty_entry;
    void (*volatile direct)(GLenum) = table.glEnable;
    using shim = timed_entry<&gl::entry_points_t::glEnable, decltype(table.glEnable)>;
    // A timer may be installed: its shim for glEnable gets its driver back.
    auto* const kept_real = shim::real;
    install_shim<&gl::entry_points_t::glEnable>(table);
    void (*volatile shimmed)(GLenum) = table.glEnable;

    gl_call_totals_t scratch;
    gl_call_totals_t* const outer = timed_totals;
    timed_totals = &scratch;
    constexpr uint32_t calls = 1u << 20;
    double best = 1e300;
    // The best of a few passes: a pass the scheduler interrupted says
    // nothing about the shim.
    for (int pass = 0; pass < 5; ++pass) {
        const uint64_t direct_start = now_ns();
        for (uint32_t i = 0; i < calls; ++i)
            direct(GLenum(i));
        const uint64_t direct_ns = now_ns() - direct_start;
        const uint64_t shimmed_start = now_ns();
        for (uint32_t i = 0; i < calls; ++i)
            shimmed(GLenum(i));
        const uint64_t shimmed_ns = now_ns() - shimmed_start;
        const double per_call = (double(shimmed_ns) - double(direct_ns)) / calls;
        best = per_call < best ? per_call : best;
    }
    timed_totals = outer;
    shim::real = kept_real;
    return best;
}

}  // namespace zarel::bench
