/*
 * Counts a unit with the OpenGL guard while an item is bound to it, and reads its file: programs
 * through load_shader_object, the GLSL classes through load_file_to_memory.
 */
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
    guard_.take(gl_library_guard());
}

void resource_u::unbind_item(c_item_t* bound)
{
    // Reverses bind_item: the guard goes back before the base class lets the item go.
    guard_.give_back();
    resource_unit_u::unbind_item(bound);
}

bool program_u::load() { return load_shader_object(*this, "gl"); }

bool glsl_u::load() { return load_file_to_memory(item) != nullptr; }

bool glsl_program_u::load() { return load_file_to_memory(item) != nullptr; }

}  // namespace zarel::gl
