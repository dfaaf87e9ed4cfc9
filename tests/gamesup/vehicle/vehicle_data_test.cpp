// Vehicle definitions read from unit files and checked against models our
// model writer lays out with the locators each case needs.
#include "gamesup/vehicle/vehicle_data.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gamesup/camera/vehicle_camera.h"
#include "gamesup/vehicle/locator_model.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/world/world_fixture.h"
#include "model/model_file_writer.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using test::locators_t;

// Loads vehicle definitions from short unit texts and compares the resulting fields, log lines and
// model handles with values worked out from the locators. A case first puts its models and
// collision into the scene and then calls load_definition, because the locators are read during
// that load. The names given to put_model and the paths written by model_keys have to agree, or
// the definition finds no model. storage_ owns what was loaded, so a pointer from load_definition
// is good only until the next load or a reset of storage_.
class vehicle_data : public test::world_fixture {
protected:
    void put_model(const std::string& name, const locators_t& locators) const
    {
        test::put_model_with_locators(scene_, name, locators);
    }

    void put_collision() const
    {
        test::put_box_collision(scene_, "/model/truck.zmc", 0.0f, {1.0f, 1.0f, 1.0f});
    }

    // The wheel models, "bb" at a height of 0.5, and one without "bb".
    void put_wheels() const
    {
        // The height of "bb" is what the truck case expects back as wheel_radius, 0.5; changing it
        // here changes that result.
        put_model("rwheel", {{"bb", {0.2f, 0.5f, 0.1f}}});
        put_model("fwheel", {{"bb", {0.2f, 0.5f, 0.1f}}});
        put_model("bare_wheel", {});
    }

    // A storage file of one definition of the class, with the model keys
    // the case wants and further keys.
    core_vehicle_data_u* load_definition(const std::string& type, const std::string& name, const std::string& keys)
    {
        // The unit name and the name key play different parts: the unit name picks a locator such
        // as "driver_volvo", while "Test" is the text that log messages quote. The keys go in as
        // they are, so each has to end with its own newline.
        put_units("/vehicle/storage.kul", type + " : " + name + " {\n name: \"Test\"\n" + keys + "}\n");
        storage_.move_assign(create_default_unit<vehicle_storage_u>());
        EXPECT_TRUE(storage_->load_file("/vehicle/storage.kul", &core_vehicle_data_u::descriptor));
        // Null means the text did not give exactly one definition; callers assert on it before
        // they use the pointer.
        if (storage_->vehicles.count() != 1)
            return nullptr;
        // The cast to a derived class in the callers is unchecked, so the type string they pass
        // must name the class they cast to.
        return static_cast<core_vehicle_data_u*>(storage_->vehicles.at(0));
    }

    // Models are cached by name: each case of a table names its own.
    static std::string model_keys(bool base = true, bool rear = true, bool collision = true, bool front = true,
                                  const std::string& model = "truck")
    {
        // The defaults give the full set for a driveable vehicle. Trailer cases pass false for
        // front, and a case that wants a piece missing leaves out its key altogether.
        std::string keys;
        if (base)
            keys += " model: \"/model/" + model + ".zmd\"\n";
        if (rear)
            keys += " rwheel_model: \"/model/rwheel.zmd\"\n";
        if (collision)
            keys += " collision: \"/model/truck.zmc\"\n";
        if (front)
            keys += " fwheel_model: \"/model/fwheel.zmd\"\n";
        return keys;
    }

    // True only when all three handles are empty; a single one still held counts as not released.
    // The front wheel model is not looked at, since the parameter is the base class that trailers
    // share.
    static bool released(const core_vehicle_data_u& data)
    {
        return !data.model.get() && !data.collision.get() && !data.rwheel_model.get();
    }

    owner_ptr_t<vehicle_storage_u> storage_;
};

// Wheels only: there is no hook, driver or interior locator, which is what the two warning rows of
// the table below rely on.
const locators_t four_wheels = {{"wheel_f_0", {-1, 0.5f, -3}}, {"wheel_f_1", {1, 0.5f, -3}},
                                {"wheel_r_0", {-1, 0.5f, 2}},  {"wheel_r_1", {1, 0.5f, 2}}};

// A complete truck: wheels in order, the hook, the radius, the named
// driver locator before the plain one, the interior eye, the mirrors (a
// missing one far away) and everything relative to the cabin.
TEST_F(vehicle_data, a_truck_reads_its_locators_relative_to_the_cabin)
{
    // The rear numbers become 0, 1, 3 and 5. The gaps are deliberate: positions are packed in
    // number order, so wheel_r_3 lands at index 2 and wheel_r_5 at index 3.
    locators_t locators = four_wheels;
    locators.insert(locators.end(), {{"wheel_r_3", {-1, 0.5f, 4}},
                                     {"wheel_r_5", {1, 0.5f, 4}},
                                     {"hook_t", {0, 1, 3}},
                                     {"driver", {9, 9, 9}},
                                     {"driver_volvo", {-0.5f, 2.5f, -2}},
                                     {"interior", {-0.5f, 2.6f, -2.1f}},
                                     {"cabin", {0, 1, -2}},
                                     {"l_mirror", {-1.2f, 2.5f, -3}},
                                     {"r_mirror", {1.2f, 2.5f, -3}},
                                     {"f_mirror", {0, 2.8f, -3.2f}}});
    put_model("truck", locators);
    put_wheels();
    put_collision();
    // The unit name "volvo" selects "driver_volvo"; the plain "driver" at (9, 9, 9) would come out
    // as (9, 8, 11) instead.
    core_vehicle_data_u* data = load_definition("driveable_vehicle_data", "volvo", model_keys());
    ASSERT_NE(data, nullptr);
    auto& truck = *static_cast<driveable_vehicle_data_u*>(data);
    EXPECT_FALSE(released(truck));
    ASSERT_EQ(truck.fwheel_positions.count(), 2u);
    ASSERT_EQ(truck.rwheel_positions.count(), 4u);
    EXPECT_EQ(truck.fwheel_positions[1], (vec3_t{1, 0.5f, -3}));
    EXPECT_EQ(truck.rwheel_positions[2], (vec3_t{-1, 0.5f, 4}));
    EXPECT_EQ(truck.rwheel_positions[3], (vec3_t{1, 0.5f, 4}));
    // The hook, like the wheels, stays in model space; only the driver, interior and mirror
    // positions have the cabin taken off.
    EXPECT_EQ(truck.thook_position, (vec3_t{0, 1, 3}));
    EXPECT_EQ(truck.wheel_radius, 0.5f);
    // Locator minus cabin: (-0.5, 2.5, -2) - (0, 1, -2) = (-0.5, 1.5, 0).
    EXPECT_EQ(truck.driver_position, (vec3_t{-0.5f, 1.5f, 0}));
    // -2.1 + 2 is not exact in floats, hence the tolerance.
    EXPECT_NEAR(truck.interior_position.z, -0.1f, 1e-6f);
    ASSERT_EQ(truck.mirrors.count(), 4u);
    EXPECT_EQ(truck.mirrors[0].position, (vec3_t{-1.2f, 1.5f, -1}));
    // Index 2 is the mirror without a locator. It stands at (0, 10000, 10000) before the cabin is
    // subtracted, which gives (0, 9999, 10002), and it keeps its slot so that f_mirror stays at
    // index 3.
    EXPECT_EQ(truck.mirrors[2].position, (vec3_t{0, 9999, 10002}));
    EXPECT_NEAR(truck.mirrors[3].position.y, 1.8f, 1e-6f);
    EXPECT_FALSE(log_.has_prefix("No "));
}

// The checks as a table: each missing piece gives its line and releases the
// models; the driver and interior locators only warn.
TEST_F(vehicle_data, incomplete_definitions_say_why_and_keep_no_models)
{
    // One row is one load. Keys and message are written for /model/truck.zmd and renamed per row
    // in the loop; wheel_bb false swaps in the rear wheel model that has no "bb".
    struct case_t {
        const char* what;
        std::string type;
        locators_t locators;
        bool wheel_bb;
        std::string keys;
        std::string message;
        int level;
        bool released;
    };
    // The smallest trailer that passes the locator checks, an even pair of rear wheels and a hook,
    // so a row using it fails only for the piece it takes away.
    const locators_t trailer_ok = {{"wheel_r_0", {-1, 0, 0}}, {"wheel_r_1", {1, 0, 0}}, {"hook", {0, 1, -5}}};
    const std::string trailer_keys = model_keys(true, true, true, false);
    // A missing model or collision is reported under the name "Test", a bad locator set mostly
    // under the model path. One rear wheel is also an odd number, yet the line expected for it is
    // "Not enough". The last two rows load the same input, which gives both warnings, and each row
    // looks for one of them.
    const case_t cases[] = {
        {"no model", "trailer_vehicle_data", trailer_ok, true, model_keys(false), "No base model found: Test",
         LOG_ERROR, true},
        {"no rear wheel", "trailer_vehicle_data", trailer_ok, true, model_keys(true, false),
         "No rwheel model found: Test", LOG_ERROR, true},
        {"no collision", "trailer_vehicle_data", trailer_ok, true, model_keys(true, true, false),
         "No collision found: Test", LOG_ERROR, true},
        {"no front wheel", "driveable_vehicle_data", four_wheels, true, model_keys(true, true, true, false),
         "Unable to load front wheel model for vehicle: Test", LOG_ERROR, true},
        {"three rear wheels", "trailer_vehicle_data",
         {{"wheel_r_0", {}}, {"wheel_r_2", {}}, {"wheel_r_5", {}}, {"hook", {}}}, true, trailer_keys,
         "Odd number (3) of rear wheels in model /model/truck.zmd.", LOG_ERROR, true},
        {"one rear wheel", "trailer_vehicle_data", {{"wheel_r_4", {}}, {"hook", {}}}, true, trailer_keys,
         "Not enough (1) rear wheels in model /model/truck.zmd.", LOG_ERROR, true},
        {"no bb", "trailer_vehicle_data", trailer_ok, false, trailer_keys,
         "Missing bb bone in wheel. Model: /model/truck.zmd.", LOG_ERROR, true},
        {"no hook", "trailer_vehicle_data", {{"wheel_r_0", {}}, {"wheel_r_1", {}}}, true, trailer_keys,
         "Missing hook locator in model /model/truck.zmd.", LOG_ERROR, true},
        {"one front wheel", "driveable_vehicle_data",
         {{"wheel_f_0", {}}, {"wheel_r_0", {}}, {"wheel_r_1", {}}, {"driver", {}}, {"interior", {}}}, true,
         model_keys(), "Not enough (1) front wheels in model /model/truck.zmd.", LOG_ERROR, true},
        {"no driver", "driveable_vehicle_data", four_wheels, true, model_keys(),
         "[driveable_vehicle_data] Missing driver locator for Test!", LOG_WARNING, false},
        {"no interior", "driveable_vehicle_data", four_wheels, true, model_keys(),
         "[driveable_vehicle_data] Missing interior locator for Test!", LOG_WARNING, false},
    };
    int number = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a line logged by an earlier row could satisfy the check of a later one.
        log_.messages.clear();
        // A fresh name for each row (case0, case1 and so on) keeps the model cache from handing
        // back the locators of the row before.
        const std::string model = "case" + std::to_string(number++);
        put_model(model, c.locators);
        put_wheels();
        put_collision();
        std::string keys = c.keys;
        // The 10 is the length of "rwheel.zmd". The search result is used unchecked, so a row with
        // wheel_bb false must have the rear wheel key.
        if (!c.wheel_bb)
            keys.replace(keys.find("rwheel.zmd"), 10, "bare_wheel.zmd");
        // The 16 is the length of "/model/truck.zmd". The "no model" row has no such key, so not
        // finding it is normal; the collision path ends in .zmc and is left alone.
        if (const size_t at = keys.find("/model/truck.zmd"); at != std::string::npos)
            keys.replace(at, 16, "/model/" + model + ".zmd");
        core_vehicle_data_u* data = load_definition(c.type, "test", keys);
        ASSERT_NE(data, nullptr);
        std::string message = c.message;
        if (const size_t at = message.find("/model/truck.zmd"); at != std::string::npos)
            message.replace(at, 16, "/model/" + model + ".zmd");
        EXPECT_TRUE(log_.has(message, c.level)) << message;
        EXPECT_EQ(released(*data), c.released);
        // Releasing the storage only queues units for destruction, so the queue is run here to
        // finish this row before the next one loads.
        storage_.reset();
        run_deferred_unit_destruction();
    }
}

// Without "hook_t" the trailer hook is at (0, 0, 5); the trailer's own
// hook comes from "hook".
TEST_F(vehicle_data, a_model_without_hook_t_hooks_at_the_default)
{
    // Both hook names matter here: "hook" is present and "hook_t" is not, so the two positions
    // checked below must come from different sources.
    put_model("truck", {{"wheel_r_0", {}}, {"wheel_r_1", {}}, {"hook", {0, 1.2f, -6}}});
    put_wheels();
    put_collision();
    auto* trailer = static_cast<trailer_vehicle_data_u*>(
        load_definition("trailer_vehicle_data", "box", model_keys(true, true, true, false)));
    ASSERT_NE(trailer, nullptr);
    EXPECT_FALSE(released(*trailer));
    EXPECT_EQ(trailer->thook_position, (vec3_t{0, 0, 5}));
    EXPECT_EQ(trailer->hook_position, (vec3_t{0, 1.2f, -6}));
}

// Colours are written 0-255 and the trailer angle in degrees; the other
// keys keep their defaults.
TEST_F(vehicle_data, colours_and_angles_convert_after_loading)
{
    // No model keys are given, yet the definition itself still loads, which is enough to check
    // values. Each default_colors[] line appends one colour.
    auto* truck = static_cast<driveable_vehicle_data_u*>(load_definition(
        "driveable_vehicle_data", "t", " default_colors[]: (255, 128, 0, 255)\n default_colors[]: (0, 0, 51, 0)\n"));
    ASSERT_NE(truck, nullptr);
    ASSERT_EQ(truck->default_colors.count(), 2u);
    EXPECT_FLOAT_EQ(truck->default_colors[0].x, 1.0f);
    // 128 / 255 = 0.50196, and the 51 of the second colour gives 51 / 255 = 0.2.
    EXPECT_NEAR(truck->default_colors[0].y, 0.50196f, 1e-5f);
    EXPECT_EQ(truck->default_colors[0].z, 0.0f);
    EXPECT_FLOAT_EQ(truck->default_colors[1].z, 0.2f);
    EXPECT_EQ(truck->tank_size, 100u);
    EXPECT_EQ(truck->avg_consumption, 49.0f);
    EXPECT_EQ(truck->wheel_mass, 100.0f);
    EXPECT_EQ(truck->truck_mass, 1506.0f);
    EXPECT_EQ(truck->truck_wheel_stiffness, 60240.0f);
    EXPECT_EQ(truck->truck_wheel_damping, 1506.0f);
    EXPECT_TRUE(truck->attachable);
    EXPECT_EQ(test::model_token_text(truck->head_light_part), default_head_light_part);

    // 90 degrees is pi / 2 radians. With no key the default applies, 1.884956 radians, which
    // equals 108 degrees.
    for (const auto& [text, radians] : std::vector<std::pair<std::string, float>>{
             {" max_trailer_truck_angle: 90\n", 1.5707964f}, {"", 1.884956f}}) {
        // From here on the truck pointer above must not be used, as its owner is gone.
        storage_.reset();
        auto* trailer = static_cast<trailer_vehicle_data_u*>(load_definition("trailer_vehicle_data", "a", text));
        ASSERT_NE(trailer, nullptr);
        EXPECT_FLOAT_EQ(trailer->max_trailer_truck_angle, radians) << text;
    }
    storage_.reset();
    // A truck's camera links take the vehicle cameras, loaded before.
    owner_array_t<unit_t> camera_units;
    // camera_units owns the camera and has to outlive the storage whose definition links to it.
    ASSERT_TRUE(load_list("/def/cameras.kul", "vehicle_camera : cam.behind { camera_fov: 70 }\n", camera_units));
    put_units("/vehicle/cameras.kul", "driveable_vehicle_data : cam.truck { behind_camera: cam.behind }\n");
    owner_ptr_t<vehicle_storage_u> cameras(create_default_unit<vehicle_storage_u>());
    ASSERT_TRUE(cameras->load_file("/vehicle/cameras.kul", &driveable_vehicle_data_u::descriptor));
    ASSERT_EQ(cameras->vehicles.count(), 1u);
    auto* behind = static_cast<vehicle_camera_u*>(camera_units.at(0));
    EXPECT_EQ(behind->camera_fov, 70.0f);
    // Comparing pointers shows that the link leads to the very camera loaded above, not to another
    // unit with equal values.
    EXPECT_EQ(static_cast<driveable_vehicle_data_u*>(cameras->vehicles.at(0))->behind_camera.get(), behind);
    // The linking definition goes first, while the camera it points to still exists.
    cameras.reset();

    auto* car = static_cast<traffic_vehicle_data_u*>(load_definition("traffic_vehicle_data", "car", ""));
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->probability, 100u);
    EXPECT_EQ(car->speed_class, 1u);
    // The opposite of the truck's default, which is attachable.
    EXPECT_FALSE(car->attachable);
    EXPECT_EQ(car->allowed_count, traffic_vehicle_data_u::unlimited_count);
}

}  // namespace
}  // namespace zarel
