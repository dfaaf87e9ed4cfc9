// The Direct3D 9 back end as a library: its module (which warns at start-up
// when the runtime is missing), the guard process that lives as long as the
// back end's shaders, the driver record "dx9" and the loaders of its shader
// files.
#pragma once

#include "render/back_end_library.h"
#include "system/library_module.h"

namespace zarel::dx9 {

// Registers the loaders of ".sm20", ".sm2x" and ".sm3x" vertex and pixel
// shaders and the driver record "dx9".
class dx9_library_guard_t : public back_end_guard_t {
public:
    dx9_library_guard_t();
};

// Short name and display name "dx9".
class driver_t : public back_end_driver_t {
public:
    driver_t() : back_end_driver_t("dx9") {}
    const char* display_name() const override { return "dx9"; }

protected:
    r_context_t* make_context() override;
    bool probe(r_context_t& made) override;
};

zarel::library_module_t& get_dx9_library();
// The running guard and its driver record, null when there are none.
dx9_library_guard_t* dx9_library_guard();
driver_t* dx9_driver();

}  // namespace zarel::dx9

namespace zarel {
using dx9::get_dx9_library;
}  // namespace zarel
