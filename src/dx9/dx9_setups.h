// The Direct3D 9 back end's render item record and the setups of its vertex
// streams: the vertex declaration setup, shared through the context's cache
// by every item with the same element list, and the stream setup of one item,
// which maps the item's vertex buffers to device streams.
#pragma once

#include <cstdint>
#include <vector>

#include "dx9/dx9_context.h"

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

}  // namespace zarel::dx9
