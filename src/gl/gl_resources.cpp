#include "gl/gl_resources.h"

#include "gl/gl_library.h"
#include "system/resource_item.h"

namespace zarel::gl {

ZL_UNIT_ATTRIBUTES(resource_u, "gl::resource")
ZL_UNIT_ATTRIBUTES(program_u, "gl::program")
ZL_UNIT_ATTRIBUTES(vp_u, "gl::vp")
ZL_UNIT_ATTRIBUTES(fp_u, "gl::fp")
ZL_UNIT_ATTRIBUTES(glsl_u, "gl::glsl")
ZL_UNIT_ATTRIBUTES(glsl_program_u, "gl::glsl_program")

void resource_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    bound->hw_kind = hardware_kind();
    bound->hw_handle = no_hw_handle();
    guard_.take(gl_library_guard());
}

void resource_u::unbind_item(c_item_t* bound)
{
    guard_.give_back();
    resource_unit_u::unbind_item(bound);
}

bool program_u::load() { return load_shader_object(*this, "gl"); }

void program_u::hold_guard() { hw_guard_.take(gl_library_guard()); }
void program_u::release_guard() { hw_guard_.give_back(); }

int32_t vp_u::hardware_kind() const { return item_hw_vertex_program; }
int32_t fp_u::hardware_kind() const { return item_hw_fragment_program; }
int32_t glsl_u::hardware_kind() const { return item_hw_glsl_shader; }
int32_t glsl_program_u::hardware_kind() const { return item_hw_glsl_program; }

bool glsl_u::load() { return load_file_to_memory(item) != nullptr; }

bool glsl_program_u::load() { return load_file_to_memory(item) != nullptr; }

}  // namespace zarel::gl
