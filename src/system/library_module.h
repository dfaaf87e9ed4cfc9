// A loadable part of the program (render back ends, devices, the game): a
// singleton created on first access and destroyed at program exit.
#pragma once

#include <cstdint>

namespace zarel {

class library_module_t {
public:
    virtual ~library_module_t() = default;
    virtual bool init() = 0;
    virtual bool shutdown() = 0;
    virtual bool start(uintptr_t, uintptr_t) { return true; }
};

// A module whose whole set-up so far is its guard process: while the guard
// lives, the memory server stays up for the module's resources.
class guarded_library_module_t : public library_module_t {
public:
    bool init() override;
    bool shutdown() override { return true; }
};

}  // namespace zarel
