// The seconds of a stretch of work, for the benchmarks that time their two
// sides apart.
#pragma once

#include <chrono>

namespace zarel::bench {

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace zarel::bench
