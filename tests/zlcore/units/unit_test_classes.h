// Unit classes the unit tests share, declared the way engine classes are: the
// macro in the class, one attribute line per member beside it
// (unit_test_classes.cpp).
#pragma once

#include <gtest/gtest.h>

#include "system/resource_item.h"
#include "zlcore/units/unit_class.h"
#include "zlcore/units/unit_resource_data.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

// A lane of a road: a small owned child.
class lane_u : public unit_t {
    ZL_UNIT_CLASS(lane_u, unit_t)

    float width = 3.5f;
    string_dyn_t label;
};

// A road with owned and linked children of every shape.
class road_u : public unit_t {
    ZL_UNIT_CLASS(road_u, unit_t)

    string_dyn_t title;
    array_dyn_t<float> heights;
    owner_ptr_t<lane_u> main_lane;
    owner_array_t<lane_u> lanes;
    link_ptr_t<road_u> next;
    link_array_t<unit_t> neighbours;
};

// A class derived from a class with attributes: its table adds to road_u's.
class toll_road_u : public road_u {
    ZL_UNIT_CLASS(toll_road_u, road_u)

    uint32_t toll = 0;
    float speed_limit = 80.0f;
    string_dyn_t operator_name;
};
extern const unit_attr_range_t<float> speed_limit_range;

enum class surface_t : int32_t { asphalt = 0, gravel = 1, mud = 5 };
extern const unit_enum_domain_t surface_domain;

// A member of every attribute type but the resource ties, each read and set
// through its record by the access tests.
class every_type_u : public unit_t {
    ZL_UNIT_CLASS(every_type_u, unit_t)

    string_dyn_t s;
    array_dyn_t<string_dyn_t> s_a;
    token_t tok;
    array_dyn_t<token_t> tok_a;
    float f = 0.0f;
    array_dyn_t<float> f_a;
    vec2_t v2{};
    array_dyn_t<vec2_t> v2_a;
    vec3_t v3{};
    array_dyn_t<vec3_t> v3_a;
    vec4_t v4{};
    array_dyn_t<vec4_t> v4_a;
    mat4_t m{};
    array_dyn_t<mat4_t> m_a;
    quat_t q;
    array_dyn_t<quat_t> q_a;
    placement_t p;
    array_dyn_t<placement_t> p_a;
    placement_scale_t ps;
    array_dyn_t<placement_scale_t> ps_a;
    placement_nonuniform_t pn;
    array_dyn_t<placement_nonuniform_t> pn_a;
    plane_t pl{};
    array_dyn_t<plane_t> pl_a;
    sphere_t sp{};
    array_dyn_t<sphere_t> sp_a;
    aabox_t box;
    array_dyn_t<aabox_t> box_a;
    int32_t i32 = 0;
    array_dyn_t<int32_t> i32_a;
    uint32_t u32 = 0;
    array_dyn_t<uint32_t> u32_a;
    int32_t i32b = 0;
    array_dyn_t<int32_t> i32b_a;
    uint32_t u32b = 0;
    array_dyn_t<uint32_t> u32b_a;
    int64_t i64 = 0;
    array_dyn_t<int64_t> i64_a;
    uint64_t u64 = 0;
    array_dyn_t<uint64_t> u64_a;
    uint32_t plain = 0;
    array_dyn_t<uint32_t> plain_a;
    bool b = false;
    array_dyn_t<bool> b_a;
    surface_t surface = surface_t::asphalt;
    enum_array_t<surface_t> surface_a;
    owner_ptr_t<lane_u> own;
    owner_array_t<lane_u> own_a;
    link_ptr_t<road_u> link;
    link_array_t<road_u> link_a;
};

// A resource the ties can count on: its item is a plain counter.
struct counted_item_t : c_item_t {
    int releases = 0;
    void release() override { ++releases; }
};

class texture_u : public unit_t {
    ZL_UNIT_CLASS(texture_u, unit_t)

    counted_item_t item;
    c_item_t* get_item() { return &item; }
};

class skin_u : public unit_t {
    ZL_UNIT_CLASS(skin_u, unit_t)

    resource_tie_t<texture_u> texture;
};

// A data file unit that keeps its file name, as real resource data does.
class blob_u : public unit_resource_data_u {
    ZL_UNIT_CLASS(blob_u, unit_resource_data_u)

    bool set_file(const char* file_name) override { return file_.assign_cstr(file_name); }
};

class crate_u : public unit_t {
    ZL_UNIT_CLASS(crate_u, unit_t)

    owner_ptr_t<blob_u> blob;
};

// A registry and a default unit system for one test; the units still queued
// at its end are deleted before the system goes.
class unit_fixture : public ::testing::Test {
public:
    void SetUp() override
    {
        system = new unit_system_t(bank);
        set_default_unit_system(system);
        for (const unit_descriptor_t* d :
             {&lane_u::descriptor, &road_u::descriptor, &toll_road_u::descriptor, &every_type_u::descriptor,
              &texture_u::descriptor, &skin_u::descriptor, &blob_u::descriptor, &crate_u::descriptor})
            register_unit_type(bank, d);
    }
    void TearDown() override
    {
        run_deferred_unit_destruction();
        delete system;
    }

    template <typename T>
    T* make()
    {
        return static_cast<T*>(unit_system_t::create_unit(system, &T::descriptor));
    }

    unit_bank_t bank;
    unit_system_t* system = nullptr;
};

inline uint32_t queued_units() { return deferred_unit_queue() ? deferred_unit_queue()->count() : 0; }

}  // namespace zarel::test
