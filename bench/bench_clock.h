// The seconds of a stretch of work, for the benchmarks that time their two
// sides apart.
#pragma once

#include <chrono>
#include <ctime>

namespace zarel::bench {

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// This thread's processor seconds: a side timed by them does not count the
// time another process held the core, so two sides of a ratio measured on a
// busy machine still compare the work each did. Only for work that runs on
// the timing thread.
inline double thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace zarel::bench
