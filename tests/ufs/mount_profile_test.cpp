/*
 * Mounts numbered profiles and single devices on the root device, then checks which slot owns each
 * device, its mount point and its priority, and what reads and writes reach through it. The
 * fixture tests use real folders and zip archives in a temporary tree, with the working directory
 * moved inside it. The slots own the mounted devices while the root device only lists pointers to
 * them, so slots are released before the file system shuts down. Log messages are captured and
 * compared as text, so rewording a message breaks a test.
 */
#include "ufs/mount_profile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/cipher.h"
#include "ufs/fs.h"
#include "ufs/uberfs_device.h"
#include "ufs/zip_device.h"
#include "ufs/zip_writer.h"

namespace zarel {
namespace {

using test::recording_handler_t;
using test::temp_folder_t;

// The working directory is a program folder two levels down in a tree of the
// test's own, so that "../../" rows land in the tree and never in the build.
class mount_profile_test : public ::testing::Test {
protected:
    // The old working directory is saved before anything changes, since TearDown returns to it.
    // From bin/x64 a row such as "../../base.vkp" names base.vkp directly under the tree. A failed
    // ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
        std::filesystem::create_directories(tree_ / "bin/x64");
        ASSERT_EQ(chdir((tree_ / "bin/x64").c_str()), 0);
        fs_startup();
        root_ = fs_uberfs_device();
    }
    void TearDown() override
    {
        // Every slot is released, empty ones included, while the root device still exists to drop
        // the mounts. Leaving the tree comes last, and tree_ deletes the folder only when the
        // fixture itself is destroyed.
        for (uint32_t i = 0; i < slots_.size(); ++i)
            release_fs_device_slot(slots_, i);
        fs_shutdown();
        ASSERT_EQ(chdir(saved_), 0);
    }

    // Writes a zip with a single member into the tree. A failed ASSERT ends only this helper, so
    // the calling test goes on and fails at its next check.
    void put_archive(const std::string& name, const std::string& member, const std::string& text)
    {
        zip_writer_t writer;
        writer.add_file(member, text);
        ASSERT_TRUE(writer.write((tree_ / name).c_str()));
    }
    std::string read(const char* path)
    {
        std::vector<uint8_t> bytes;
        return load_file_to_memory(path, bytes) ? std::string(bytes.begin(), bytes.end()) : "<none>";
    }

    char saved_[4096] = {};
    temp_folder_t tree_;
    uberfs_device_t* root_ = nullptr;
    // Declared after tree_, so it is destroyed before the folder its devices read from is removed.
    fs_device_slots_t slots_;
    recording_handler_t log_;
};

// The first try runs without the archive: it must log a single error and leave both the mounts and
// the slots empty, so that the same slots can be used for the second try.
TEST_F(mount_profile_test, profile_0_mounts_base_vkp_two_levels_up_and_fails_without_it)
{
    EXPECT_FALSE(mount_profile(0, slots_));
    ASSERT_EQ(log_.messages.size(), 1u);
    EXPECT_TRUE(log_.has("[ufs] Unable to mount required device! (../../base.vkp)", LOG_ERROR));
    EXPECT_TRUE(root_->mounts().empty());
    for (const auto& slot : slots_)
        EXPECT_EQ(slot, nullptr);

    put_archive("base.vkp", "autoexec.cfg", "echo hi\n");
    ASSERT_TRUE(mount_profile(0, slots_));
    ASSERT_EQ(root_->mounts().size(), 1u);
    // The archive goes to slot 5 at the empty mount point, which is why its member "autoexec.cfg"
    // is read as "/autoexec.cfg".
    EXPECT_EQ(root_->mounts()[0].device, slots_[5].get());
    EXPECT_EQ(root_->mounts()[0].priority, 50);
    EXPECT_EQ(root_->mounts()[0].mount_point, "");
    EXPECT_NE(dynamic_cast<zip_device_t*>(slots_[5].get()), nullptr);
    EXPECT_EQ(read("/autoexec.cfg"), "echo hi\n");

    // Mounting again refills the slot: still one mount, of the new device.
    fs_device_t* first = slots_[5].get();
    ASSERT_TRUE(mount_profile(0, slots_));
    ASSERT_EQ(root_->mounts().size(), 1u);
    EXPECT_EQ(root_->mounts()[0].device, slots_[5].get());
    // The second mount has replaced the device that first points to, so only the address may be
    // compared; it must not be dereferenced.
    EXPECT_NE(slots_[5].get(), first);
}

// The maps the editor saved beside the archive are read above it, once
// their folder exists.
TEST_F(mount_profile_test, saved_maps_are_read_above_the_archive_once_their_folder_exists)
{
    put_archive("base.vkp", "map/a.mbd", "shipped");
    ASSERT_TRUE(mount_profile(0, slots_));
    // Without the folder the call returns false and leaves slot 0 empty, so the archive's copy
    // goes on answering.
    EXPECT_FALSE(mount_saved_maps(slots_));
    EXPECT_EQ(slots_[0], nullptr);
    EXPECT_EQ(read("/map/a.mbd"), "shipped");

    std::filesystem::create_directories(tree_ / "base/map");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read through the mount.
    std::ofstream(tree_ / "base/map/a.mbd") << "saved";
    ASSERT_TRUE(mount_saved_maps(slots_));
    ASSERT_NE(slots_[0], nullptr);
    EXPECT_EQ(read("/map/a.mbd"), "saved");
    // The editor's start asks again: still one mount of the folder.
    const size_t mounts = root_->mounts().size();
    // A repeated call still reports success, so a caller cannot tell a new mount from one that was
    // already there.
    EXPECT_TRUE(mount_saved_maps(slots_));
    EXPECT_EQ(root_->mounts().size(), mounts);
    // Read-only: the editor writes through a mount of its own.
    EXPECT_EQ(fs_root_device()->create("/map/b.mbd"), nullptr);
}

TEST_F(mount_profile_test, profile_6_makes_the_user_folder_and_skips_a_missing_optional_archive)
{
    // Without "../../rsrc" the first, required row fails and nothing after it runs.
    EXPECT_FALSE(mount_profile(6, slots_));
    EXPECT_TRUE(log_.has("[ufs] Unable to mount required device! (../../rsrc)", LOG_ERROR));
    EXPECT_FALSE(std::filesystem::exists(tree_ / "user"));

    std::filesystem::create_directories(tree_ / "rsrc");
    // Drops the error of the failed try, so the check below sees only what the second try logs.
    log_.messages.clear();
    ASSERT_TRUE(mount_profile(6, slots_));
    // The streamed text is evaluated only when the expectation fails, so messages[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(log_.messages.empty()) << log_.messages[0].first;
    EXPECT_TRUE(std::filesystem::is_directory(tree_ / "user"));
    EXPECT_NE(slots_[4], nullptr);
    EXPECT_NE(slots_[2], nullptr);
    // Slot 5 belongs to the optional archive: its absence leaves the slot empty, logs nothing and
    // does not fail the profile.
    EXPECT_EQ(slots_[5], nullptr);
    ASSERT_EQ(root_->mounts().size(), 2u);
    // The mounts are listed from the highest priority down, so 350 stands before 150.
    EXPECT_EQ(root_->mounts()[0].priority, 350);
    EXPECT_EQ(root_->mounts()[1].priority, 150);
    // Both rows are read-only.
    EXPECT_EQ(fs_root_device()->create("/x.cfg"), nullptr);
}

TEST_F(mount_profile_test, numbers_without_a_profile_mount_nothing)
{
    // An unknown number fails silently, unlike a missing required device, which logs an error. The
    // numbers include gaps between existing profiles (3 and 4 lie below 5) and one far past them.
    for (uint32_t number : {3u, 4u, 8u, 10u, 1000u}) {
        EXPECT_EQ(get_mount_profile(number), nullptr) << number;
        EXPECT_FALSE(mount_profile(number, slots_)) << number;
    }
    EXPECT_TRUE(root_->mounts().empty());
    EXPECT_TRUE(log_.messages.empty());
    // The two development profiles are the same rows.
    ASSERT_NE(get_mount_profile(5), nullptr);
    EXPECT_EQ(get_mount_profile(5)->rows, get_mount_profile(7)->rows);
    EXPECT_EQ(get_mount_profile(5)->count, 9u);
}

TEST_F(mount_profile_test, home_is_writable_at_home_above_the_read_only_data)
{
    put_archive("base.vkp", "x.cfg", "from the archive");
    ASSERT_TRUE(mount_profile(0, slots_));
    std::string home = tree_ / "Documents/Trovik";
    // Neither "Documents" nor the folder inside it exists yet, so the call has to create both
    // levels before it mounts them in slot 10.
    ASSERT_TRUE(mount_home_directory(home.c_str(), slots_));
    EXPECT_TRUE(log_.has("[ufs] Home directory: '" + home + "'.", LOG_INFO));
    EXPECT_TRUE(std::filesystem::is_directory(home));
    ASSERT_NE(slots_[10], nullptr);
    // Home comes first in the list because its 650 is above the archive's 50.
    EXPECT_EQ(root_->mounts()[0].device, slots_[10].get());
    EXPECT_EQ(root_->mounts()[0].mount_point, "/home");
    EXPECT_EQ(root_->mounts()[0].priority, 650);

    std::unique_ptr<file_t> file = fs_open_create("/home/x.cfg");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("mine", 4));
    // Closes the file, so that the written bytes are on disk before they are read back by two
    // routes.
    file.reset();
    EXPECT_EQ(test::read_text_file(home + "/x.cfg"), "mine");
    EXPECT_EQ(read("/home/x.cfg"), "mine");
    // Both devices hold an "x.cfg", yet neither hides the other: home answers only below "/home",
    // and the archive only at the top.
    EXPECT_EQ(read("/x.cfg"), "from the archive");
    EXPECT_EQ(fs_root_device()->create("/y.cfg"), nullptr);
}

TEST_F(mount_profile_test, the_temporary_folder_mounted_twice_leaves_one_mount)
{
    std::string temp = tree_ / "tmp";
    std::filesystem::create_directories(temp);
    // The variable ends in a slash, and get_temp_folder must hand the folder back without it.
    test::scoped_env_t tmpdir("TMPDIR", (temp + "/").c_str());
    std::string found;
    ASSERT_TRUE(get_temp_folder(found));
    EXPECT_EQ(found, temp);

    ASSERT_TRUE(mount_temp_directory(slots_));
    ASSERT_TRUE(mount_temp_directory(slots_));
    EXPECT_TRUE(log_.has("[ufs] Temporary directory: '" + temp + "'.", LOG_TRACE));
    ASSERT_EQ(root_->mounts().size(), 1u);
    // After two calls the single mount must belong to the device now in slot 9; a stale pointer
    // from the first call would show here.
    EXPECT_EQ(root_->mounts()[0].device, slots_[9].get());
    EXPECT_EQ(root_->mounts()[0].mount_point, "/temp");
    EXPECT_EQ(root_->mounts()[0].priority, 1);
    EXPECT_NE(fs_open_create("/temp/scratch.bin"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(temp + "/scratch.bin"));

    test::scoped_env_t missing("TMPDIR", (temp + "/gone").c_str());
    // A temporary folder that does not exist fails the mount, whereas a missing home folder is
    // created.
    EXPECT_FALSE(mount_temp_directory(slots_));
}

TEST_F(mount_profile_test, home_path_is_the_documents_folder_and_the_title)
{
    test::scoped_env_t home("HOME", tree_.path().c_str());
    test::scoped_env_t config("XDG_CONFIG_HOME", (tree_ / "config").c_str());
    std::filesystem::create_directories(tree_ / "config");
    // A folder written with a trailing backslash still joins with one "/".
    test::write_text_file(tree_ / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + tree_.path() + "/My Docs\\\"\n");
    std::string path;
    // The file holds the line XDG_DOCUMENTS_DIR="<tree>/My Docs\", where the backslash is the last
    // character of the value. It is dropped before "/" and the title are added, giving "<tree>/My
    // Docs/Trovik".
    ASSERT_TRUE(get_home_path(path, "Trovik"));
    EXPECT_EQ(path, tree_.path() + "/My Docs/Trovik");

    test::scoped_env_t no_home("HOME", nullptr);
    // Fails without HOME even though the config folder still names a documents folder.
    EXPECT_FALSE(get_home_path(path, "Trovik"));
}

TEST_F(mount_profile_test, unusable_devices_give_null_with_their_messages)
{
    // An unknown device type gives null and an error, while the missing folders below give null
    // alone.
    EXPECT_EQ(create_fs_device(7, "x", true), nullptr);
    EXPECT_TRUE(log_.has("Error creating FS device!", LOG_ERROR));
    // A missing folder is no device, without a message of its own.
    size_t before = log_.messages.size();
    EXPECT_EQ(mount_fs_device(true, "../../nowhere", 0, "", 10), nullptr);
    EXPECT_EQ(mount_fs_device(true, "../../nowhere", 1, "/manifest", 10), nullptr);
    EXPECT_EQ(log_.messages.size(), before);

    const char junk[] = "not an archive at all";
    // The junk is 22 bytes, its terminating zero included. Bytes that are present but no archive
    // are logged as "not valid"; a null pointer with size 0 takes the other error path, "error
    // binding".
    EXPECT_EQ(mount_romfs(junk, sizeof junk, "", 55), nullptr);
    EXPECT_TRUE(log_.has("UFS: romfs device not valid!", LOG_ERROR));
    EXPECT_EQ(mount_romfs(nullptr, 0, "", 55), nullptr);
    EXPECT_TRUE(log_.has("UFS: error binding romfs", LOG_ERROR));
    EXPECT_TRUE(root_->mounts().empty());
}

TEST_F(mount_profile_test, the_embedded_archive_holds_scrambled_definitions)
{
    // The caller owns this device directly and no slot holds it, so TearDown will not release it.
    // The test has to unmount it before the pointer goes out of scope.
    std::unique_ptr<fs_device_t> embedded = mount_embedded_archive();
    ASSERT_NE(embedded, nullptr);
    ASSERT_EQ(root_->mounts().size(), 1u);
    EXPECT_EQ(root_->mounts()[0].priority, 55);

    // Stored scrambled, read back as text.
    std::vector<uint8_t> raw;
    ASSERT_NE(load_file_to_memory("/def/build.def", raw), nullptr);
    // The 6 returned here is also the number of bytes by which the stored form is longer than the
    // text, as the length check further down confirms.
    EXPECT_EQ(cipher_check_header(raw.data(), raw.size(), nullptr), 6u);
    cipher_text_t text = cipher_read_file("/def/build.def");
    ASSERT_NE(text, nullptr);
    // Built from pointer and length, so the check does not depend on the text ending in a zero.
    std::string plain(cipher_text_data(text.get()), cipher_text_length(text.get()));
    EXPECT_NE(plain.find("def build {"), std::string::npos) << plain;
    EXPECT_EQ(cipher_text_length(text.get()) + 6, raw.size());
    root_->unmount(embedded.get());
}

TEST(mount_profile_death, a_slot_past_the_end_is_a_broken_contract)
{
    // The "threadsafe" style runs the dying statement in a fresh run of the test program, so
    // threads started by earlier tests cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs_device_slots_t slots;
    EXPECT_DEATH(release_fs_device_slot(slots, 20), "device slot index out of range");
}

}  // namespace
}  // namespace zarel
