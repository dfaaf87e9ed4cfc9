// The frame both render back ends share as libraries.
//
// A driver record whose init makes the back end's context: the context is
// current while its API starts and its probe runs, and stays with the
// driver only when both succeed. No context is current afterwards.
//
// A guard process that registers the back end's shader loaders and its
// driver record while it lives. While stopping it flushes the cached shaders
// of the back end until the last one is gone (each bound shader is one of its
// dependants), once dead it unregisters the loaders, and when killed it takes
// the driver out of the front end's table and deletes it.
#pragma once

#include <span>

#include "render/render_device.h"
#include "system/process.h"

namespace zarel {

class extension_loader_t;
struct unit_descriptor_t;

class back_end_driver_t : public r_device_t {
public:
    using r_device_t::r_device_t;
    // A context still held goes with the record.
    ~back_end_driver_t() override;
    void init() override;
    void shutdown() override;

protected:
    virtual r_context_t* make_context() = 0;
    virtual bool probe(r_context_t& made) = 0;
};

class back_end_guard_t : public dl_guard_t {
public:
    ~back_end_guard_t() override;
    void system() override;

    r_device_t* driver() const { return driver_; }

protected:
    // Takes the driver record; the spans must outlive the guard. The running
    // guard is recorded in *running while it lives.
    back_end_guard_t(std::span<extension_loader_t> loaders, std::span<const unit_descriptor_t* const> flushed,
                     r_device_t* driver, back_end_guard_t** running);

private:
    void unregister_loaders();

    std::span<extension_loader_t> loaders_;
    std::span<const unit_descriptor_t* const> flushed_;
    r_device_t* driver_;
    back_end_guard_t** running_;
};

}  // namespace zarel
