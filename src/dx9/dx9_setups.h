// The Direct3D 9 back end's render item record and the six setups of its
// pipeline. Shared by every item of one effect pass (through the context's
// caches): the shader setup, the uniform setup and the render-state setup;
// shared by every item of one element list: the vertex declaration setup;
// owned by the item: the sampler setup (the textures of its material) and
// the stream setup (its vertex buffers on device streams).
#pragma once

#include <cstdint>
#include <vector>

#include "dx9/dx9_context.h"
#include "render/uniform_registry.h"
#include "system/resource_item.h"

namespace zarel::dx9 {

// The six setups follow the render core's two members; the shared ones
// (shader, declaration, uniform, render state) belong to caches, the sampler
// and stream setups to the item.
struct item_record_t : render_item_t {
    setup_t* shader = nullptr;
    vertex_declaration_setup_t* declaration = nullptr;
    setup_t* uniform = nullptr;
    setup_t* state = nullptr;
    setup_t* sampler = nullptr;
    setup_t* streams = nullptr;
};

class vertex_declaration_setup_t final : public setup_t {
public:
    // Takes the declaration's reference.
    explicit vertex_declaration_setup_t(d3d9::vertex_declaration_t* declaration) : declaration_(declaration) {}
    ~vertex_declaration_setup_t() override;
    bool init(context_t&, item_record_t&) override { return true; }
    bool bind(context_t& context, item_record_t& item) override;

    d3d9::vertex_declaration_t* declaration() const { return declaration_; }

private:
    d3d9::vertex_declaration_t* declaration_;
};

// Vertex buffer i of the prototype feeds device stream `stream`.
struct ref_map_t {
    uint32_t buffer = 0;
    uint32_t stream = 0;
};

class fibre_setup_t final : public setup_t {
public:
    // Builds the pairs and the element list, and takes the declaration setup
    // from the context's cache into the item.
    bool init(context_t& context, item_record_t& item) override;
    // Sets the streams, then the indices when the prototype has any.
    bool bind(context_t& context, item_record_t& item) override;

    std::vector<ref_map_t> pairs;
};

// The declaration type of an element format word; fatal for a type the
// device has none for.
uint8_t get_d3d_fibre_type(uint32_t code);

// The pass's vertex and pixel shader items; their device shaders are made on
// the first bind that finds them missing.
class shader_setup_t final : public setup_t {
public:
    bool init(context_t& context, item_record_t& item) override;
    bool bind(context_t& context, item_record_t& item) override;

    c_item_t* vertex = nullptr;
    c_item_t* pixel = nullptr;
};

struct uniform_entry_t {
    uint32_t register_index = 0;
    // 1 to 21; any other is fatal when a packet is built.
    uint32_t type = 0;
    uniform_provider_t provider = nullptr;
};

// Builds the packet of the entries in the store: each provider's values go to
// the registers of its entry's type. False for no entries.
bool build_uniform_packet(const std::vector<uniform_entry_t>& entries, const r_proto_t* proto,
                          uniform_store_t& store, array_dyn_t<vec4_t>& values);

// The uniform constants of both shaders, by register, with their providers.
class uniform_setup_t final : public setup_t {
public:
    bool init(context_t& context, item_record_t& item) override;
    // Submits the vertex packet, the pixel packet and, while a clip plane is
    // on, the plane in the space the corrected projection leaves.
    bool bind(context_t& context, item_record_t& item) override;

    std::vector<uniform_entry_t> vertex;
    std::vector<uniform_entry_t> pixel;
};

struct state_entry_t {
    uint32_t state = 0;
    uint32_t value = 0;
};

// The pass's render state as the device's render states, set in one go.
class state_setup_t final : public setup_t {
public:
    bool init(context_t& context, item_record_t& item) override;
    bool bind(context_t& context, item_record_t& item) override;

    std::vector<state_entry_t> entries;
};

struct texture_binding_t {
    c_item_ptr_t texture;
    uint32_t sampler = 0;
};

struct sampler_entry_t {
    uint32_t sampler = 0;
    uint32_t state = 0;
    uint32_t value = 0;
};

// The material's textures on the samplers the pixel shader declares, with
// the sampler states they ask for.
class sampler_setup_t final : public setup_t {
public:
    bool init(context_t& context, item_record_t& item) override;
    bool bind(context_t& context, item_record_t& item) override;
    // Whether a texture waits for its pixels to reach the device again: the
    // setup must then be bound even when it is the one bound last.
    bool needs_upload() const;

    std::vector<texture_binding_t> bindings;
    std::vector<sampler_entry_t> entries;
};

}  // namespace zarel::dx9
