// The crash report: fatal signals (and the fatal contract report, through
// abort) append a plain-text report of the fault, the registers, the code
// around the faulting instruction and the call stack to the report file,
// then hand the signal on to whatever handled it before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

constexpr uint32_t crash_path_size = 260;
constexpr uint32_t exception_noncontinuable = 0xC0000025;
constexpr uint32_t exception_access_violation = 0xC0000005;

// Sets the report path beside the program and takes the fatal signals over
// (on an alternate stack, so that a stack overflow is reported too).
void install_crash_handler();
// Gives the signals back to the handlers found at installation.
void uninstall_crash_handler();

// An alternate signal stack for the calling thread while the object lives:
// a thread whose own stack overflowed can run the crash handler only there,
// and each thread needs one of its own. The thread's previous stack is put
// back and this one freed when the object goes, which must be on the same
// thread, before it ends.
class crash_signal_stack_t {
public:
    crash_signal_stack_t();
    ~crash_signal_stack_t();
    crash_signal_stack_t(const crash_signal_stack_t&) = delete;
    crash_signal_stack_t& operator=(const crash_signal_stack_t&) = delete;

    // False when no stack could be had (the thread then has no report of a
    // stack overflow, and nothing else changes).
    bool installed() const { return stack_ != nullptr; }

private:
    void* stack_ = nullptr;
    // The thread's stack before this one (a stack_t, kept as its fields so
    // that this header needs no system header).
    void* previous_base_ = nullptr;
    size_t previous_size_ = 0;
    int previous_flags_ = 0;
};
// With a path, at most 259 characters of it; with none, the path beside the program.
void set_crash_report_path(const char* path);
const char* crash_report_path();
// The path beside the program: its name with the extension replaced by
// "crash", or with ".crash" added when it has none.
void crash_path_for_program(const char* program_path, char* out, uint32_t out_size);

// The report's time stamp for a moment given in seconds since 1970 and the
// local distance from UTC: "Thu Jan  1 00:00:00 1970\n". Safe in a signal handler.
constexpr size_t crash_time_text_size = 26;
void crash_time_text(int64_t unix_seconds, long utc_offset, char (&out)[crash_time_text_size]);

// The name of an exception code in the report; empty when it has none.
const char* exception_name(uint32_t code);
// Appends one report for the code; signal_context is the ucontext_t of a
// signal, or null for the caller's own state.
void write_crash_report(uint32_t code, const void* signal_context);

}  // namespace zarel
