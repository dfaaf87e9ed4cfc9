// What the packet and uniform tests share: a default unit system with the
// packet classes, a prototype with an eight-slot packet array and a material
// held in memory, a render context with distinct projections and a resource
// access that gives every material an effect whose flags the test sets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/effect.h"
#include "render/effect_manager.h"
#include "render/game_effect_packets.h"
#include "render/generic_effects.h"
#include "render/material.h"
#include "render/parameter_packet.h"
#include "render/render_proto.h"
#include "render/render_resource_access.h"
#include "render/uniform_registry.h"
#include "support/null_render_context.h"
#include "system/resource_item.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

// Element i holds first + i, so no two elements are equal and a transposed or shifted matrix shows
// in a comparison. A first of 100 gives 100 to 115.
inline mat4_t numbered_matrix(float first)
{
    mat4_t m;
    for (int i = 0; i < 16; ++i)
        m[i] = first + float(i);
    return m;
}

// Walks the directories from index 0 until the manager answers null and keeps a copy of the last
// one. With no directory at all the result is an empty string.
inline std::string last_effect_directory()
{
    std::string last;
    for (uint32_t i = 0; effect_manager_directory(i); ++i)
        last = effect_manager_directory(i);
    return last;
}

// The three ranges, 100 to 115, 200 to 215 and 300 to 315, do not overlap, so a value found in a
// uniform tells which getter it came from.
struct projection_context_t : null_render_context_t {
    mat4_t projection = numbered_matrix(100.0f);
    mat4_t corrected = numbered_matrix(200.0f);
    mat4_t correction = numbered_matrix(300.0f);
    mat4_t get_projection() override { return projection; }
    mat4_t get_corrected_projection() override { return corrected; }
    mat4_t get_correction_matrix() override { return correction; }
};

// Answers the same effect for whatever material is asked. The effect has no passes, which is why
// pass() can answer null, and the reference hooks do nothing, so the fixture has to hold the
// effect itself.
struct effect_access_t : render_resource_access_t {
    effect_u* material_effect(c_item_t*) override { return effect; }
    uint32_t pass_count(const effect_u*) override { return 0; }
    effect_pass_u* pass(const effect_u*, uint32_t) override { return nullptr; }
    token_t pass_semantics(const effect_pass_u*) override { return token_t{}; }
    void add_effect_reference(effect_u*) override {}
    void release_effect_reference(effect_u*) override {}
    void add_pass_reference(effect_pass_u*) override {}
    void release_pass_reference(effect_pass_u*) override {}
    c_item_t* material_texture(c_item_t*, const char*) override { return nullptr; }
    c_item_t* load_texture(const char*) override { return nullptr; }
    bool texture_size(const c_item_t*, uint32_t&, uint32_t&) override { return false; }
    c_item_t* create_depth_texture(uint32_t, uint32_t) override { return nullptr; }
    effect_u* effect = nullptr;
};

class packet_fixture : public ::testing::Test {
public:
    void SetUp() override
    {
        // The system is built on the bank member, so it has to be deleted while the fixture still
        // exists. TearDown does that.
        system = new unit_system_t(bank);
        set_default_unit_system(system);
        for (const unit_descriptor_t* d : base_packet_descriptors)
            register_unit_type(bank, d);
        // The item points at the fixture's own material, not at an allocation. TearDown therefore
        // clears the pointer and the flags again.
        material_item.flags = item_memory_valid | item_lru_disallowed;
        material_item.data = &material;
        material_item.data_size = sizeof(material);
        proto.material = &material_item;
        // Slots 0 to 7 exist from here on, all with empty links until put() fills them.
        slots.set_count(8);
        proto.packets = &slots;
        set_current_render_context(&context);
        set_render_resource_access(&access);
        effect_manager_init();
        access.effect = static_cast<effect_u*>(unit_system_t::create_unit(system, &effect_u::descriptor));
        // The access keeps a bare pointer, so this reference is what the fixture holds the effect
        // by. TearDown gives it back.
        access.effect->add_reference();
    }
    void TearDown() override
    {
        // Unhooked before the effect is released, so nothing can ask the access for an effect that
        // is going away.
        set_render_resource_access(nullptr);
        access.effect->release_reference();
        access.effect = nullptr;
        effect_manager_shutdown();
        set_current_render_context(nullptr);
        proto.material = nullptr;
        material_item.data = nullptr;
        material_item.flags = 0;
        // Dropping the links comes before the deferred destruction, and both come before the
        // system that created the units is deleted.
        slots.clear();
        run_deferred_unit_destruction();
        set_default_unit_system(nullptr);
        delete system;
    }

    // The slot's link holds the packet and the caller gets a plain pointer. The slot must be below
    // 8, and a second put() into the same slot replaces the link.
    template <typename T>
    T* put(uint32_t slot)
    {
        T* unit = static_cast<T*>(unit_system_t::create_unit(system, &T::descriptor));
        slots[slot].assign(unit);
        return unit;
    }

    // The vectors the provider of the name appends, as floats.
    std::vector<float> values(const char* name)
    {
        // The resolved provider is called directly, so the name must be a registered one. Two
        // appended vectors come back as eight floats, in x, y, z, w order.
        array_dyn_t<vec4_t> out;
        uniform_resolve(name)(out, &proto);
        std::vector<float> floats;
        for (uint32_t i = 0; i < out.count(); ++i)
            floats.insert(floats.end(), {out[i].x, out[i].y, out[i].z, out[i].w});
        return floats;
    }

    unit_bank_t bank;
    unit_system_t* system = nullptr;
    material_t material;
    c_item_t material_item;
    array_dyn_t<link_ptr_t<parameter_packet_u>> slots;
    r_proto_t proto;
    projection_context_t context;
    effect_access_t access;
};

// The size check leaves this function at once, so the loop cannot read past a shorter result. The
// caller goes on after it.
inline void expect_floats(const std::vector<float>& actual, const std::vector<float>& expected,
                          const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

inline std::vector<float> rows_of(const mat4_t& m) { return std::vector<float>(m.m, m.m + 16); }

}  // namespace zarel::test
