/*
 * Keeps the Direct3D 9 guard process taken while a file resource is bound, and chooses the load
 * step: plain files go whole into memory, shaders through load_shader_object.
 */
#include "dx9/dx9_resources.h"

#include "dx9/dx9_library.h"
#include "system/resource_item.h"

namespace zarel::dx9 {

ZL_UNIT_ATTRIBUTES(dx9_resource_u, "dx9_resource")
ZL_UNIT_ATTRIBUTES(dx9_shader_u, "dx9_shader")
ZL_UNIT_ATTRIBUTES(dx9_vertex_shader_u, "dx9_vertex_shader")
ZL_UNIT_ATTRIBUTES(dx9_pixel_shader_u, "dx9_pixel_shader")

void dx9_resource_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    guard_.take(dx9_library_guard());
}

void dx9_resource_u::unbind_item(c_item_t* bound)
{
    // Undoes bind_item in reverse order, so the guard is given back while the item is still bound.
    guard_.give_back();
    resource_unit_u::unbind_item(bound);
}

bool dx9_resource_u::load() { return load_file_to_memory(item) != nullptr; }

bool dx9_shader_u::load() { return load_shader_object(*this, "dx9"); }

dx9_shader_u::~dx9_shader_u()
{
    // Drops the unit's one reference; a unit without a device shader has nothing to release.
    if (shader_object)
        shader_object->release();
}

void dx9_vertex_shader_u::bind_item(c_item_t* bound)
{
    dx9_shader_u::bind_item(bound);
    bound->hw_kind = item_hw_vertex_shader;
}

void dx9_pixel_shader_u::bind_item(c_item_t* bound)
{
    dx9_shader_u::bind_item(bound);
    bound->hw_kind = item_hw_pixel_shader;
}

}  // namespace zarel::dx9
