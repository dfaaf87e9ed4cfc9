// A loadable part of the program (render back ends, devices, the game): a
// singleton created on first access and destroyed at program exit.
#pragma once

#include <cstdint>

namespace zarel {

class vprocess;

class library_module_t {
public:
    virtual ~library_module_t() = default;
    virtual bool init() = 0;
    virtual bool shutdown() = 0;
    virtual bool start(uintptr_t, uintptr_t) { return true; }
};

// A module whose set-up is its guard process: while the guard lives, the
// memory server stays up for the module's resources.
class guarded_library_module_t : public library_module_t {
public:
    using runtime_test_t = bool (*)();
    using guard_factory_t = vprocess* (*)();

    // With a runtime test, init warns with the given text when the runtime
    // the module drives was not found. Without a factory the guard is a
    // plain library guard.
    explicit guarded_library_module_t(runtime_test_t runtime_found = nullptr, const char* missing_warning = nullptr,
                                      guard_factory_t make_guard = nullptr)
        : runtime_found_(runtime_found), missing_warning_(missing_warning), make_guard_(make_guard)
    {
    }
    bool init() override;
    bool shutdown() override { return true; }

private:
    runtime_test_t runtime_found_;
    const char* missing_warning_;
    guard_factory_t make_guard_;
};

}  // namespace zarel
