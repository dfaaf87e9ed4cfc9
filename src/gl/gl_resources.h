// The OpenGL back end's file-backed resources: ARB vertex and fragment
// programs (shader object files) and the GLSL classes, which read their files
// but are never loaded to the hardware. Every bound unit counts as a
// dependant of the OpenGL guard process.
#pragma once

#include "render/resource_unit.h"
#include "render/shader_object_unit.h"

namespace zarel::gl {

// Its load step always fails: only the classes below know a file format.
class resource_u : public resource_unit_u {
    ZL_UNIT_CLASS(resource_u, resource_unit_u)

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
};

class vp_u : public program_u {
    ZL_UNIT_CLASS(vp_u, program_u)
};

class fp_u : public program_u {
    ZL_UNIT_CLASS(fp_u, program_u)
};

// GLSL source, read as it is.
class glsl_u : public resource_u {
    ZL_UNIT_CLASS(glsl_u, resource_u)

    bool load() override;
};

class glsl_program_u : public resource_u {
    ZL_UNIT_CLASS(glsl_program_u, resource_u)

    bool load() override;
};

}  // namespace zarel::gl
