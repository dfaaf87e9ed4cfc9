// The Direct3D 9 back end's file-backed resources: the file read whole, and
// the vertex and pixel shaders of shader object files. Every bound unit counts
// as a dependant of the Direct3D 9 guard process.
#pragma once

#include "platform/d3d9.h"
#include "render/resource_unit.h"
#include "render/shader_object_unit.h"

namespace zarel::dx9 {

class dx9_resource_u : public resource_unit_u {
    ZL_UNIT_CLASS(dx9_resource_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override;
    void hw_load() override { context_hw_load(); }
    void hw_free() override { context_hw_free(); }

private:
    guard_dependant_t guard_;
};

// Adds the signature and bounds check to the load step.
class dx9_shader_u : public dx9_resource_u {
    ZL_UNIT_CLASS(dx9_shader_u, dx9_resource_u)

    bool load() override;
    // The device's shader goes with the unit, in case nobody freed it.
    ~dx9_shader_u() override;

    // The device's shader made from the file (a vertex shader of a vertex
    // shader unit, a pixel shader of a pixel shader unit), holding one
    // reference; none until the context's hw_load makes one.
    d3d9::shader_t* shader_object = nullptr;
};

class dx9_vertex_shader_u : public dx9_shader_u {
    ZL_UNIT_CLASS(dx9_vertex_shader_u, dx9_shader_u)

    void bind_item(c_item_t* bound) override;
};

class dx9_pixel_shader_u : public dx9_shader_u {
    ZL_UNIT_CLASS(dx9_pixel_shader_u, dx9_shader_u)

    void bind_item(c_item_t* bound) override;
};

}  // namespace zarel::dx9
