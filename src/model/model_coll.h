// The model collision description: per look a row of physics materials, per
// variant a stream of collision items (box, sphere, capsule, plane, triangle
// mesh) ended by kind 6, and the meshes the mesh items name. Loaded only by
// its full file name. build_shapes hands each item of a stream to a shape
// builder, which the physics layer implements.
#pragma once

#include <cstdint>

#include "model/model_file_layout.h"
#include "render/resource_unit.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/token.h"

namespace zarel {

// One operation per item kind; vectors, quaternions and the plane point
// into the item's bytes, the material is the look's physics material. The
// tag is the address of the item's bytes at offset 16. Each answers whether
// it made its shape.
class collision_shape_builder_t {
public:
    virtual ~collision_shape_builder_t() = default;
    virtual bool box(const void* tag, uint32_t material, float value, const vec3_t& position,
                     const quat_t& orientation, const vec3_t& size) = 0;
    virtual bool capsule(const void* tag, uint32_t material, float value, const vec3_t& position,
                         const quat_t& orientation, float first, float second) = 0;
    virtual bool sphere(const void* tag, uint32_t material, float value, const vec3_t& centre, float radius) = 0;
    virtual bool plane(const void* tag, uint32_t material, float value, const float* plane) = 0;
    virtual bool triangle_mesh(uint32_t material, float value, uint32_t vertex_count, uint32_t index_count,
                               const float* vertices, const uint16_t* indices) = 0;
};

class model_coll_u : public resource_unit_u {
    ZL_UNIT_CLASS(model_coll_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override;

    // Index, or -1 with the unknown-name message.
    int32_t find_look(token_t name);
    int32_t find_variant(token_t name);
    uint32_t get_look_count();
    uint32_t get_variant_count();
    uint32_t get_material_count();
    uint32_t get_material(uint32_t look, uint32_t material);
    // The start of the variant's item stream.
    const zmc_item_t* get_variant_items(uint32_t variant);
    // The AND of the builder's answers; true for an empty stream. A look or
    // variant the file does not have answers false with a message.
    bool build_shapes(collision_shape_builder_t& builder, int32_t look, int32_t variant);

    static unit_base_t* obtain_resource(const char* name);

private:
    int32_t find_name(token_t name, bool look);
};

model_coll_u* load_model_coll(const char* name);

}  // namespace zarel
