/*
 * Checks how load_unit_directory fills an array with units of one class from a folder, and what it
 * returns and logs when something goes wrong. Each test writes small unit files into a temporary
 * folder, loads them through a fresh default unit system and reads the array and the recorded log.
 * The fixture registers the unit types before a test loads anything, and releases the loaded units
 * before the system goes.
 */
#include "gamesup/management/core_resource_server.h"

#include <gtest/gtest.h>

#include "gamesup/camera/core_camera.h"
#include "gamesup/vehicle/physics_data.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "zlcore/collections/arrays/array_local.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class load_unit_directory_test : public testing::Test {
protected:
    void SetUp() override
    {
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        register_unit_type(bank_, &core_camera_u::descriptor);
        register_unit_type(bank_, &physics_data_u::descriptor);
    }
    void TearDown() override
    {
        // Order matters: the units are let go first, the deferred pass then destroys them, and
        // only after that can the system be deleted.
        loaded_.clear();
        run_deferred_unit_destruction();
        delete system_;
    }

    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    test::temp_folder_t folder_;
    test::native_root_t root_;
    test::recording_handler_t log_;
    owner_array_t<unit_base_t> loaded_;
};

// Only the ".kul" files of the folder itself are read, and of them only the
// units of the class; a file the reader refuses is named.
TEST_F(load_unit_directory_test, reads_the_class_from_the_unit_files_of_one_folder)
{
    folder_.put("chasis/a.kul", "KulNunit {\ncore_camera : .cam_a {\n camera_fov: 70\n}\n"
                                "physics_data : .phys {\n}\n}\n");
    folder_.put("chasis/b.kul", "KulNunit {\ncore_camera : .cam_b {\n}\n}\n");
    folder_.put("chasis/notes.txt", "KulNunit {\ncore_camera : .cam_c {\n}\n}\n");
    folder_.put("chasis/deeper/d.kul", "KulNunit {\ncore_camera : .cam_d {\n}\n}\n");
    // The class is not registered, so this file is refused, yet the load as a whole still returns
    // true.
    folder_.put("chasis/broken.kul", "KulNunit {\nno_such_class : .x {\n}\n}\n");

    ASSERT_TRUE(load_unit_directory(loaded_, &core_camera_u::descriptor, (folder_ / "chasis").c_str()));
    ASSERT_EQ(loaded_.count(), 2u);
    float fovs = 0.0f;
    for (uint32_t i = 0; i < loaded_.count(); ++i) {
        ASSERT_TRUE(unit_class_is_kind_of(loaded_[i].get(), &core_camera_u::descriptor));
        fovs += static_cast<core_camera_u*>(loaded_[i].get())->camera_fov;
    }
    // 70 from cam_a plus the 60 that cam_b has without setting camera_fov; a sum holds whichever
    // file is read first.
    EXPECT_EQ(fovs, 130.0f);
    EXPECT_TRUE(log_.has("Unable to load unit defined in " + (folder_ / "chasis/broken.kul"), LOG_ERROR));
}

// A destination that cannot grow keeps what it took and stops the load.
TEST_F(load_unit_directory_test, a_full_destination_stops_the_load)
{
    folder_.put("chasis/a.kul", "KulNunit {\ncore_camera : .cam_a {\n}\ncore_camera : .cam_b {\n}\n}\n");
    // Room for one of the two cameras. As a local it gives up its unit before TearDown runs the
    // deferred destruction.
    array_local_t<owner_ptr_t<unit_base_t>, 1> one;
    EXPECT_FALSE(load_unit_directory(one, &core_camera_u::descriptor, (folder_ / "chasis").c_str()));
    EXPECT_EQ(one.count(), 1u);
    EXPECT_TRUE(log_.has("can't add more units to array! (directory : " + (folder_ / "chasis") + ")", LOG_ERROR));
}

TEST_F(load_unit_directory_test, without_a_file_system_the_folder_cannot_be_listed)
{
    fs_set_root_device(nullptr);
    EXPECT_FALSE(load_unit_directory(loaded_, &core_camera_u::descriptor, "/def/vehicle/chasis"));
    EXPECT_TRUE(log_.has("can't init unit directory (/def/vehicle/chasis)", LOG_ERROR));
    // The root device outlives the test, so it is put back; the EXPECT checks above don't return
    // early and skip this.
    fs_set_root_device(fs_native_device());
}

}  // namespace
}  // namespace zarel
