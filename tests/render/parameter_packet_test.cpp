/*
 * Checks the parameter packets in three ways: the transforms they build from placements, the
 * lookup that hands out a packet from a slot, and the values they take from unit text. The first
 * tests put packets into the shared fixture's slots and judge matrices by moving points through
 * them. The text tests write one block to a temporary folder mounted as /pk, load it and pass the
 * resulting unit to a check of its own. The load context is kept between the read and the check,
 * and replaced at the next read. The last test walks an attribute table and needs no fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "packet_test_support.h"
#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ufs/uberfs_device.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::test {
namespace {

// Treats the point as a column with w = 1, so the translation is taken from elements 3, 7 and 11.
// The last row is ignored, which makes this fit for affine matrices but not for projections.
vec3_t apply(const mat4_t& m, const vec3_t& p)
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

// The rotation comes from angles in degrees and is not exact, hence the tolerance. All three
// coordinates are reported even if the first is off.
void expect_point(const vec3_t& actual, const vec3_t& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Heading 90 degrees: an unrotated object faces -Z, so its +X axis turns to -Z.
placement_t turned_placement()
{
    placement_t p;
    p.position = {10.0f, 2.0f, -4.0f};
    // The heading is the first of the three angles. It takes (1, 0, 0) to (0, 0, -1), and adding
    // the position gives the (10, 2, -5) that the tests expect.
    p.orientation = quat_from_euler_degrees({90.0f, 0.0f, 0.0f});
    return p;
}

using parameter_packet = packet_fixture;

TEST_F(parameter_packet, camera_from_placement_holds_view_and_world_transforms)
{
    pp_camera_u* camera = put<pp_camera_u>(packet_slot_camera);
    const placement_t p = turned_placement();
    // The cells must arrive unchanged and in order: one too large for 16 bits, one negative and
    // one small.
    pp_camera_u::set_from_placement(camera, p, {256000, -512, 7});

    EXPECT_EQ(camera->cells[0], 256000);
    EXPECT_EQ(camera->cells[1], -512);
    EXPECT_EQ(camera->cells[2], 7);
    // The origin picks up nothing but the translation, so matrix_inv is shown to lead from camera
    // space to the world.
    expect_point(apply(camera->matrix_inv, {0.0f, 0.0f, 0.0f}), p.position, "camera's world position");
    expect_point(apply(camera->matrix_inv, {1.0f, 0.0f, 0.0f}), {10.0f, 2.0f, -5.0f}, "turned x axis");
    expect_point(apply(camera->matrix, p.position), {0.0f, 0.0f, 0.0f}, "camera at the view origin");
    // A point with three different non-zero coordinates goes out to the world and back, so an
    // error in any axis of either matrix would show.
    expect_point(apply(camera->matrix, apply(camera->matrix_inv, {3.0f, -1.0f, 7.0f})), {3.0f, -1.0f, 7.0f},
                 "view undoes world");
}

TEST_F(parameter_packet, model_placement_rotates_then_translates_and_scales_first)
{
    rynpp_model_u* model = put<rynpp_model_u>(packet_slot_model);
    const placement_t p = turned_placement();
    model->set_placement(p);
    expect_point(apply(model->get_matrix(), {1.0f, 0.0f, 0.0f}), {10.0f, 2.0f, -5.0f}, "placed");

    placement_scale_t ps;
    ps.position = p.position;
    ps.orientation = p.orientation;
    ps.scale = 3.0f;
    model->set_placement_scale(ps);
    // Scaling gives (3, 0, 0), the turn (0, 0, -3) and the position (10, 2, -7). Scaling after the
    // translation would give (30, 6, -15) instead.
    expect_point(apply(model->get_matrix(), {1.0f, 0.0f, 0.0f}), {10.0f, 2.0f, -7.0f}, "scaled before turning");
}

TEST_F(parameter_packet, identity_model_refuses_a_placement)
{
    // In this style the death test starts the test program anew for its child process, instead of
    // running on in a bare fork of the current one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    pp_model_identity_u* model = put<pp_model_identity_u>(packet_slot_model);
    EXPECT_EQ(model->get_matrix(), pp_camera_u::identity_matrix());
    // The call ends the process, so it runs in the child and the fixture here stays intact. The
    // text is matched against what the child writes to stderr.
    EXPECT_DEATH(model->set_placement(placement_t{}),
                 "Not implemented, this parameter packet always returns identity as its matrix!");
}

TEST_F(parameter_packet, acquired_camera_is_live_counted_and_identity)
{
    link_ptr_t<pp_camera_u> camera = acquire_packet_unit(system);
    ASSERT_NE(camera.get(), nullptr);
    // The returned link is the sole holder, so letting it go releases the camera.
    EXPECT_EQ(camera->reference_count(), 1u);
    EXPECT_EQ(camera->system_index(), system->index());
    EXPECT_EQ(camera->matrix, pp_camera_u::identity_matrix());
    EXPECT_EQ(camera->matrix_inv, pp_camera_u::identity_matrix());
}

// Slots are checked: nothing out of bounds, nothing dead, nothing of the
// wrong class reaches a provider.
TEST_F(parameter_packet, slot_lookup_answers_only_live_packets_of_the_class)
{
    put<pp_camera_u>(0);
    put<rynpp_texprojection_u>(3);
    pp_fog_u* dead = put<pp_fog_u>(2);
    // The packet is dead from here on, yet slot 2 still links to it. The lookup has to tell this
    // from an empty link.
    dead->destroy_attributes();

    array_dyn_t<link_ptr_t<parameter_packet_u>> short_array;
    // One element makes slot 1 the first one past the end, which the eight-slot array cannot test
    // with so small a number.
    short_array.set_count(1);
    short_array[0].assign(slots[0].get());

    // The empty and out-of-range cases ask for the base class parameter_packet_u, so a refusal
    // there cannot come from the class. The subclass case finds a rynpp_texprojection when
    // drypp_texprojection is asked for.
    struct slot_case {
        const char* what;
        const packet_array_t* packets;
        uint32_t slot;
        const unit_descriptor_t* descriptor;
        bool found;
    } const cases[] = {
        {"camera", &slots, 0, &pp_camera_u::descriptor, true},
        {"subclass of the asked class", &slots, 3, &drypp_texprojection_u::descriptor, true},
        {"another class", &slots, 0, &pp_fog_u::descriptor, false},
        {"dead packet", &slots, 2, &pp_fog_u::descriptor, false},
        {"empty link", &slots, 5, &parameter_packet_u::descriptor, false},
        {"slot past the end", &short_array, 1, &parameter_packet_u::descriptor, false},
        {"far past the end", &slots, 1000, &parameter_packet_u::descriptor, false},
        {"no array", nullptr, 0, &pp_camera_u::descriptor, false},
    };
    for (const slot_case& c : cases)
        EXPECT_EQ(packet_in_slot(c.packets, c.slot, c.descriptor) != nullptr, c.found) << c.what;
}

// Adds a mounted folder and a reader of unit text to the packet fixture. TearDown undoes the steps
// in an order that matters, since the mount and the loaded units refer to objects released there.
class packet_text : public packet_fixture {
public:
    void SetUp() override
    {
        packet_fixture::SetUp();
        generic_effects_init();
        game_effects_init();
        fs_startup();
        // The device is built on the file system's io system, so fs_startup() has to come first.
        device = std::make_unique<native_device_t>(fs_io_system(), folder.path());
        fs_uberfs_device()->mount(device.get(), "/pk", 100);
    }
    void TearDown() override
    {
        // The loaded units go first, while the unit system that created them still exists. The
        // base TearDown deletes it.
        roots.reset();
        // The mount was given a bare pointer, so it must be taken out before the device is freed.
        fs_uberfs_device()->unmount(device.get());
        device.reset();
        fs_shutdown();
        packet_fixture::TearDown();
    }

    // The single unit of a block of that type and body, read from a file.
    unit_base_t* read_block(const std::string& type, const std::string& body)
    {
        // The body is pasted in unaltered, so it may close its own block and open further ones, as
        // long as it leaves the last one open for the brace added here.
        folder.put("p.kul", "KulNunit\n{\n" + type + " : .p {\n" + body + "\n}\n}\n");
        // Drops the units of the previous read, so a pointer returned earlier must not be used
        // after this call.
        roots.reset();
        std::unique_ptr<file_t> file = fs_open_read("/pk/p.kul");
        if (!file)
            return nullptr;
        roots = std::make_unique<unit_load_context_t>(file.get(), system, "/pk/p.kul");
        // A file can be read without yielding any root, and the count check keeps roots[0] from
        // reaching into an empty array.
        if (!read_unit_file(*roots) || roots->roots.count() == 0)
            return nullptr;
        // The pointer is borrowed: the load context in roots keeps the unit until the next read or
        // TearDown.
        return roots->roots[0].get();
    }

    temp_folder_t folder;
    std::unique_ptr<native_device_t> device;
    std::unique_ptr<unit_load_context_t> roots;
};

TEST_F(packet_text, packets_are_read_from_unit_text_with_their_keys)
{
    // Several checks capture this by reference, so it is declared before the table and outlives
    // it.
    const mat4_t identity = pp_camera_u::identity_matrix();
    struct text_case {
        const char* type;
        const char* body;
        std::function<void(unit_base_t*)> check;
    } const cases[] = {
        {"pp_camera", "",
         [&](unit_base_t* u) {
             EXPECT_EQ(static_cast<pp_camera_u*>(u)->matrix, identity);
             EXPECT_EQ(static_cast<pp_camera_u*>(u)->matrix_inv, identity);
         }},
        {"pp_camera", "matrix_inv: (1, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (5, 6, 7, 1)",
         [](unit_base_t* u) {
             // The text gives the translation as the last group of four, and mat4_get_translation
             // must find it there.
             EXPECT_EQ(mat4_get_translation(static_cast<pp_camera_u*>(u)->matrix_inv), (vec3_t{5.0f, 6.0f, 7.0f}));
         }},
        {"pp_fog", "",
         [](unit_base_t* u) {
             EXPECT_EQ(static_cast<pp_fog_u*>(u)->fog_color, (vec3_t{0.8f, 0.2f, 0.2f}));
             EXPECT_EQ(static_cast<pp_fog_u*>(u)->fog_density, 0.0f);
         }},
        {"pp_fog", "fog_color: (0.1, 0.2, 0.3) fog_density: 0.5",
         [](unit_base_t* u) {
             // Compared exactly: the reader must turn the decimal text into the same float as the
             // compiler does for the literal.
             EXPECT_EQ(static_cast<pp_fog_u*>(u)->fog_color, (vec3_t{0.1f, 0.2f, 0.3f}));
             EXPECT_EQ(static_cast<pp_fog_u*>(u)->fog_density, 0.5f);
         }},
        {"pp_model_identity", "", [&](unit_base_t* u) { EXPECT_EQ(static_cast<pp_model_u*>(u)->get_matrix(), identity); }},
        {"parameter_packet_holder", "packets[]: .a packets[]: .b\n}\npp_fog : .a {\n}\nrynpp_time : .b {",
         [](unit_base_t* u) {
             // The holder names .a and .b before their blocks appear, so links to later blocks
             // must resolve. Being first in the file, the holder is the root that read_block
             // returns.
             auto* holder = static_cast<parameter_packet_holder_u*>(u);
             // Leaves only this check when the count is wrong, before at(0) and at(1) are reached.
             ASSERT_EQ(holder->packets.count(), 2u);
             EXPECT_TRUE(unit_class_is_kind_of(holder->packets.at(0), &pp_fog_u::descriptor));
             EXPECT_TRUE(unit_class_is_kind_of(holder->packets.at(1), &rynpp_time_u::descriptor));
         }},
        {"rynpp_model", "matrix: (1, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (5, 6, 7, 1)",
         [](unit_base_t* u) {
             EXPECT_EQ(mat4_get_translation(static_cast<rynpp_model_u*>(u)->get_matrix()), (vec3_t{5.0f, 6.0f, 7.0f}));
         }},
        {"rynpp_scene_light", "",
         [](unit_base_t* u) {
             auto* l = static_cast<rynpp_scene_light_u*>(u);
             EXPECT_EQ(l->diffuse, (vec4_t{0.8f, 0.8f, 0.8f, 0.0f}));
             EXPECT_EQ(l->specular, (vec4_t{0.3f, 0.3f, 0.3f, 0.0f}));
             EXPECT_EQ(l->es_direction, (vec4_t{0.0f, -1.0f, 0.0f, 0.0f}));
             EXPECT_EQ(l->environment, (vec4_t{1.0f, 1.0f, 1.0f, 1.0f}));
         }},
        {"rynpp_scene_light",
         "ambient: (1, 2, 3, 4) diffuse: (5, 6, 7, 8) specular: (9, 1, 2, 3) es_direction: (0, 0, 1, 0) "
         "environment: (4, 5, 6, 7)",
         [](unit_base_t* u) {
             auto* l = static_cast<rynpp_scene_light_u*>(u);
             // The five vectors all differ, so a key stored in a neighbour's field would show.
             EXPECT_EQ(l->ambient, (vec4_t{1.0f, 2.0f, 3.0f, 4.0f}));
             EXPECT_EQ(l->diffuse, (vec4_t{5.0f, 6.0f, 7.0f, 8.0f}));
             EXPECT_EQ(l->specular, (vec4_t{9.0f, 1.0f, 2.0f, 3.0f}));
             EXPECT_EQ(l->es_direction, (vec4_t{0.0f, 0.0f, 1.0f, 0.0f}));
             EXPECT_EQ(l->environment, (vec4_t{4.0f, 5.0f, 6.0f, 7.0f}));
         }},
        {"rynpp_truck_light", "",
         [&](unit_base_t* u) {
             auto* t = static_cast<rynpp_truck_light_u*>(u);
             EXPECT_EQ(t->diffuse, (vec4_t{0.5f, 0.5f, 0.5f, 0.0f}));
             EXPECT_EQ(t->specular, (vec4_t{0.1f, 0.1f, 0.1f, 0.0f}));
             EXPECT_EQ(t->position, (vec4_t{0.0f, 0.0f, 0.0f, 1.0f}));
             EXPECT_EQ(t->spot_direction, (vec3_t{0.0f, 0.0f, -1.0f}));
             EXPECT_EQ(t->spot_exponent, 1.0f);
             // No key sets the cone angle, so a light read from text keeps this default.
             EXPECT_EQ(t->spot_cutoff, 90.0f);
             EXPECT_EQ(t->attenuation, (vec3_t{1.0f, 1.0f, 0.0f}));
             EXPECT_EQ(t->projection_left, identity);
             EXPECT_EQ(t->projection_right, identity);
         }},
        {"rynpp_truck_light",
         "diffuse: (1, 1, 1, 1) specular: (2, 2, 2, 2) position: (3, 4, 5, 1) spot_direction: (0, 1, 0) "
         "spot_exponent: 8 attenuation: (1, 0.5, 0.25)",
         [](unit_base_t* u) {
             auto* t = static_cast<rynpp_truck_light_u*>(u);
             EXPECT_EQ(t->diffuse, (vec4_t{1.0f, 1.0f, 1.0f, 1.0f}));
             EXPECT_EQ(t->specular, (vec4_t{2.0f, 2.0f, 2.0f, 2.0f}));
             EXPECT_EQ(t->position, (vec4_t{3.0f, 4.0f, 5.0f, 1.0f}));
             EXPECT_EQ(t->spot_direction, (vec3_t{0.0f, 1.0f, 0.0f}));
             EXPECT_EQ(t->spot_exponent, 8.0f);
             EXPECT_EQ(t->attenuation, (vec3_t{1.0f, 0.5f, 0.25f}));
         }},
        {"rynpp_paint", "",
         [](unit_base_t* u) {
             EXPECT_EQ(static_cast<rynpp_paint_u*>(u)->color, (vec4_t{0.2f, 0.9f, 0.2f, 1.0f}));
             // A paint has a colour by default but does not use it until use_color is set.
             EXPECT_FALSE(static_cast<rynpp_paint_u*>(u)->use_color);
         }},
        {"rynpp_paint", "color: (1, 0, 0, 1) use_color: true",
         [](unit_base_t* u) {
             EXPECT_EQ(static_cast<rynpp_paint_u*>(u)->color, (vec4_t{1.0f, 0.0f, 0.0f, 1.0f}));
             EXPECT_TRUE(static_cast<rynpp_paint_u*>(u)->use_color);
         }},
        {"rynpp_texcoordinate",
         "matrix_0: (2, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (0, 0, 0, 1) "
         "matrix_1: (3, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (0, 0, 0, 1) "
         "matrix_2: (4, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (0, 0, 0, 1) "
         "gen_matrix: (5, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (0, 0, 0, 1)",
         [](unit_base_t* u) {
             // The matrices differ only in their first element, 2 to 5, so that one number tells
             // which key filled which field.
             auto* c = static_cast<rynpp_texcoordinate_u*>(u);
             EXPECT_EQ(c->matrix_0[0], 2.0f);
             EXPECT_EQ(c->matrix_1[0], 3.0f);
             EXPECT_EQ(c->matrix_2[0], 4.0f);
             EXPECT_EQ(c->gen_matrix[0], 5.0f);
         }},
        {"rynpp_texprojection", "",
         [](unit_base_t* u) {
             EXPECT_EQ(static_cast<rynpp_texprojection_u*>(u)->projection_direction, (vec3_t{0.0f, -1.0f, 0.0f}));
         }},
        {"drypp_texmatrix", "", [&](unit_base_t* u) { EXPECT_EQ(static_cast<drypp_texmatrix_u*>(u)->matrix, identity); }},
        {"drypp_texprojection", "",
         [&](unit_base_t* u) { EXPECT_EQ(static_cast<drypp_texprojection_u*>(u)->projection, identity); }},
        {"rynpp_time", "", [](unit_base_t* u) { EXPECT_EQ(static_cast<rynpp_time_u*>(u)->time, 0.0f); }},
    };
    for (const text_case& c : cases) {
        // The checks share the same loop, so the trace names the type and body a failure belongs
        // to.
        SCOPED_TRACE(std::string(c.type) + " { " + c.body + " }");
        unit_base_t* unit = read_block(c.type, c.body);
        // Ends the whole test, not just this case, as the check would go through a null pointer.
        ASSERT_NE(unit, nullptr);
        // The name used in the text must lead to the very descriptor the unit reports, so pointers
        // are compared.
        EXPECT_EQ(unit->get_descriptor(), system->bank().find(c.type));
        c.check(unit);
    }
}

// The cone angle sits among the keys in memory but is none: files cannot set
// it, and the writer leaves it out.
TEST(truck_light_packet, keys_leave_out_the_cone_angle)
{
    std::vector<std::string> keys;
    // The table has no count. Its end is marked by an entry of type uat_end, which must stay last.
    for (const unit_attribute_t* a = rynpp_truck_light_u::attribute_table; a->type != uat_end; ++a)
        keys.emplace_back(a->name);
    // The order of the keys is compared along with their names, so moving an entry in the table
    // fails here too.
    EXPECT_EQ(keys, (std::vector<std::string>{"diffuse", "specular", "position", "spot_direction", "spot_exponent",
                                              "attenuation"}));
}

}  // namespace
}  // namespace zarel::test
