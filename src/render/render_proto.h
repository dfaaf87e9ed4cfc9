// Render prototypes, buffers and framebuffers: the records drawing clients
// keep across a change of device or mode. Their device objects are released
// and made again around every change while the records stay.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zlcore/units/token.h"

namespace zarel {

class c_item_t;
class effect_u;
class parameter_packet_u;
template <typename T>
class array_t;
template <typename T>
class link_ptr_t;
struct pipeline_setup_t;
struct r_buffer_t;
struct buffer_ref_t;

// Attribute codes are kind * 256 + byte offset: the format word has the byte
// offset in bits 0-7, the component count in bits 8-10, the component type in
// bits 11-13 (0 byte, 1 unsigned byte, 2 short, 3 unsigned short, 4 int,
// 5 unsigned int, 6 float) and flags in bits 14-15 (bit 14: normalized).
enum vertex_attribute_kind_t : uint32_t {
    vertex_float2 = 0x32,
    vertex_float3 = 0x33,
    vertex_float4 = 0x34,
    vertex_color = 0x4C,
    vertex_index16 = 0x19,
    vertex_index32 = 0x29,
};

// Component type codes of the format word; an index format's code says
// how wide its indices are.
enum vertex_component_type_t : uint32_t {
    vertex_type_byte = 0,
    vertex_type_unsigned_byte = 1,
    vertex_type_short = 2,
    vertex_type_unsigned_short = 3,
    vertex_type_int = 4,
    vertex_type_unsigned_int = 5,
    vertex_type_float = 6,
};

constexpr uint32_t vertex_format_offset(uint32_t code) { return code & 0xFF; }
constexpr uint32_t vertex_format_count(uint32_t code) { return code >> 8 & 7; }
constexpr uint32_t vertex_format_type(uint32_t code) { return code >> 11 & 7; }
constexpr uint32_t vertex_format_flags(uint32_t code) { return code >> 14 & 3; }
constexpr uint32_t vertex_format_normalized = 1;

struct vertex_attribute_t {
    uint32_t code;
    const char* semantic;
};

struct vertex_layout_t {
    uint32_t stride;
    uint32_t attribute_count;
    const vertex_attribute_t* attributes;
};

// Where a reference's elements start and how many there are. The first byte
// is a memory address for a reference on the null buffer, whose data lies in
// memory anyway; for a buffer with storage of its own (system memory or the
// device's) it is the byte offset into that storage, null meaning its start.
struct buffer_range_t {
    const void* data = nullptr;
    uint32_t count = 0;
};

// A stream kind: the layout of its elements and the range of one reference.
// A model's per-piece arrays register stream kinds too: those say which
// array of the piece they read and whether skinning rewrites it.
struct stream_descriptor_t {
    const vertex_layout_t* layout;
    buffer_range_t (*range)(const buffer_ref_t& reference);
    uint32_t piece_array = 0;
    bool rewritten_by_skinning = false;
};

extern const vertex_layout_t p2ct_vertex_layout;     // 2D vertex, stride 20
extern const vertex_layout_t line_vertex_layout;     // debug line vertex, stride 16
extern const vertex_layout_t sysmem_vertex_layout;   // system-memory mesh vertex, stride 24
extern const vertex_layout_t pnct_vertex_layout;     // light sprite vertex, stride 36
extern const vertex_layout_t index16_layout;
extern const vertex_layout_t index32_layout;

enum r_buffer_flag_t : uint32_t {
    r_buffer_dynamic = 0x1,
    r_buffer_sysmem = 0x2,  // never a device buffer
    r_buffer_vertex = 0x4,
    r_buffer_index = 0x8,   // with 0x4: the permanent null buffer
    // The next lock may throw the old contents away.
    r_buffer_discard = 0x10,
    // Set by a fill callback that wants another call: the back end clears it
    // before it fills and when a mapping lost its contents, and calls the
    // callback again while it is set, three calls at most.
    r_buffer_fill_again = 0x40,
};
constexpr uint32_t r_buffer_kind_mask = r_buffer_vertex | r_buffer_index;

// Writes the buffer's bytes when the device needs them: after its device
// buffer was made, after a mode change, after lost contents.
using r_buffer_fill_t = void (*)(r_buffer_t* buffer);

// The device buffer a back end attaches to a render buffer; its operations
// are the only way to its storage.
class r_hw_buffer_t {
public:
    virtual ~r_hw_buffer_t() = default;
    // A writable pointer to the whole buffer, or null.
    virtual void* open() = 0;
    virtual void close() = 0;
    // The buffer's size in bytes from the data.
    virtual void fill(const void* data) = 0;
    // Runs the render buffer's fill callback.
    virtual void refill() = 0;
};

struct r_buffer_t {
    r_buffer_t* prev = nullptr;
    r_buffer_t* next = nullptr;
    // The system-memory block, or the back end's r_hw_buffer_t.
    void* data = nullptr;
    r_buffer_fill_t fill = nullptr;
    uint32_t size = 0;
    uint32_t used = 0;
    uint32_t flags = 0;
    uint32_t ref_count = 0;
    void* owner = nullptr;

    bool permanent() const { return (flags & r_buffer_kind_mask) == r_buffer_kind_mask; }
    // The device buffer, null for a system-memory buffer or before one is made.
    r_hw_buffer_t* hw() const { return flags & r_buffer_sysmem ? nullptr : static_cast<r_hw_buffer_t*>(data); }
};

// Made by render_init, dropped by render_shutdown.
r_buffer_t* r_null_buffer();
void render_buffers_create();
void render_buffers_destroy();
// Reference count 0; flag 0x2 gives a zero-filled block, otherwise the
// current context makes the device buffer.
r_buffer_t* r_buffer_create(uint32_t size, uint32_t flags);
void r_buffer_destroy(r_buffer_t* buffer);
// Copies the buffer's whole size from `bytes` into its storage.
void r_buffer_fill(r_buffer_t* buffer, const void* bytes);
// Calls of the fill callback in one refill at most.
constexpr uint32_t r_buffer_refill_max_calls = 3;
// What a back end's refill does: clears r_buffer_fill_again, then calls the
// fill callback (when there is one) while the callback sets it again.
void r_buffer_refill(r_buffer_t* buffer);
void r_buffer_add_reference(r_buffer_t* buffer);
// The last reference destroys the buffer unless it is permanent.
void r_buffer_release_reference(r_buffer_t* buffer);
uint32_t r_buffer_count();  // every listed buffer, the null buffer included
// Device buffers of every buffer without flag 0x2, on the current context.
void create_device_buffers();
void free_device_buffers();

// One stream of a prototype. Copies count on the buffer.
struct buffer_ref_t {
    buffer_ref_t();
    buffer_ref_t(const stream_descriptor_t* stream, r_buffer_t* buffer, void* owner, void* detail, int32_t count);
    buffer_ref_t(const buffer_ref_t& other);
    buffer_ref_t& operator=(const buffer_ref_t& other);
    ~buffer_ref_t();

    // The stream's range function's answer; the buffer's whole size in
    // elements without one.
    buffer_range_t range() const;

    const stream_descriptor_t* stream = nullptr;
    r_buffer_t* buffer = nullptr;
    uint32_t reserved = 0;
    void* owner = nullptr;
    void* detail = nullptr;
    int32_t count = -1;
};

void buffer_refs_set_owner(std::vector<buffer_ref_t>& references, void* owner);

enum r_primitive_t : uint32_t {
    r_triangle_list = 0,
    r_triangle_strip = 1,
    r_triangle_fan = 2,
    r_line_list = 3,
    r_line_strip = 4,
    r_line_loop = 5,
};

constexpr uint32_t r_proto_bind_failed = 0x2000;

// A cached pipeline setup of the prototype: pass token, effect (counted),
// setup.
struct rice_t {
    uint32_t token_low = 0;
    uint32_t token_high = 0;
    effect_u* effect = nullptr;
    pipeline_setup_t* setup = nullptr;

    token_t token() const { return token_t{uint64_t(token_high) << 32 | token_low}; }
};

struct r_proto_t {
    r_proto_t* next = nullptr;
    r_proto_t* prev = nullptr;
    uint32_t ref_count = 1;
    std::vector<buffer_ref_t> vertex_refs;
    std::vector<buffer_ref_t> index_refs;  // indexed when not empty
    c_item_t* material = nullptr;          // counted
    // The caller's packet array, not owned; its slots have fixed meanings
    // for the uniform providers.
    const array_t<link_ptr_t<parameter_packet_u>>* packets = nullptr;
    std::vector<rice_t> setups;
    uint32_t flags = 0;
    uint32_t pipeline_count = 0;
    uint32_t primitive_type = r_triangle_list;
    int32_t element_count_override = -1;
    uint32_t first_element = 0;

    bool indexed() const { return !index_refs.empty(); }
    uint32_t element_count() const;
    // Takes a reference on the new material, drops the old one.
    void set_material(c_item_t* item);
};

// Fatal when the pool cannot grow.
r_proto_t* proto_alloc();
void proto_free(r_proto_t* proto);
void proto_add_reference(r_proto_t* proto);
void proto_release_reference(r_proto_t* proto);
// Gives every cached setup's items and the setup back to the current context.
void proto_release_setups(r_proto_t* proto);
void proto_add_setup(r_proto_t* proto, token_t pass, effect_u* effect, pipeline_setup_t* setup);
pipeline_setup_t* proto_find_setup(const r_proto_t* proto, const effect_u* effect, token_t pass);
// Every live prototype's device set-ups, before a device goes.
void proto_release_all_setups();
uint32_t proto_live_count();
// The pool exists between these two.
void proto_pool_create();
void proto_pool_destroy();

class smart_proto_t {
public:
    smart_proto_t() = default;
    // Takes a reference of its own.
    explicit smart_proto_t(r_proto_t* proto) : proto_(proto) { if (proto_) proto_add_reference(proto_); }
    smart_proto_t(const smart_proto_t& other) : smart_proto_t(other.proto_) {}
    smart_proto_t(smart_proto_t&& other) noexcept : proto_(other.proto_) { other.proto_ = nullptr; }
    smart_proto_t& operator=(smart_proto_t other) noexcept
    {
        std::swap(proto_, other.proto_);
        return *this;
    }
    ~smart_proto_t() { reset(); }

    // Adopts the reference proto_alloc gave.
    static smart_proto_t adopt(r_proto_t* proto)
    {
        smart_proto_t held;
        held.proto_ = proto;
        return held;
    }
    void reset()
    {
        if (proto_)
            proto_release_reference(proto_);
        proto_ = nullptr;
    }
    r_proto_t* get() const { return proto_; }
    r_proto_t* operator->() const { return proto_; }

private:
    r_proto_t* proto_ = nullptr;
};

// A mesh in system memory whose prototype always draws the arrays' current
// contents.
struct sysmem_vertex_t {
    float position[3];
    uint32_t color;
    float tex_coord[2];
};
static_assert(sizeof(sysmem_vertex_t) == 24 && offsetof(sysmem_vertex_t, color) == 12);

struct sysmem_mesh_t {
    sysmem_mesh_t();
    ~sysmem_mesh_t();
    sysmem_mesh_t(const sysmem_mesh_t&) = delete;
    sysmem_mesh_t& operator=(const sysmem_mesh_t&) = delete;

    std::vector<sysmem_vertex_t> vertices;
    std::vector<uint16_t> indices;
    smart_proto_t proto;
};

// Projected decals are baked into such meshes: 24-byte vertices with the
// colour at byte 12.
using decal_vertex_t = sysmem_vertex_t;
using decal_mesh_t = sysmem_mesh_t;
// Every vertex of the mesh gets the colour, four bytes red first.
void packet_list_set_value(decal_mesh_t& mesh, const uint8_t colour[4]);

enum r_target_kind_t : uint32_t {
    r_target_2d = 1,
    r_target_rectangle = 2,
    r_target_cube_first = 3,  // +x, -x, +y, -y, +z, -z
};

class r_framebuffer_t {
public:
    static constexpr uint32_t flag_hw = 0x1;
    static constexpr uint32_t flag_validated = 0x2;

    struct binding_t {
        c_item_t* texture = nullptr;  // counted
        uint32_t kind = 0;
    };

    virtual ~r_framebuffer_t();

    r_framebuffer_t* prev = nullptr;
    r_framebuffer_t* next = nullptr;
    std::array<binding_t, 8> bindings;
    binding_t depth;
    binding_t second;
    uint32_t flags = 0;
    uintptr_t handle = 0;

    // Marks the texture as a render target, counts it, drops the old one and
    // asks for revalidation.
    void set(binding_t& slot, c_item_t* texture, uint32_t kind);
};

r_framebuffer_t* r_framebuffer_create();
void r_framebuffer_destroy(r_framebuffer_t* framebuffer);
r_framebuffer_t* r_framebuffer_first();
void create_hw_framebuffers();
// Then frees the hardware data of every loaded item, render targets too.
void free_hw_framebuffers();

}  // namespace zarel
