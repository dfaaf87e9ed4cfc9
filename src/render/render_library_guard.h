// Guard process of the render core library: while it lives the memory server
// keeps running. It registers the render resource loaders and, while it
// stops, flushes the items of the render classes until none is bound.
#pragma once

#include <memory>

#include "system/process.h"

namespace zarel {

class extension_loader_t;
class image_loaders_t;
class render_resource_access_t;

class render_library_guard_t : public dl_guard_t {
public:
    render_library_guard_t();
    ~render_library_guard_t() override;

    void system() override;

private:
    void unregister_loaders();
    void stop_effects();

    vprocess* memory_server_ = nullptr;
    bool released_ = false;
    std::unique_ptr<image_loaders_t> image_loaders_;
    std::unique_ptr<extension_loader_t> def_loader_;
    std::unique_ptr<extension_loader_t> tobj_loader_;
    std::unique_ptr<extension_loader_t> rfx_loader_;
    std::unique_ptr<extension_loader_t> font_loader_;
    std::unique_ptr<extension_loader_t> mat_loader_;
    // Only while the render front end has not registered its own.
    std::unique_ptr<extension_loader_t> rs_loader_;
    std::unique_ptr<render_resource_access_t> access_;
    bool effects_up_ = false;
};

render_library_guard_t* render_library_guard();

}  // namespace zarel
