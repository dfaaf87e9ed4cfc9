// The OpenGL back end's file-backed resources: ARB vertex and fragment
// programs (shader object files) and the GLSL classes, which read their files
// but are never loaded to the hardware. Every bound unit counts as a
// dependant of the OpenGL guard process.
#pragma once

#include <vector>

#include "render/resource_unit.h"
#include "render/shader_object_unit.h"
#include "zlcore/math/vec.h"

namespace zarel::gl {

// Its load step always fails: only the classes below know a file format.
// Attaching gives the item the class's hardware kind and the handle -1.
class resource_u : public resource_unit_u {
    ZL_UNIT_CLASS(resource_u, resource_unit_u)

    virtual int32_t hardware_kind() const { return 0; }
    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override { return false; }
    void hw_load() override { context_hw_load(); }
    void hw_free() override { context_hw_free(); }

private:
    guard_dependant_t guard_;
};

// A shader object file, its signature and bounds checked at load.
class program_u : public resource_u {
    ZL_UNIT_CLASS(program_u, resource_u)

    bool load() override;
    // A program object on the hardware holds a dependant of the guard of its
    // own, from its load to its free.
    void hold_guard();
    void release_guard();

    // The local parameters last written to the program object, by register,
    // so that a value it already holds is not sent again; forgotten with the
    // object.
    struct local_parameter_t {
        vec4_t value{0.0f, 0.0f, 0.0f, 0.0f};
        bool known = false;
    };
    std::vector<local_parameter_t> local_parameters;

private:
    guard_dependant_t hw_guard_;
};

class vp_u : public program_u {
    ZL_UNIT_CLASS(vp_u, program_u)

    int32_t hardware_kind() const override;
};

class fp_u : public program_u {
    ZL_UNIT_CLASS(fp_u, program_u)

    int32_t hardware_kind() const override;
};

// GLSL source, read as it is; never loaded to the hardware (the GLSL path is
// refused).
class glsl_u : public resource_u {
    ZL_UNIT_CLASS(glsl_u, resource_u)

    int32_t hardware_kind() const override;
    bool load() override;
};

class glsl_program_u : public resource_u {
    ZL_UNIT_CLASS(glsl_program_u, resource_u)

    int32_t hardware_kind() const override;
    bool load() override;
};

// The handle an attached item holds until it has a hardware object.
inline void* no_hw_handle() { return reinterpret_cast<void*>(~uintptr_t(0)); }

}  // namespace zarel::gl
