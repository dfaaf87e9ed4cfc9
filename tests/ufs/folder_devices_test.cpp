/*
 * Checks the devices that put a disk folder behind "/" paths, working on real files in a temporary
 * folder. The base fixture starts the file system and borrows its root device; tests then call a
 * device directly or mount it on the root and go through that. The converter tests add a shell
 * script as the conversion tool: a lookup at the root reaches the converter, which runs the script
 * when the converted file is missing or stale, and the folder mounted below it then serves the
 * result. What the script was asked to do is read back from a file it appends to.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_folder.h"
#include "system/log.h"
#include "ufs/converter_device.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ufs/stat_list_device.h"
#include "ufs/uberfs_device.h"

namespace zarel {
namespace {

using test::recording_handler_t;
using test::temp_folder_t;
namespace fs = std::filesystem;

class folder_devices_test : public ::testing::Test {
protected:
    // The root device is fetched only after fs_startup, and the derived fixture relies on root_
    // being set here before it mounts anything.
    void SetUp() override
    {
        fs_startup();
        root_ = fs_uberfs_device();
    }
    void TearDown() override
    {
        // Mounts are raw pointers to devices owned elsewhere. Those held by a derived fixture are
        // still alive here, because members are destroyed after TearDown. A device local to a test
        // body is already gone by now, so such a test must unmount it itself.
        while (!root_->mounts().empty())
            root_->unmount(root_->mounts().front().device);
        fs_shutdown();
    }
    // Creates the parent folders first, so a nested name such as "tree/sub/b.txt" needs no
    // preparation.
    void put(const std::string& name, const std::string& bytes)
    {
        fs::create_directories(fs::path(folder_ / name).parent_path());
        test::write_text_file(folder_ / name, bytes);
    }

    temp_folder_t folder_;
    // Collects log messages; tests look them up with has() and clear them to show that a later
    // step logs nothing.
    recording_handler_t log_;
    // Borrowed from fs_uberfs_device, not deleted here.
    uberfs_device_t* root_ = nullptr;
};

TEST_F(folder_devices_test, stat_list_device_only_answers_stats_and_listings)
{
    put("tree/a.txt", "a");
    put("tree/sub/b.txt", "b");
    put("tree/.svn/entries", "");
    stat_list_device_t device(folder_ / "tree");
    EXPECT_TRUE(device.valid);
    EXPECT_TRUE(device.read_only);
    fs_stat_t info;
    ASSERT_TRUE(device.stat("/a.txt", &info));
    EXPECT_EQ(info.type, uint32_t(FS_ENTRY_FILE));
    EXPECT_EQ(info.size, 1u);
    EXPECT_FALSE(device.stat("/missing", &info));
    // On disk this path leads back to the a.txt that was just found, so the false result comes
    // from refusing "..", not from a missing file.
    EXPECT_FALSE(device.stat("/../tree/a.txt", &info));

    // With true, names come back with the listed folder's path in front ("/sub/b.txt"); with false
    // they are bare ("a.txt").
    auto listing = device.list("/sub", true);
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->size(), 1u);
    EXPECT_EQ((*listing)[0].name, "/sub/b.txt");
    auto top = device.list("", false);
    std::vector<std::string> names;
    for (auto& entry : *top)
        names.push_back(entry.name);
    // Folder iteration has no fixed order, hence the sort. The ".svn" folder made above must not
    // appear in the result.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));

    EXPECT_EQ(device.open_read("/a.txt"), nullptr);
    EXPECT_EQ(device.create("/c.txt"), nullptr);
    EXPECT_FALSE(device.remove("/a.txt"));
    EXPECT_FALSE(device.make_directory("/d"));
    // An absent folder still gives a valid device here, whereas native_device_t reports itself
    // invalid for one.
    EXPECT_TRUE(stat_list_device_t(folder_ / "absent").valid);
}

// A device over a folder joins what it is given onto the folder's path: a
// path without its leading "/" ("_secret/key.txt" on a device over
// ".../base") would reach the sibling folder ".../base_secret". The devices
// and the root refuse such paths; nothing beside the folder is read or changed.
TEST_F(folder_devices_test, paths_without_a_leading_slash_never_leave_the_folder)
{
    put("base/key.txt", "inside");
    put("base_secret/key.txt", "secret");
    // An empty folder, so that removing it would succeed if the path were joined: "…/base" +
    // "_secret/dir" names exactly this one.
    fs::create_directories(folder_ / "base_secret/dir");
    native_device_t writable(fs_io_system(), folder_ / "base", false);
    stat_list_device_t listing(folder_ / "base");
    root_->mount(&writable, "", 100);

    // Each entry returns true if the operation got through to the sibling folder. The targets of
    // open, stat, list, append and both removals really exist, so a refusal cannot be mistaken for
    // "not found". Rename starts from a good source, which leaves the target path as the only
    // reason to fail.
    const struct {
        const char* label;
        std::function<bool(fs_device_t&)> reached;
    } operations[] = {
        {"open", [](fs_device_t& d) { return d.open_read("_secret/key.txt") != nullptr; }},
        {"stat", [](fs_device_t& d) { return d.stat("_secret/key.txt", nullptr); }},
        {"list", [](fs_device_t& d) { auto entries = d.list("_secret", false); return entries && !entries->empty(); }},
        {"create", [](fs_device_t& d) { return d.create("_secret/new.txt") != nullptr; }},
        {"append", [](fs_device_t& d) { return d.append("_secret/key.txt") != nullptr; }},
        {"remove", [](fs_device_t& d) { return d.remove("_secret/key.txt"); }},
        {"make directory", [](fs_device_t& d) { return d.make_directory("_secret/made"); }},
        {"remove directory", [](fs_device_t& d) { return d.remove_directory("_secret/dir"); }},
        {"rename", [](fs_device_t& d) { return d.rename("/key.txt", "_secret/moved.txt"); }},
    };
    const std::pair<const char*, fs_device_t*> devices[] = {
        {"folder", &writable}, {"stat and list", &listing}, {"root", root_}};
    // Nine operations on three devices give 27 checks, and the labels tell which pair failed.
    for (const auto& [device_label, device] : devices)
        for (const auto& operation : operations)
            EXPECT_FALSE(operation.reached(*device)) << operation.label << " on " << device_label;

    // Return values alone could hide a side effect, so the disk is compared too: old contents
    // intact, nothing new created, and the source of the refused rename still in place.
    EXPECT_EQ(test::read_text_file(folder_ / "base_secret/key.txt"), "secret");
    for (const char* made : {"base_secret/new.txt", "base_secret/made", "base_secret/moved.txt"})
        EXPECT_FALSE(fs::exists(folder_ / made)) << made;
    EXPECT_TRUE(fs::exists(folder_ / "base_secret/dir"));
    EXPECT_EQ(test::read_text_file(folder_ / "base/key.txt"), "inside");
    EXPECT_TRUE(log_.has("[fs] path without a leading \"/\" refused (_secret/key.txt)", LOG_ERROR));
    // The same names as "/" paths are the folder's own.
    EXPECT_TRUE(root_->stat("/key.txt", nullptr));
    EXPECT_TRUE(listing.stat("/key.txt", nullptr));
    // The device is a local; left mounted, it would be a dangling pointer when TearDown empties
    // the root.
    root_->unmount(&writable);
}

// A converter of our own: it records its arguments and writes the converted
// file into the folder the tests mount as converted resources.
class converter_test : public folder_devices_test {
protected:
    void SetUp() override
    {
        folder_devices_test::SetUp();
        fs::create_directories(folder_ / "rsrc");
        fs::create_directories(folder_ / "dep");
        fs::create_directories(folder_ / "src");
        tool_ = folder_ / "resconvert";
        // The script appends its arguments, each followed by "|", as one line in "calls", before
        // it looks at "fail", so failing runs are recorded too. If "fail" exists it exits with 3
        // and writes nothing. Otherwise it writes "converted" to the "rsrc" folder plus its second
        // argument: "-quiet" "/a.tobj" produces rsrc/a.tobj.
        test::write_text_file(tool_, "#!/bin/sh\n"
                                     "printf '%s|' \"$@\" >> '" + (folder_ / "calls") + "'\n"
                                     "echo >> '" + (folder_ / "calls") + "'\n"
                                     "[ -f '" + (folder_ / "fail") + "' ] && exit 3\n"
                                     "printf converted > '" + (folder_ / "rsrc") + "'\"$2\"\n"
                                     "exit 0\n");
        // The tool is started as a program, which needs the execute permission.
        chmod(tool_.c_str(), 0755);
        converted_ = std::make_unique<native_device_t>(fs_io_system(), folder_ / "rsrc", true);
        dependencies_ = std::make_unique<native_device_t>(fs_io_system(), folder_ / "dep", true);
        sources_ = std::make_unique<native_device_t>(fs_io_system(), folder_ / "src", true);
        converter_ = std::make_unique<converter_device_t>(tool_);
        // The converter at 300 is asked before the converted folder at 150, so a file it has just
        // produced can be served in the same lookup.
        root_->mount(converter_.get(), "", 300);
        root_->mount(converted_.get(), "", 150);
        root_->mount(dependencies_.get(), "", 0);
        root_->mount(sources_.get(), "", 450);
    }

    // The full history since "calls" was last removed, one line per run, so the comparison also
    // proves how often the tool ran.
    std::string calls() { return test::read_text_file(folder_ / "calls"); }
    // Negative values lie in the past. Explicit times keep the staleness checks independent of how
    // fast the test runs.
    void set_time(const std::string& name, int seconds_from_now)
    {
        fs::last_write_time(folder_ / name, fs::file_time_type::clock::now() + std::chrono::seconds(seconds_from_now));
    }
    std::string read(const char* path)
    {
        std::vector<uint8_t> bytes;
        if (!load_file_to_memory(path, bytes))
            return "<none>";
        return std::string(bytes.begin(), bytes.end());
    }

    std::string tool_;
    // The root holds only raw pointers to these; the base TearDown unmounts them before they are
    // destroyed.
    std::unique_ptr<native_device_t> converted_, dependencies_, sources_;
    std::unique_ptr<converter_device_t> converter_;
};

TEST_F(converter_test, converts_missing_and_stale_resources_then_lets_lower_devices_serve)
{
    put("src/a.png", "source");
    // Only the first word of a line counts as a source path; the words after it, the carriage
    // returns and the blank line must be tolerated.
    put("dep/a.tobj.dep", "/a.png ignored words\r\n\r\n");

    // Missing converted form: the converter runs, the converted folder serves.
    EXPECT_EQ(read("/a.tobj"), "converted");
    EXPECT_EQ(calls(), "-quiet|/a.tobj|\n");
    // True means a conversion is needed; here the output is newer than its source.
    EXPECT_FALSE(check_converted_resource("/a.tobj"));

    set_time("src/a.png", -100);
    // The output at -50 is newer than the source at -100, so the next read must not add a call.
    set_time("rsrc/a.tobj", -50);
    EXPECT_EQ(read("/a.tobj"), "converted");
    EXPECT_EQ(calls(), "-quiet|/a.tobj|\n");

    // A touched source converts once more.
    set_time("src/a.png", -10);
    fs_stat_t info;
    // The source at -10 is now newer than the output at -50. A stat is enough to trigger the
    // conversion, and the rewritten output is up to date again afterwards.
    EXPECT_TRUE(root_->stat("/a.tobj", &info));
    EXPECT_EQ(calls(), "-quiet|/a.tobj|\n-quiet|/a.tobj|\n");
    EXPECT_FALSE(check_converted_resource("/a.tobj"));

    // A missing source or no dependency file means converting every time.
    put("dep/b.tobj.dep", "/gone.png\n");
    put("rsrc/b.tobj", "old");
    EXPECT_TRUE(check_converted_resource("/b.tobj"));
    put("rsrc/c.tobj", "old");
    EXPECT_TRUE(check_converted_resource("/c.tobj"));
    // The second line starts with a space, which makes the whole file an error even though its
    // first line is good.
    put("dep/d.tobj.dep", "/a.png\n /x.png\n");
    std::vector<std::string> dependencies;
    EXPECT_FALSE(read_dependency_file("/d.tobj", dependencies));
    EXPECT_TRUE(log_.has("Error processing dependency file '/d.tobj.dep'.", LOG_ERROR));
    EXPECT_FALSE(read_dependency_file("/none.tobj", dependencies));
}

TEST_F(converter_test, failures_paths_and_a_missing_tool)
{
    put("fail", "");
    put("rsrc/old.tobj", "previous");
    // A failed conversion does not fail the read: the error is logged and the older converted file
    // is served.
    EXPECT_EQ(read("/old.tobj"), "previous");
    EXPECT_TRUE(log_.has("Failed to convert the file '/old.tobj' (error 3).", LOG_ERROR));
    log_.messages.clear();
    // With neither a converted file nor a dependency file the resource is simply not found, and no
    // error is logged.
    EXPECT_FALSE(root_->stat("/nothing.tobj", nullptr));
    EXPECT_TRUE(log_.messages.empty());

    // The path reaches the tool as one argument, never through a shell.
    fs::remove(folder_ / "calls");
    fs::remove(folder_ / "fail");
    converter_->open_read("/odd name; touch injected.tobj");
    // The space and the semicolon stay inside one "|" field, so the tool received the name
    // unsplit.
    EXPECT_EQ(calls(), "-quiet|/odd name; touch injected.tobj|\n");
    EXPECT_FALSE(fs::exists(folder_ / "rsrc/injected.tobj"));

    // Paths that leave the namespace never reach it.
    fs::remove(folder_ / "calls");
    converter_->open_read("/../x.tobj");
    converter_->open_read("relative.tobj");
    // The script creates "calls" on every run, so its absence proves that the tool was not started
    // for either path.
    EXPECT_FALSE(fs::exists(folder_ / "calls"));

    // Without the tool the converted folder serves what it has.
    root_->unmount(converter_.get());
    converter_device_t missing(folder_ / "no_such_tool");
    root_->mount(&missing, "", 300);
    // Cleared after mounting, so the check covers the read alone: a missing tool must not log an
    // error for it.
    log_.messages.clear();
    EXPECT_EQ(read("/old.tobj"), "previous");
    EXPECT_TRUE(log_.messages.empty());
    root_->unmount(&missing);
}

TEST_F(folder_devices_test, directory_device_makes_folders_and_lists)
{
    put("base/.svn/x", "");
    put("base/file.txt", "f");
    native_device_t device(fs_io_system(), folder_ / "base");
    ASSERT_TRUE(device.valid);
    // Creating a file also makes the folders "/a" and "/a/b" on the way.
    auto created = device.create("/a/b/c.cfg");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(fs::is_directory(folder_ / "base/a/b"));
    created.reset();
    auto listing = device.list("", true);
    std::vector<std::string> names;
    for (auto& entry : *listing)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    // The listing does not descend: "/a/b" and the new file are left out, as is ".svn".
    EXPECT_EQ(names, (std::vector<std::string>{"/a", "/file.txt"}));
    EXPECT_TRUE(device.rename("/file.txt", "/a/moved.txt"));
    EXPECT_EQ(test::read_text_file(folder_ / "base/a/moved.txt"), "f");
    EXPECT_FALSE(native_device_t(fs_io_system(), folder_ / "absent").valid);
}

}  // namespace
}  // namespace zarel
