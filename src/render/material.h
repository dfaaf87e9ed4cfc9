// The data block of a material item: how a surface is drawn. Effects,
// packets and back ends read it; the material loader fills it from `.mat`
// text and create_material makes one in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/resource_unit.h"
#include "system/resource_item.h"
#include "zlcore/math/vec.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/resource_tie.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class effect_u;

constexpr uint32_t material_texture_count = 8;
constexpr uint32_t material_normal_map_count = 3;
constexpr uint32_t material_colour_count = 12;

// Meanings of the colour vectors.
constexpr uint32_t material_colour_tint = 0;
constexpr uint32_t material_colour_tint_opacity = 1;  // first component
constexpr uint32_t material_colour_env_factor = 2;
constexpr uint32_t material_colour_aux0 = 3;  // aux 0 to aux 8 follow
constexpr uint32_t material_aux_count = 9;

struct material_t {
    uint32_t reserved[2] = {0, 0};
    link_ptr_t<effect_u> effect;
    c_item_ptr_t textures[material_texture_count];
    c_item_ptr_t normal_maps[material_normal_map_count];
    c_item_ptr_t specular_map;
    string_local_t<32> texture_names[material_texture_count];
    vec4_t ambient{1.0f, 1.0f, 1.0f, 1.0f};
    vec4_t diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    vec4_t specular{0.0f, 0.0f, 0.0f, 1.0f};
    vec4_t emission{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 100.0f;
    vec4_t colours[material_colour_count] = {};
    int32_t queue_bias = 0;
    uint8_t not_found = 0;
    uint32_t substance = 0;

    const vec4_t& aux(uint32_t index) const { return colours[material_colour_aux0 + index]; }
    // The size of texture 0; false (logged) when it is not set or its size
    // cannot be had.
    bool get_size(uint32_t& width, uint32_t& height) const;
};

class vprocess;

// The resource unit of `.mat` files; its item's data is a material_t.
class material_u : public resource_unit_u {
    ZL_UNIT_CLASS(material_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override;
    // Drops the textures and the effect link with the block.
    void unload() override;
    void before_move(void* old_address, void* new_address) override;
    void after_move(void* old_address, void* new_address) override;

    // The record of the item, null while it is not resident.
    material_t* material() const;
    // The record, read in first when the pool does not hold it (a material
    // named by a list is not loaded until something asks, and an unused one
    // may be let go); null when it cannot be had. Main thread only: it may
    // load the file.
    material_t* resident_material() const;

private:
    vprocess* owner_ = nullptr;
    std::string moved_names_[material_texture_count];
};

// Content class of material items.
constexpr int32_t material_content_class = 6;

// An anonymous, pinned material with the defaults; empty on failure.
resource_tie_t<material_u> create_material();
// The material of that name, loaded now; empty when it cannot be had.
resource_tie_t<material_u> load_material(const char* name);
// The texture bound under the sampler name, counted, or null.
c_item_t* material_find_texture(const char* sampler, const material_t* material);
// Parses `.mat` text into a record already holding the defaults; `name` is
// the material's name, for relative texture names and the messages.
bool material_parse_text(material_t& material, const char* text, size_t length, const char* name);

}  // namespace zarel
