// The OpenGL back end as a library: its module, the guard process that lives
// as long as the back end's resources, the driver record "gl" in the render
// front end's table and the loaders of its shader files.
#pragma once

#include "render/back_end_library.h"
#include "system/library_module.h"

namespace zarel {
class wgl_system_t;
}  // namespace zarel

namespace zarel::gl {

// Registers the five vertex-program, five fragment-program and the GLSL
// loaders and the driver record "gl".
class gl_library_guard_t : public back_end_guard_t {
public:
    gl_library_guard_t();
};

// Short name "gl", display name "OpenGL". A null window system stands for
// the platform's.
class driver_t : public back_end_driver_t {
public:
    explicit driver_t(wgl_system_t* system = nullptr) : back_end_driver_t("gl"), system_(system) {}
    const char* display_name() const override { return "OpenGL"; }

protected:
    r_context_t* make_context() override;
    bool probe(r_context_t& made) override;

private:
    wgl_system_t* system_;
};

library_module_t& get_gl_library();
// The running guard and its driver record, null when there are none.
gl_library_guard_t* gl_library_guard();
driver_t* gl_driver();

}  // namespace zarel::gl

namespace zarel {
using gl::get_gl_library;
}  // namespace zarel
