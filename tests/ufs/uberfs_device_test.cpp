/*
 * Exercises the root device that joins several mounted devices into one tree of paths: lookup by
 * priority, writing, merged listings, symlinks, path spelling and extra packages. The base fixture
 * mounts temporary folders, and a derived one adds a zip package that has entries under home.
 * Requests enter through the fs_ functions or the root device, and writes are checked on disk as
 * well. The tests own the mounted devices, so each must be unmounted before it is destroyed and
 * before the file system shuts down.
 */
#include "ufs/uberfs_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ufs/zip_device.h"
#include "ufs/zip_writer.h"

namespace zarel {
namespace {

using test::recording_handler_t;
using test::temp_folder_t;

// Takes a plain pointer so that callers can pass open_read(...).get(): the temporary owner lives
// until the whole expression ends. A missing file and a failed read give different marker strings.
std::string read_all(file_t* file)
{
    if (!file)
        return "<none>";
    std::string bytes(size_t(file->get_size()), '\0');
    // An empty file skips the read and gives an empty string, so no request for zero bytes is
    // made.
    if (!bytes.empty() && !read_at_position(file, bytes.data(), bytes.size(), 0))
        return "<read failed>";
    return bytes;
}

// Three folders mounted as the game mounts its data: two overlapping ones at
// the empty mount point and a writable home at "/home".
class uberfs_device_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, because the folder devices are built on the IO system that it starts.
        fs_startup();
        root_ = fs_uberfs_device();
        ASSERT_NE(root_, nullptr);
        ASSERT_EQ(fs_root_device(), root_);
        put("low/def/a.kul", "low");
        put("low/def/only_low.kul", "only low");
        put("high/def/a.kul", "high");
        put("high/def/sub/x.kul", "x");
        put("home/profile.cfg", "profile");
        low_ = make_folder_device("low", true);
        high_ = make_folder_device("high", true);
        home_ = make_folder_device("home", false);
        // Mounted in the order 50, 650, 450, so a lookup that followed the order of the calls
        // would fail the tests.
        root_->mount(low_.get(), "", 50);
        root_->mount(home_.get(), "/home", 650);
        root_->mount(high_.get(), "", 450);
    }
    void TearDown() override
    {
        // Some tests unmount a device themselves, and unmounting one that is not mounted logs an
        // error, so only devices still in the list are unmounted.
        for (fs_device_t* device : {low_.get(), high_.get(), home_.get()})
            if (std::any_of(root_->mounts().begin(), root_->mounts().end(), [&](auto& m) { return m.device == device; }))
                root_->unmount(device);
        fs_shutdown();
    }

    // The first part of the name picks the device: "low/def/a.kul" is seen as "/def/a.kul", and
    // "home/profile.cfg" as "/home/profile.cfg".
    void put(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(folder_ / name).parent_path());
        test::write_text_file(folder_ / name, bytes);
    }
    std::unique_ptr<native_device_t> make_folder_device(const std::string& name, bool read_only)
    {
        return std::make_unique<native_device_t>(fs_io_system(), folder_ / name, read_only);
    }
    // Marks directories with a trailing "/" so that one string shows both name and type. The
    // entries keep the order of the listing, so tests that expect several names sort them first.
    std::vector<std::string> names(const char* path, bool full_paths)
    {
        std::vector<std::string> out;
        std::unique_ptr<fs_dir_list_t> listing = root_->list(path, full_paths);
        for (const fs_dir_entry_t& entry : *listing)
            out.push_back(entry.name + (entry.type == FS_ENTRY_DIRECTORY ? "/" : ""));
        return out;
    }

    temp_folder_t folder_;
    recording_handler_t log_;
    uberfs_device_t* root_ = nullptr;
    std::unique_ptr<native_device_t> low_, high_, home_;
};

TEST_F(uberfs_device_test, higher_priority_answers_first)
{
    ASSERT_EQ(root_->mounts().size(), 3u);
    // The list runs 650, 450, 50, whatever the order of mounting.
    EXPECT_EQ(root_->mounts()[0].priority, 650);
    EXPECT_EQ(root_->mounts()[2].priority, 50);
    EXPECT_EQ(read_all(fs_open_read("/def/a.kul").get()), "high");
    EXPECT_EQ(read_all(fs_open_read("/def/only_low.kul").get()), "only low");
    EXPECT_EQ(read_all(fs_open_read("/home/profile.cfg").get()), "profile");
    // Ranges pick the devices that may answer.
    EXPECT_EQ(read_all(root_->open_read_ranged("/def/a.kul", {0, 100}).get()), "low");
    // None of the priorities 650, 450 and 50 lies within 500 to 600, so nothing may answer
    // although the file exists twice.
    EXPECT_EQ(root_->open_read_ranged("/def/a.kul", {500, 600}), nullptr);

    root_->unmount(high_.get());
    EXPECT_EQ(read_all(fs_open_read("/def/a.kul").get()), "low");
    log_.messages.clear();
    // The device is already gone, so this second call must only log an error and leave the other
    // mounts alone.
    root_->unmount(high_.get());
    EXPECT_TRUE(log_.has("Error unmounting device: device not found!", LOG_ERROR));
}

TEST_F(uberfs_device_test, writes_skip_read_only_devices)
{
    auto created = root_->create("/home/x.cfg");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->write("new", 3));
    // Closes the file before its content is checked on disk.
    created.reset();
    EXPECT_EQ(test::read_text_file(folder_ / "home/x.cfg"), "new");
    // Only the two read-only folders serve the top level, so there is no device to create the file
    // on.
    EXPECT_EQ(root_->create("/x.cfg"), nullptr);
    EXPECT_FALSE(root_->make_directory("/newdir"));
    // "/home/a" does not exist yet, so both levels are made by one call.
    EXPECT_TRUE(root_->make_directory("/home/a/b"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "home/a/b"));
    EXPECT_TRUE(root_->rename("/home/x.cfg", "/home/a/y.cfg"));
    EXPECT_EQ(test::read_text_file(folder_ / "home/a/y.cfg"), "new");
    // The new name lies outside "/home", where only read-only devices answer, so the rename is
    // refused and the file stays for the remove below.
    EXPECT_FALSE(root_->rename("/home/a/y.cfg", "/def/y.cfg"));
    EXPECT_TRUE(root_->remove("/home/a/y.cfg"));
    EXPECT_TRUE(root_->remove_directory("/home/a/b"));
    EXPECT_FALSE(root_->remove("/def/a.kul"));
}

TEST_F(uberfs_device_test, mount_points_match_whole_components)
{
    put("low/homework/essay.txt", "essay");
    put("home/work/task.txt", "task");
    // /homework belongs to the devices at the empty mount point, not to /home.
    EXPECT_EQ(read_all(fs_open_read("/homework/essay.txt").get()), "essay");
    // Cutting the bare text "/home" from this path would leave "work/task.txt", which does exist
    // in the home folder. Null proves that the match ends at a component boundary.
    EXPECT_EQ(root_->open_read("/homework/task.txt"), nullptr);
    EXPECT_EQ(read_all(fs_open_read("/home/work/task.txt").get()), "task");

    struct case_t {
        const char* path;
        bool found;
        uint32_t type;
    } cases[] = {
        {"", true, FS_ENTRY_DIRECTORY},         {"/home", true, FS_ENTRY_DIRECTORY},
        {"/home/", true, FS_ENTRY_DIRECTORY},   {"/def", true, FS_ENTRY_DIRECTORY},
        {"/def/a.kul", true, FS_ENTRY_FILE},    {"/homework", true, FS_ENTRY_DIRECTORY},
        {"/hom", false, 0},                     {"/missing", false, 0},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.path);
        fs_stat_t info;
        EXPECT_EQ(root_->stat(c.path, &info), c.found);
        if (c.found) {
            EXPECT_EQ(info.type, c.type);
        }
    }

    // A mount point deeper down shows its folders wherever no device has them.
    fs_device_t* extra = low_.get();
    // low_ is now mounted at two places at once, so the same file is reached as "/def/a.kul" and
    // as "/mods/extra/def/a.kul".
    root_->mount(extra, "/mods/extra", 10);
    fs_stat_t info;
    // No device holds a "mods" folder; it is found only because a mount point passes through it.
    EXPECT_TRUE(root_->stat("/mods", &info));
    EXPECT_EQ(info.type, uint32_t(FS_ENTRY_DIRECTORY));
    EXPECT_EQ(read_all(fs_open_read("/mods/extra/def/a.kul").get()), "low");
    EXPECT_EQ(names("/mods", false), std::vector<std::string>{"extra/"});
    EXPECT_EQ(names("/mods", true), std::vector<std::string>{"/mods/extra/"});
    root_->unmount(extra);
}

TEST_F(uberfs_device_test, listings_merge_without_duplicates)
{
    std::vector<std::string> def = names("/def", false);
    std::sort(def.begin(), def.end());
    // "a.kul" lies in both low and high but is listed once, while names found in just one of them
    // are kept.
    EXPECT_EQ(def, (std::vector<std::string>{"a.kul", "only_low.kul", "sub/"}));

    std::vector<std::string> top = names("", false);
    std::sort(top.begin(), top.end());
    // "home/" comes from the mount point, since neither folder mounted at the top contains one.
    EXPECT_EQ(top, (std::vector<std::string>{"def/", "home/"}));
    std::vector<std::string> top_full = names("/", true);
    std::sort(top_full.begin(), top_full.end());
    EXPECT_EQ(top_full, (std::vector<std::string>{"/def/", "/home/"}));

    EXPECT_EQ(names("/home", true), std::vector<std::string>{"/home/profile.cfg"});
    EXPECT_TRUE(root_->list("/nothing", false)->empty());

    fs_dir_list_t files;
    // Goes down into subfolders and keeps only names with the given extension, so "sub" itself is
    // not counted but the file in it is.
    list_directory(files, "/def", ".kul");
    EXPECT_EQ(files.size(), 3u);  // a.kul once, only_low.kul, sub/x.kul
}

TEST_F(uberfs_device_test, symlinks_rewrite_prefixes_inside_the_namespace)
{
    put("high/new/x.txt", "moved");
    // A target below its own location would match the link again after each rewrite, "/a/x"
    // becoming "/a/b/x" and then "/a/b/b/x", so it is refused.
    EXPECT_FALSE(root_->add_symlink("/a", "/a/b"));
    EXPECT_TRUE(log_.has("[ufs] Symlink creation failure, location (/a) is a prefix of the target (/a/b)!", LOG_ERROR));
    EXPECT_TRUE(root_->add_symlink("/old", "/new"));
    EXPECT_EQ(read_all(fs_open_read("/old/x.txt").get()), "moved");
    std::string out;
    EXPECT_TRUE(root_->resolve_symlinks("/old/x.txt", out));
    EXPECT_EQ(out, "/new/x.txt");
    // "/oldies" merely begins with the same letters as "/old"; links match whole components, as
    // mount points do.
    EXPECT_FALSE(root_->resolve_symlinks("/oldies/x.txt", out));

    EXPECT_TRUE(root_->add_symlink("/top", "/"));
    EXPECT_TRUE(root_->resolve_symlinks("/top/def/a.kul", out));
    // With "/" as the target the location is simply cut off, and no doubled separator is left at
    // the front.
    EXPECT_EQ(out, "/def/a.kul");

    // Refused are targets with a ".." component, even "/a/../b" which stays inside, and locations
    // or targets that do not begin with "/".
    for (auto [location, target] : {std::pair{"/up", "/a/../../etc"}, std::pair{"/down", "/a/../b"}, std::pair{"/rel", "def"}, std::pair{"no_slash", "/def"}}) {
        SCOPED_TRACE(location);
        EXPECT_FALSE(root_->add_symlink(location, target));
        EXPECT_TRUE(log_.has_prefix("[ufs] Symlink refused"));
    }
}

TEST_F(uberfs_device_test, symlinks_file_registers_each_line)
{
    // The first two words of a line are location and target, and further words are ignored. The
    // empty line and the one with a single word are skipped, tabs and repeated spaces separate
    // words, and the carriage return is not part of the target.
    put("high/symlinks.txt", "/old /def extra words\n\n/lonely\n\t/bad   /bad/inner\r\n/x ../up\n");
    put("high/def/y.txt", "y");
    // Returns true although two lines fail: a bad line is logged and the remaining ones are still
    // handled.
    EXPECT_TRUE(register_symlinks_file(root_));
    EXPECT_TRUE(log_.has("[ufs] registered symlink from /old to /def", LOG_INFO));
    EXPECT_TRUE(log_.has("[ufs] failed to create symlink from /bad to /bad/inner", LOG_ERROR));
    EXPECT_TRUE(log_.has("[ufs] failed to create symlink from /x to ../up", LOG_ERROR));
    EXPECT_EQ(root_->symlinks().size(), 1u);
    EXPECT_EQ(read_all(fs_open_read("/old/y.txt").get()), "y");

    std::filesystem::remove(folder_ / "high/symlinks.txt");
    uberfs_device_t empty;
    // A missing symlinks file counts as success, since having no links is a normal state.
    EXPECT_TRUE(register_symlinks_file(&empty));
}

TEST_F(uberfs_device_test, long_and_escaping_paths_are_refused)
{
    put("outside.txt", "secret");
    // 6 characters of "/home/", 300 of "d" and 6 of "/f.cfg" make the 312 named in the message.
    std::string deep = "/home/" + std::string(300, 'd') + "/f.cfg";
    EXPECT_EQ(root_->create(deep.c_str()), nullptr);
    EXPECT_TRUE(log_.has_prefix("[ufs] path too long, refused (312 characters, at most 255)"));
    // A path cut to 255 characters would have left a folder of 249 "d" in home; the path must be
    // refused whole, not shortened.
    EXPECT_FALSE(std::filesystem::exists(folder_ / ("home/" + std::string(255 - 6, 'd'))));

    log_.messages.clear();
    // Joined to the low folder this would name outside.txt, which exists beside it, so null shows
    // a refusal and not just a missing file.
    EXPECT_EQ(root_->open_read("/../outside.txt"), nullptr);
    EXPECT_EQ(root_->open_read("/home/../../outside.txt"), nullptr);
    // This would end at a file that exists inside the tree, but any ".." component is refused
    // wherever it leads.
    EXPECT_EQ(root_->open_read("/home/../def/a.kul"), nullptr);
    EXPECT_FALSE(root_->stat("/def/..", nullptr));
    EXPECT_TRUE(root_->list("/def/..", false)->empty());
    EXPECT_TRUE(log_.has("[ufs] path with a \"..\" component refused (/home/../../outside.txt)", LOG_ERROR));
    EXPECT_TRUE(log_.has("[ufs] path with a \"..\" component refused (/home/../def/a.kul)", LOG_ERROR));
}

// A package holding "home/..." must not answer for the player's files:
// reads of "/home" would then differ from what the game writes there.
class uberfs_home_package_test : public uberfs_device_test {
protected:
    void SetUp() override
    {
        // Runs first because the package is mounted on the root device that the base fixture
        // prepares.
        uberfs_device_test::SetUp();
        // Differs in text and length from the package's copy, 6 bytes against 12, so both reads
        // and sizes tell which one answered.
        put("home/config.cfg", "player");
        std::string mod = folder_ / "mod";
        std::filesystem::create_directories(mod);
        zip_writer_t writer;
        writer.add_file("home/config.cfg", "from package", false);
        writer.add_file("home/only_packed.cfg", "from package", false);
        writer.add_file("home/sub/deeper/packed.cfg", "from package", false);
        writer.add_file("homework/essay.txt", "packed essay", false);
        writer.add_file("def/a.kul", "package", false);
        ASSERT_TRUE(writer.write((mod + "/p.zip").c_str()));
        ASSERT_EQ(mount_extra_packages(mod.c_str(), owned_), 1);
    }
    void TearDown() override
    {
        // Unmounting comes first because the root device lists these devices by pointer and would
        // otherwise keep pointers to destroyed ones.
        for (auto& device : owned_)
            root_->unmount(device.get());
        // The packages read through the IO system, which goes with the file system.
        owned_.clear();
        uberfs_device_test::TearDown();
    }
    std::vector<std::string> sorted_names(const std::string& path, bool full_paths)
    {
        std::vector<std::string> out = names(path.c_str(), full_paths);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<std::unique_ptr<fs_device_t>> owned_;
};

TEST_F(uberfs_home_package_test, extra_packages_never_answer_for_home)
{
    EXPECT_EQ(read_all(fs_open_read("/home/config.cfg").get()), "player");
    // Home has no file of this name, so the package would be the only one to answer; it must stay
    // silent even without a rival.
    EXPECT_EQ(root_->open_read("/home/only_packed.cfg"), nullptr);
    EXPECT_FALSE(root_->stat("/home/only_packed.cfg", nullptr));
    std::vector<std::string> home = names("/home", false);
    std::sort(home.begin(), home.end());
    EXPECT_EQ(home, (std::vector<std::string>{"config.cfg", "profile.cfg"}));
    // What is written there is what is read back.
    auto file = root_->create("/home/config.cfg");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("saved", 5));
    file.reset();
    // "saved" is one byte shorter than "player", so create must have emptied the old file:
    // leftover content would read "savedr".
    EXPECT_EQ(read_all(fs_open_read("/home/config.cfg").get()), "saved");
    // Every other path is still the package's.
    EXPECT_EQ(read_all(fs_open_read("/def/a.kul").get()), "package");
    // The package loses only the "/home" component, so its "homework" folder is still served.
    EXPECT_EQ(read_all(fs_open_read("/homework/essay.txt").get()), "packed essay");
}

// However "/home" is spelled (doubled separators, "." components, a trailing
// separator), every operation reaches the home folder and never the package.
TEST_F(uberfs_home_package_test, every_spelling_of_home_is_the_home_folder)
{
    // Each round removes what it creates, because the next one expects the listing to hold exactly
    // the same two names again.
    for (const std::string home : {"//home", "///home/", "/./home", "/home/.", "//./home//"}) {
        SCOPED_TRACE(home);
        EXPECT_EQ(read_all(root_->open_read((home + "/config.cfg").c_str()).get()), "player");
        EXPECT_EQ(root_->open_read((home + "//only_packed.cfg").c_str()), nullptr);
        fs_stat_t info{};
        EXPECT_TRUE(root_->stat((home + "/./config.cfg").c_str(), &info));
        EXPECT_EQ(info.size, 6u);  // "player", not the package's text
        EXPECT_FALSE(root_->stat((home + "/only_packed.cfg").c_str(), nullptr));
        // At this point "sub" exists only inside the package, so finding it would mean that the
        // package answered for home.
        EXPECT_FALSE(root_->stat((home + "/sub").c_str(), nullptr));
        EXPECT_EQ(sorted_names(home, false), (std::vector<std::string>{"config.cfg", "profile.cfg"}));
        // Full paths come back in the canonical spelling, not in the one that was asked for.
        EXPECT_EQ(sorted_names(home + "/", true), (std::vector<std::string>{"/home/config.cfg", "/home/profile.cfg"}));

        std::unique_ptr<file_t> file = root_->create((home + "//new.cfg").c_str());
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->write("a", 1));
        // append opens the file while the first handle is still open; the assignment then closes
        // that one. The end is taken from get_size afterwards, so "b" lands behind "a".
        file = root_->append((home + "/./new.cfg").c_str());
        ASSERT_NE(file, nullptr);
        file->set_position(file->get_size());
        EXPECT_TRUE(file->write("b", 1));
        file.reset();
        EXPECT_EQ(test::read_text_file(folder_ / "home/new.cfg"), "ab");
        EXPECT_TRUE(root_->rename((home + "/new.cfg").c_str(), (home + "//moved.cfg").c_str()));
        EXPECT_EQ(test::read_text_file(folder_ / "home/moved.cfg"), "ab");
        EXPECT_TRUE(root_->remove((home + "/./moved.cfg").c_str()));
        EXPECT_FALSE(std::filesystem::exists(folder_ / "home/moved.cfg"));

        EXPECT_TRUE(root_->make_directory((home + "//sub/./deeper").c_str()));
        EXPECT_TRUE(std::filesystem::is_directory(folder_ / "home/sub/deeper"));
        // The inner folder goes first, so that "sub" is empty when it is removed in turn.
        EXPECT_TRUE(root_->remove_directory((home + "/sub//deeper/").c_str()));
        EXPECT_TRUE(root_->remove_directory((home + "/./sub").c_str()));
        EXPECT_FALSE(std::filesystem::exists(folder_ / "home/sub"));
    }
    // Other paths are looked up in the same one spelling.
    EXPECT_EQ(read_all(root_->open_read("//def/./a.kul").get()), "package");
    EXPECT_EQ(root_->open_read("//home/../def/a.kul"), nullptr);
}

TEST_F(uberfs_device_test, extra_packages_mount_above_the_data_in_name_order)
{
    std::string mod = folder_ / "mod";
    // A directory whose name ends like a package must not be mounted or counted.
    std::filesystem::create_directories(mod + "/folder.zip");
    // Name order ignores letter case: a.zip comes before B.vkp.
    for (const char* name : {"B.vkp", "a.zip"}) {
        zip_writer_t writer;
        // The member's text is the package's own name, so reading "/def/a.kul" tells which package
        // won.
        writer.add_file("def/a.kul", name, true);
        ASSERT_TRUE(writer.write((mod + "/" + name).c_str()));
    }
    test::write_text_file(mod + "/c.txt", "not a package");
    // Has a package's extension but no valid content: it is logged as failed and left out of both
    // the count and owned, whereas c.txt is passed over for its extension.
    test::write_text_file(mod + "/broken.vkp", "not a zip");

    std::vector<std::unique_ptr<fs_device_t>> owned;
    EXPECT_EQ(mount_extra_packages(mod.c_str(), owned), 2);
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_TRUE(log_.has("Mounting extra package: " + mod + "/a.zip", LOG_INFO));
    EXPECT_TRUE(log_.has("Mount failed: " + mod + "/broken.vkp", LOG_ERROR));
    EXPECT_EQ(owned[0]->base_path, mod + "/a.zip");
    auto priority_of = [&](fs_device_t* device) {
        for (const auto& m : root_->mounts())
            if (m.device == device)
                return m.priority;
        // A device that is not mounted gives -1, which fails the check against 1000 below.
        return -1;
    };
    EXPECT_GE(priority_of(owned[0].get()), 1000);
    // Each package mounted later gets the next higher priority, so for equal paths the last name
    // in order answers.
    EXPECT_EQ(priority_of(owned[1].get()), priority_of(owned[0].get()) + 1);
    // The later name wins over the earlier one and over the game's data.
    EXPECT_EQ(read_all(fs_open_read("/def/a.kul").get()), "B.vkp");
    // owned is a local and is destroyed when the test ends, so the root device must drop its
    // pointers before that.
    for (auto& device : owned)
        root_->unmount(device.get());

    // A missing directory is told apart from a count of packages by the negative result.
    EXPECT_EQ(mount_extra_packages((folder_ / "none").c_str(), owned), -1);
    EXPECT_TRUE(log_.has("Extras directory '" + (folder_ / "none") + "' not found.", LOG_ERROR));
}

}  // namespace
}  // namespace zarel
