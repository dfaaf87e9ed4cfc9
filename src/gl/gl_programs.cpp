// ARB vertex and fragment programs: made from the program text of their
// shader object files, freed with their items, and bound through the
// context's record of the programs bound now. Items reach here by their
// hardware kind; textures are the business of gl_textures.cpp.
#include "gl/arb_program_padding.h"
#include "gl/gl_context.h"
#include "render/shader_object_file.h"
#include "system/log.h"
#include "system/resource_item.h"

namespace zarel::gl {

namespace {

constexpr GLenum program_targets[2] = {GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB};

GLuint handle_name(const c_item_t* item) { return GLuint(reinterpret_cast<uintptr_t>(item->hw_handle)); }

program_u* program_of(c_item_t* item)
{
    resource_unit_u* unit = item ? item->get_unit() : nullptr;
    return unit && descriptor_is_kind_of(unit->get_descriptor(), &program_u::descriptor) ? static_cast<program_u*>(unit)
                                                                                         : nullptr;
}

}  // namespace

void context_t::hw_load(c_item_t* item)
{
    if (!item)
        return;
    switch (item->hw_kind) {
    case item_hw_texture_object:
        // Uploading needs the texture object to exist: an item loaded before
        // it was ever bound has none yet.
        if (!item->has_flag(item_hw_valid))
            create_texture_hw(item);
        upload_texture(item);
        break;
    case item_hw_vertex_program: load_program(item, 0); break;
    case item_hw_fragment_program: load_program(item, 1); break;
    default: break;
    }
}

void context_t::hw_free(c_item_t* item)
{
    if (!item)
        return;
    switch (item->hw_kind) {
    case item_hw_texture_object: free_texture_hw(item); break;
    case item_hw_vertex_program: free_program(item, 0); break;
    case item_hw_fragment_program: free_program(item, 1); break;
    case item_hw_glsl_shader:
    case item_hw_glsl_program: {
        const GLuint name = handle_name(item);
        if (item->hw_kind == item_hw_glsl_shader && gl.glDeleteObject)
            gl.glDeleteObject(name);
        if (item->hw_kind == item_hw_glsl_program && gl.glDeletePrograms)
            gl.glDeletePrograms(1, &name);
        item->hw_handle = nullptr;
        item->flags &= ~uint32_t(item_hw_valid);
        break;
    }
    default:
        item->flags &= ~uint32_t(item_hw_valid);
        item->hw_handle = nullptr;
        break;
    }
}

// The program text goes to the driver as it is (short fragment programs
// lengthened, see arb_program_padding.h); a rejected program leaves
// no program object behind and its item without hardware.
void context_t::load_program(c_item_t* item, uint32_t index)
{
    const auto* data = static_cast<const uint8_t*>(item->lock_data());
    if (!data) {
        if (index == 0)
            log_error("[gl] unable to hw_load (%s), NULL shader data", item->name().c_str());
        else
            log_error("[gl] .fpo - unable to hw_load (%s), NULL shader data", item->name().c_str());
        return;
    }
    shader_object_view_t view;
    if (!shader_object_parse(data, item->data_size, view) || !gl.glGenPrograms || !gl.glBindProgram ||
        !gl.glProgramString) {
        item->unlock_data();
        return;
    }
    const GLenum target = program_targets[index];
    GLuint name = 0;
    gl.glGenPrograms(1, &name);
    gl.glBindProgram(target, name);
    const std::string_view code(reinterpret_cast<const char*>(view.code()), view.code_size());
    const std::string padded = index == 1 ? pad_arb_fragment_program(code) : std::string(code);
    gl.glProgramString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(padded.size()), padded.data());
    GLint position = -1;
    gl.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    const GLubyte* reason = gl.glGetString(GL_PROGRAM_ERROR_STRING_ARB);
    if (position < 0) {
        // Warnings come in the error string too; they are not reported.
        item->flags |= item_hw_valid;
        item->hw_handle = reinterpret_cast<void*>(uintptr_t(name));
        bound_programs_[index].assign(program_of(item));
        if (program_u* unit = program_of(item)) {
            unit->hold_guard();
            unit->local_parameters.clear();
        }
    } else {
        const std::string unit_name = item->name().c_str();
        log_error("[gl] failed to hwload %s, failed at offset %d (%#x)", unit_name.c_str(), int(position),
                  unsigned(position));
        log_error("[gl] - reason : %s", reason ? reinterpret_cast<const char*>(reason) : "");
        gl.glBindProgram(target, 0);
        if (gl.glDeletePrograms)
            gl.glDeletePrograms(1, &name);
    }
    item->unlock_data();
}

void context_t::free_program(c_item_t* item, uint32_t index)
{
    program_u* unit = program_of(item);
    if (unit && bound_programs_[index].get() == unit) {
        if (gl.glBindProgram)
            gl.glBindProgram(program_targets[index], 0);
        bound_programs_[index].reset();
        bound_shader = nullptr;
    }
    if (item->has_flag(item_hw_valid)) {
        const GLuint name = handle_name(item);
        if (gl.glDeletePrograms)
            gl.glDeletePrograms(1, &name);
        if (unit) {
            unit->release_guard();
            unit->local_parameters.clear();
        }
    }
    item->flags &= ~uint32_t(item_hw_valid);
    item->hw_handle = nullptr;
}

void context_t::bind_vertex_program(program_u* unit) { bind_program(0, unit); }
void context_t::bind_fragment_program(program_u* unit) { bind_program(1, unit); }

void context_t::bind_program(uint32_t index, program_u* unit)
{
    c_item_t* item = unit ? unit->get_item() : nullptr;
    if (!item) {
        if (gl.glBindProgram)
            gl.glBindProgram(program_targets[index], 0);
    } else if (item->has_flag(item_hw_valid)) {
        gl.glBindProgram(program_targets[index], handle_name(item));
    } else if (item->ensure_resident()) {
        // Loading binds the new program as its side effect.
        hw_load(item);
    }
    bound_programs_[index].assign(unit);
}

}  // namespace zarel::gl
