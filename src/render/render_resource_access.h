// What the pipelines and framebuffers ask of effects, materials and texture
// objects. Those resources install one object answering these questions;
// until they do, no prototype has an effect and nothing is drawn.
#pragma once

#include <cstdint>
#include <memory>

#include "zlcore/units/token.h"

namespace zarel {

class c_item_t;
class effect_u;
class effect_pass_u;

class render_resource_access_t {
public:
    virtual ~render_resource_access_t() = default;

    // The effect of a material item, not counted; null when it has none.
    virtual effect_u* material_effect(c_item_t* material) = 0;
    virtual uint32_t pass_count(const effect_u* effect) = 0;
    virtual effect_pass_u* pass(const effect_u* effect, uint32_t index) = 0;
    // The pipeline pass the effect pass belongs to.
    virtual token_t pass_semantics(const effect_pass_u* pass) = 0;
    virtual void add_effect_reference(effect_u* effect) = 0;
    // A unit whose count reaches 0 goes to the deferred destruction queue.
    virtual void release_effect_reference(effect_u* effect) = 0;
    virtual void add_pass_reference(effect_pass_u* pass) = 0;
    virtual void release_pass_reference(effect_pass_u* pass) = 0;

    // The texture of the material's slot of that name, counted, or null.
    virtual c_item_t* material_texture(c_item_t* material, const char* sampler) = 0;
    // The texture object of a path, counted and loaded on demand, or null.
    virtual c_item_t* load_texture(const char* path) = 0;
    virtual bool texture_size(const c_item_t* texture, uint32_t& width, uint32_t& height) = 0;
    // A counted depth texture of that size, or null.
    virtual c_item_t* create_depth_texture(uint32_t width, uint32_t height) = 0;
};

render_resource_access_t* render_resource_access();
void set_render_resource_access(render_resource_access_t* access);

// The answers of the effects, materials and texture objects; the render
// library guard installs one while it lives.
std::unique_ptr<render_resource_access_t> make_render_resource_access();

// Texture objects answer these for the access above.
c_item_t* texture_access_load(const char* path);
bool texture_access_size(const c_item_t* texture, uint32_t& width, uint32_t& height);
c_item_t* texture_access_create_depth(uint32_t width, uint32_t height);

}  // namespace zarel
