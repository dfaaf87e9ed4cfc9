/*
 * Describes the Direct3D 9 back end to the library system. The module tests for Direct3DCreate9
 * and holds make_guard, which creates the guard process. The guard's constructor passes its base
 * the shader loaders, the unit classes, a new driver record and the address of running_guard, the
 * pointer both accessors at the end read.
 */
#include "dx9/dx9_library.h"

#include "dx9/dx9_context.h"
#include "dx9/dx9_resources.h"
#include "system/dl_library.h"
#include "system/resource_loader.h"

namespace zarel::dx9 {

namespace {

// While this is null, both accessors answer null.
back_end_guard_t* running_guard = nullptr;

extension_loader_t loaders[] = {
    {".sm20.vso", &dx9_vertex_shader_u::descriptor}, {".sm20.fso", &dx9_pixel_shader_u::descriptor},
    {".sm2x.vso", &dx9_vertex_shader_u::descriptor}, {".sm2x.fso", &dx9_pixel_shader_u::descriptor},
    {".sm3x.vso", &dx9_vertex_shader_u::descriptor}, {".sm3x.fso", &dx9_pixel_shader_u::descriptor},
};

const unit_descriptor_t* const flushed_classes[] = {&dx9_vertex_shader_u::descriptor,
                                                    &dx9_pixel_shader_u::descriptor};

vprocess* make_guard() { return new dx9_library_guard_t; }

}  // namespace

dx9_library_guard_t::dx9_library_guard_t()
    : back_end_guard_t(loaders, flushed_classes, new driver_t, &running_guard)
{
}

r_context_t* driver_t::make_context() { return new context_t; }

// The cast relies on made coming from make_context, which creates a context_t.
bool driver_t::probe(r_context_t& made) { return static_cast<context_t&>(made).probe(); }

library_module_t& get_dx9_library()
{
    // The runtime is looked up at start-up; without it this module has nothing to drive.
    static guarded_library_module_t module([] { return dl_Direct3DCreate9 != nullptr; },
                                           "[dx9] Direct3D 9 is not available: \"Direct3DCreate9\" was not found.",
                                           &make_guard);
    // The static is built on the first call, and later calls return the same module.
    return module;
}

dx9_library_guard_t* dx9_library_guard() { return static_cast<dx9_library_guard_t*>(running_guard); }

driver_t* dx9_driver() { return running_guard ? static_cast<driver_t*>(running_guard->driver()) : nullptr; }

}  // namespace zarel::dx9
