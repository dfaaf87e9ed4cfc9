// The reference hooks of the libraries: four pairs of functions that engine
// libraries call when objects that belong to a loaded library attach and
// detach their loaded data, so that the library stays while they live.
#pragma once

#include <cstdint>

namespace zarel {

struct library_reference_hook_t {
    void (*acquire)() = nullptr;
    void (*release)() = nullptr;
};

constexpr uint32_t library_reference_hook_count = 4;

// The pairs; empty until a library fills them.
library_reference_hook_t* library_reference_hooks();

}  // namespace zarel
