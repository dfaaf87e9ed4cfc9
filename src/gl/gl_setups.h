// The OpenGL back end's render item record and the five setups of a render
// item's pipeline: shader, uniform and state setups depend on the effect pass
// alone and are shared by every item of the pass; stream and sampler setups
// depend on the item's buffers and material and belong to the item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gl/gl_context.h"
#include "render/render_context.h"
#include "render/shader_object_file.h"
#include "render/shader_object_unit.h"
#include "render/uniform_registry.h"
#include "system/resource_item.h"

namespace zarel::gl {

struct item_record_t : render_item_t {
    shader_setup_t* shader = nullptr;
    uniform_setup_t* uniform = nullptr;
    stream_setup_t* stream = nullptr;
    sampler_setup_t* sampler = nullptr;
    state_setup_t* state = nullptr;
};

class shader_setup_t : public setup_t {
public:
    bool init(context_t& context, item_record_t& item) override;
    bool bind(context_t& context, item_record_t& item) override;

    program_u* vertex = nullptr;
    program_u* fragment = nullptr;
};

struct uniform_entry_t {
    uint32_t register_index = 0;
    uint8_t type = 0;
    // Of the type; 0 for a type no back end knows.
    uint32_t registers = 0;
    uniform_provider_t provider = nullptr;
    // The symbol's name, for the message of a provider that gives fewer
    // values than the type's registers, which is logged once.
    std::string name;
    bool short_value_logged = false;
};

class uniform_setup_t : public setup_t {
public:
    bool init(context_t& context, item_record_t& item) override;
    bool bind(context_t& context, item_record_t& item) override;

    std::vector<uniform_entry_t> vertex;
    std::vector<uniform_entry_t> fragment;
};

struct sampler_entry_t {
    c_item_ptr_t texture;
    uint32_t unit = 0;
    // The texture's target kind in the binding cache; texture_target_kinds
    // when it could not be told.
    uint32_t kind = texture_target_kinds;
};

// The entries of the common programs (one or two samplers) live in the setup
// itself: a frame reads them for every item.
class sampler_setup_t : public setup_t {
public:
    bool init(context_t& context, item_record_t& item) override;
    bool bind(context_t& context, item_record_t& item) override;
    bool same_as_bound(const context_t& context) const;

    uint32_t entry_count() const { return count_; }
    const sampler_entry_t& entry(uint32_t index) const
    {
        return index < inline_capacity ? inline_[index] : more_[index - inline_capacity];
    }
    sampler_entry_t& add_entry();

private:
    static constexpr uint32_t inline_capacity = 2;
    uint32_t count_ = 0;
    sampler_entry_t inline_[inline_capacity];
    std::vector<sampler_entry_t> more_;
};

// The pass's render state, replayed from one display list.
class state_setup_t : public setup_t {
public:
    ~state_setup_t() override;
    bool init(context_t& context, item_record_t& item) override;
    bool bind(context_t& context, item_record_t& item) override;

    GLuint list = 0;

private:
    context_t* context_ = nullptr;
};

// One word per attribute slot, 0 for none. From the least significant bit:
// buffer index in the prototype's vertex buffers (4 bits), byte offset of the
// element (8), stride (8), component type t sent as 0x1400 + t (3), component
// count (3), normalized (1), the element format's other flag (1).
using buffer_binding_t = uint32_t;
constexpr uint32_t stream_slot_count = 31;
constexpr uint32_t stream_max_buffers = 16;

buffer_binding_t make_buffer_binding(uint32_t buffer_index, uint32_t stride, uint32_t element_code);
constexpr uint32_t binding_buffer(buffer_binding_t w) { return w & 0xF; }
constexpr uint32_t binding_offset(buffer_binding_t w) { return w >> 4 & 0xFF; }
constexpr uint32_t binding_stride(buffer_binding_t w) { return w >> 12 & 0xFF; }
constexpr uint32_t binding_type(buffer_binding_t w) { return w >> 20 & 7; }
constexpr uint32_t binding_count(buffer_binding_t w) { return w >> 23 & 7; }
constexpr bool binding_normalized(buffer_binding_t w) { return (w >> 26 & 1) != 0; }

class stream_setup_t : public setup_t {
public:
    bool init(context_t& context, item_record_t& item) override;
    bool bind(context_t& context, item_record_t& item) override;

    // The slots with a word, one bit each; first, so that it shares a cache
    // line with the words of the usual slots.
    uint32_t active = 0;
    buffer_binding_t words[stream_slot_count] = {};
};

// Blocks of render item records allocated so far in the process.
uint32_t render_record_blocks();

}  // namespace zarel::gl
