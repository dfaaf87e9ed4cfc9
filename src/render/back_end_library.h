// The frame both render back ends share as libraries. A guard process that
// registers the back end's shader loaders and its driver record while it
// lives. While stopping it flushes the cached shaders of the back end until
// the last one is gone (each bound shader is one of its dependants), once dead
// it unregisters the loaders, and when killed it takes the driver out of the
// front end's table and deletes it.
#pragma once

#include <span>

#include "system/process.h"

namespace zarel {

class extension_loader_t;
class r_context_t;
class r_device_t;
struct unit_descriptor_t;

// A driver's init: the new context is current while its API starts and its
// probe runs, and stays with the driver only when both succeed (else it is
// deleted). No context is current afterwards.
void keep_probed_context(r_device_t& driver, r_context_t* made, bool (*probe)(r_context_t& context));

class back_end_guard_t : public dl_guard_t {
public:
    ~back_end_guard_t() override;
    void system() override;

    r_device_t* driver() const { return driver_; }

protected:
    // Takes the driver record; the spans must outlive the guard.
    back_end_guard_t(std::span<extension_loader_t> loaders, std::span<const unit_descriptor_t* const> flushed,
                     r_device_t* driver);

private:
    void unregister_loaders();

    std::span<extension_loader_t> loaders_;
    std::span<const unit_descriptor_t* const> flushed_;
    r_device_t* driver_;
};

}  // namespace zarel
