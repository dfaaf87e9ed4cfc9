/*
 * Connects the OpenGL back end to the shared library machinery: the module gets a factory for the
 * guard, whose constructor passes its base the loader table, the flushed classes and a new driver,
 * which makes and probes contexts.
 */
#include "gl/gl_library.h"

#include "gl/gl_context.h"
#include "gl/gl_resources.h"
#include "system/resource_loader.h"

namespace zarel::gl {

namespace {

back_end_guard_t* running_guard = nullptr;

// Vertex programs, fragment programs, then GLSL, in the order they register.
extension_loader_t loaders[] = {
    {".arb2.vso", &vp_u::descriptor}, {".arb3.vso", &vp_u::descriptor}, {".nv4x.vso", &vp_u::descriptor},
    {".gp4x.vso", &vp_u::descriptor}, {".gp5x.vso", &vp_u::descriptor}, {".arb2.fso", &fp_u::descriptor},
    {".arb3.fso", &fp_u::descriptor}, {".nv4x.fso", &fp_u::descriptor}, {".gp4x.fso", &fp_u::descriptor},
    {".gp5x.fso", &fp_u::descriptor}, {".glsl", &glsl_u::descriptor},
};

// glsl_program_u has no entry among the loaders, so a list derived from that table would miss it.
const unit_descriptor_t* const flushed_classes[] = {&vp_u::descriptor, &fp_u::descriptor, &glsl_u::descriptor,
                                                    &glsl_program_u::descriptor};

vprocess* make_guard() { return new gl_library_guard_t; }

}  // namespace

gl_library_guard_t::gl_library_guard_t() : back_end_guard_t(loaders, flushed_classes, new driver_t, &running_guard)
{
}

r_context_t* driver_t::make_context() { return new context_t(system_); }

// The cast is unchecked: the argument must be a context_t, as make_context returns.
bool driver_t::probe(r_context_t& made) { return static_cast<context_t&>(made).probe(); }

library_module_t& get_gl_library()
{
    // Constructed on the first call, not at program start.
    static guarded_library_module_t module(nullptr, nullptr, &make_guard);
    return module;
}

gl_library_guard_t* gl_library_guard() { return static_cast<gl_library_guard_t*>(running_guard); }

// The cast relies on the guard's constructor passing a driver_t.
driver_t* gl_driver() { return running_guard ? static_cast<driver_t*>(running_guard->driver()) : nullptr; }

}  // namespace zarel::gl
