// The head tracker hosted by the "di8" device: the setting that names one of
// our clients, the start sequence with its messages, the frames read at every
// poll and the 300-poll rule, pause and resume. A scripted client stands in
// for the tracker; the UDP client is fed over loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "input/di8_device.h"
#include "input/head_tracker.h"
#include "platform/direct_input.h"
#include "platform/head_tracker_client.h"
#include "platform/registry.h"
#include "support/sdl_input_fixture.h"
#include "system/dl_library.h"
#include "system/log.h"
#include "system/oswindow.h"

namespace zarel {
namespace {

// What the scripted client answers, and what it was asked.
struct script_t {
    // Names of the client calls in the order they came. answer() adds each one before it picks the
    // result, so failed calls are listed too.
    std::vector<std::string> calls;
    // A call named here answers 7, and one named in missing answers head_tracker_missing. Other
    // calls answer 0, which the device takes as success.
    std::set<std::string> failing;
    std::set<std::string> missing;
    std::string first = head_tracker_signature_first;
    std::string second = head_tracker_signature_second;
    // The high byte is the major number and the low byte the minor one, logged with two digits:
    // 0x0102 shows as "1.02" in the start message.
    uint16_t version = 0x0102;
    head_tracker_data_t data;
    uint32_t developer_id = 0;
    uint16_t axis_mask = 0;
    native_window_t* window = nullptr;
};

// Shared by every scripted client, because the device makes its client through a factory and the
// tests have no handle on it. Being global, it also outlives the client, so calls made while a
// tracker is destroyed can still be checked.
script_t script;

class scripted_client_t : public head_tracker_client_t {
public:
    int32_t register_window(native_window_t* window) override
    {
        // The argument is stored before the answer is chosen, so a call scripted to fail still
        // shows what it was given.
        script.window = window;
        return answer("register_window");
    }
    int32_t unregister_window() override { return answer("unregister_window"); }
    int32_t register_program_profile(uint32_t id) override
    {
        script.developer_id = id;
        return answer("register_program_profile");
    }
    int32_t query_version(uint16_t& version) override
    {
        version = script.version;
        return answer("query_version");
    }
    int32_t request_data(uint16_t mask) override
    {
        script.axis_mask = mask;
        return answer("request_data");
    }
    int32_t get_signature(head_tracker_signature_t& signature) override
    {
        // Copies at most one character less than the field holds. Shorter text is padded with
        // zeros; the last byte stays as the caller set it.
        std::strncpy(signature.first, script.first.c_str(), sizeof signature.first - 1);
        std::strncpy(signature.second, script.second.c_str(), sizeof signature.second - 1);
        return answer("get_signature");
    }
    int32_t get_data(head_tracker_data_t& data) override
    {
        // The frame is handed over even when the call is scripted to fail, so only the answer
        // tells the device not to use it.
        data = script.data;
        return answer("get_data");
    }
    int32_t start_cursor() override { return answer("start_cursor"); }
    int32_t stop_cursor() override { return answer("stop_cursor"); }
    int32_t start_transmission() override { return answer("start_transmission"); }
    int32_t stop_transmission() override { return answer("stop_transmission"); }

private:
    // Records the call, then looks its name up in the two sets of the script. The names are plain
    // strings, so a test that misspells one scripts nothing.
    static int32_t answer(const char* call)
    {
        script.calls.push_back(call);
        // Checked first: a call named in both sets counts as missing.
        if (script.missing.count(call))
            return head_tracker_missing;
        return script.failing.count(call) ? 7 : 0;
    }
};

std::unique_ptr<head_tracker_client_t> make_scripted() { return std::make_unique<scripted_client_t>(); }

// Gives each test an initialised device whose registry file names the scripted client. No tracker
// is started here; each test does that itself.
class head_tracker_test : public test::sdl_input_fixture {
protected:
    void SetUp() override
    {
        test::sdl_input_fixture::SetUp();
        // Drops the calls and scripted failures of the previous test, which would otherwise live
        // on in the global.
        script = script_t();
        register_head_tracker_client("scripted", &make_scripted);
        set_registry_file(registry.c_str());
        settings(std::string(head_tracker_value_path) + "=scripted\n");
        // The device is to create its DirectInput object through this pointer, so it has to be set
        // before init().
        dl_DirectInput8Create = &dinput::create_direct_input;
        ASSERT_TRUE(device.init());
        // Messages from init() are dropped, so a test can demand an empty log and see only what
        // its own start wrote.
        log.messages.clear();
    }
    void TearDown() override
    {
        // Shutting down does not end a tracker. One that is still there goes when the device
        // member is destroyed, after TearDown, and its last calls land in the global script.
        device.shutdown();
        dl_DirectInput8Create = nullptr;
        set_registry_file(nullptr);
        unregister_head_tracker_client("scripted");
        test::sdl_input_fixture::TearDown();
    }

    // Takes the full text of the registry file. A test needing two values passes both in one call,
    // as the UDP test does.
    void settings(const std::string& text) { test::write_text_file(registry, text); }

    // Runs the device's poll the given number of times. Queued events are dropped once, after the
    // last poll, so they do not pile up from one call to the next.
    void poll(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            device.poll();
        input_clear_events();
    }

    // Declared before registry, whose initialiser needs the folder's path.
    test::temp_folder_t folder;
    std::string registry = folder / "registry.txt";
    // Declared before the device and so destroyed after it: the handler is still there when the
    // device takes its tracker down.
    test::recording_handler_t log;
    di8_device_t device;
};

// No setting names a client: no tracker, and not a word about it.
TEST_F(head_tracker_test, without_the_setting_there_is_silently_no_tracker)
{
    // Replaces the setting that SetUp wrote.
    settings("");
    EXPECT_FALSE(device.start_head_tracker(1));
    EXPECT_TRUE(log.messages.empty());
    EXPECT_FALSE(device.head_tracker_present());
    EXPECT_FALSE(device.head_tracker_live());
    // An axis reads 0 without a tracker, so a caller need not ask for its presence first.
    EXPECT_EQ(device.head_tracker_axis(0), 0.0f);
    // Without a tracker both switches return false; with one they return true, even when the
    // client refuses.
    EXPECT_FALSE(device.resume_head_tracking());
    EXPECT_FALSE(device.pause_head_tracking());
}

// The setting names a client of ours; nothing is loaded from a path.
TEST_F(head_tracker_test, a_setting_naming_no_client_of_ours_starts_nothing)
{
    settings(std::string(head_tracker_value_path) + "=/tmp/libevil.so\n");
    EXPECT_FALSE(device.start_head_tracker(1));
    EXPECT_TRUE(log.has("[TrackIR] Unable to load dll from /tmp/libevil.so.", LOG_ERROR));
    EXPECT_FALSE(device.head_tracker_present());
}

TEST_F(head_tracker_test, a_start_checks_the_signature_then_registers_requests_and_starts)
{
    ASSERT_TRUE(device.start_head_tracker(4321));
    EXPECT_TRUE(device.head_tracker_present());
    // The signature is checked before anything is registered, so a foreign client never gets the
    // window. The version is asked for last, when the tracker already runs, which is why its
    // failure can be tolerated.
    const std::vector<std::string> expected = {"get_signature", "register_window", "request_data",
                                               "register_program_profile", "start_transmission", "start_cursor",
                                               "query_version"};
    EXPECT_EQ(script.calls, expected);
    EXPECT_EQ(script.axis_mask, 119);
    EXPECT_EQ(script.developer_id, 4321u);
    EXPECT_EQ(script.window, window());
    EXPECT_TRUE(log.has("[TrackIR] Device initialized. TrackIR software version 1.02.", LOG_INFO));
}

// Every failing step leaves no tracker, with its message (none for the
// cursor), and the new tracker is taken down again.
TEST_F(head_tracker_test, each_failing_step_leaves_no_tracker)
{
    // One failing start per row: the call that fails, the call that is missing, or a wrong first
    // signature. A null message means that no error is logged, and window_registered tells whether
    // the takedown has a window to give back.
    struct case_t {
        const char* failing;
        const char* missing;
        const char* first;
        const char* message;
        bool window_registered;
    } cases[] = {
        {"get_signature", nullptr, nullptr, "[TrackIR] Unable to get the DLL signature", false},
        {nullptr, "get_signature", nullptr, "[TrackIR] Unable to get the DLL signature", false},
        {nullptr, nullptr, "A client of another kind",
         "[TrackIR] The dll signature does not match. TrackIR software is not running?", false},
        {"register_window", nullptr, nullptr, "[TrackIR] Unable to register the window handle.", false},
        {"request_data", nullptr, nullptr, "[TrackIR] Unable to specify the wanted axes.", true},
        {"register_program_profile", nullptr, nullptr, "[TrackIR] Unable to register developer ID", true},
        {"start_transmission", nullptr, nullptr, "[TrackIR] Unable to start data transfers from the device.", true},
        {"start_cursor", nullptr, nullptr, nullptr, true},
    };
    for (const case_t& c : cases) {
        // A fresh script for each row, so the last call and the stop_cursor count below belong to
        // this start alone.
        script = script_t();
        if (c.failing)
            script.failing.insert(c.failing);
        if (c.missing)
            script.missing.insert(c.missing);
        if (c.first)
            script.first = c.first;
        log.messages.clear();
        EXPECT_FALSE(device.start_head_tracker(1));
        EXPECT_FALSE(device.head_tracker_present());
        // Counting the errors, rather than only looking for the expected one, shows that the
        // takedown adds none of its own.
        size_t errors = 0;
        for (const auto& m : log.messages)
            errors += m.second == LOG_ERROR;
        EXPECT_EQ(errors, c.message ? 1u : 0u) << (c.message ? c.message : "cursor");
        if (c.message)
            EXPECT_TRUE(log.has(c.message, LOG_ERROR)) << c.message;
        // The takedown runs stop_cursor, stop_transmission and then, only if registration
        // succeeded, unregister_window. When register_window itself fails, stop_transmission is
        // therefore the last call.
        EXPECT_EQ(script.calls.back(), c.window_registered ? "unregister_window" : "stop_transmission");
        // The cursor is stopped once even when the start never got as far as start_cursor.
        EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "stop_cursor"), 1);
    }
}

TEST_F(head_tracker_test, without_a_window_there_is_nothing_to_register)
{
    // The base fixture supplies a window, so it has to be removed to reach this branch.
    destroy_all_windows();
    EXPECT_FALSE(device.start_head_tracker(1));
    EXPECT_TRUE(log.has("[TrackIR] Unable to get the application window.", LOG_ERROR));
}

TEST_F(head_tracker_test, a_failed_version_query_still_starts)
{
    // The failure is logged as an error, yet the start returns true and keeps the tracker.
    script.failing.insert("query_version");
    EXPECT_TRUE(device.start_head_tracker(1));
    EXPECT_TRUE(log.has("[TrackIR] Unable to retrieve the software version.", LOG_ERROR));
    EXPECT_TRUE(device.head_tracker_present());
}

// A new frame signature gives the axes (yaw, pitch, roll, x, y, z over the
// full scale); the same signature again, or a status word, changes nothing
// but the count of polls without data.
TEST_F(head_tracker_test, frames_update_the_axes_only_when_their_signature_changes)
{
    ASSERT_TRUE(device.start_head_tracker(1));
    // A frame counts as new only if this differs from the last one taken, so a test must change it
    // along with the values.
    script.data.frame_signature = 5;
    // Full scale is 16383, so this yaw becomes 1.0 and the pitch of -8191.5 becomes -0.5.
    script.data.yaw = 16383.0f;
    script.data.pitch = -8191.5f;
    script.data.roll = 1.0f;
    script.data.x = 2.0f;
    script.data.y = 3.0f;
    script.data.z = -16383.0f;
    poll();
    const float expected[] = {1.0f, -0.5f, 1.0f / 16383.0f, 2.0f / 16383.0f, 3.0f / 16383.0f, -1.0f};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(device.head_tracker_axis(i), expected[i]) << i;
    // There are six axes, 0 to 5; an index past them reads 0.
    EXPECT_EQ(device.head_tracker_axis(6), 0.0f);
    EXPECT_TRUE(device.head_tracker_live());

    // The yaw changes but the signature stays 5, so the axis keeps 1.0. After 299 such polls the
    // tracker is still live, and the 300th ends that.
    script.data.yaw = 0.0f;
    poll(299);
    EXPECT_FLOAT_EQ(device.head_tracker_axis(0), 1.0f);
    EXPECT_TRUE(device.head_tracker_live());
    poll();
    EXPECT_FALSE(device.head_tracker_live());
    // A tracker that has gone quiet is not removed; it becomes live again with the next good
    // frame.
    EXPECT_TRUE(device.head_tracker_present());

    // The signature is new, but the status is not 0, so the frame is refused.
    script.data.frame_signature = 6;
    script.data.status = 1;
    poll();
    EXPECT_FALSE(device.head_tracker_live());
    // Signature 6 is accepted now, which shows that the refused frame was not remembered as seen.
    // If it were, this poll would count as one more without data.
    script.data.status = 0;
    poll();
    EXPECT_TRUE(device.head_tracker_live());
    EXPECT_EQ(device.head_tracker_axis(0), 0.0f);
}

TEST_F(head_tracker_test, a_failing_read_is_logged_at_every_poll_and_counts_towards_the_limit)
{
    ASSERT_TRUE(device.start_head_tracker(1));
    script.failing.insert("get_data");
    // No frame ever arrives, so the count runs from the start and reaches its limit exactly at the
    // last of these polls.
    poll(300);
    size_t logged = 0;
    for (const auto& m : log.messages)
        logged += m.first == "[TrackIR] Unable to get data from the device.";
    EXPECT_EQ(logged, 300u);
    EXPECT_FALSE(device.head_tracker_live());
}

TEST_F(head_tracker_test, pause_and_resume_switch_the_transmission)
{
    ASSERT_TRUE(device.start_head_tracker(1));
    script.calls.clear();
    EXPECT_TRUE(device.pause_head_tracking());
    EXPECT_TRUE(device.resume_head_tracking());
    EXPECT_EQ(script.calls, (std::vector<std::string>{"stop_transmission", "start_transmission"}));
    // With both calls failing the switches still return true: the result tells that there is a
    // tracker, and the failure shows only in the log.
    script.failing = {"stop_transmission", "start_transmission"};
    EXPECT_TRUE(device.pause_head_tracking());
    EXPECT_TRUE(device.resume_head_tracking());
    EXPECT_TRUE(log.has("[TrackIR] Unable to stop data transfers from the device.", LOG_ERROR));
    EXPECT_TRUE(log.has("[TrackIR] Unable to start data transfers from the device.", LOG_ERROR));
}

// A new start replaces the tracker; one that fails leaves none. The tracker
// stays with the device through a shutdown and goes with the device.
TEST_F(head_tracker_test, a_new_start_replaces_the_tracker_and_a_failed_one_leaves_none)
{
    ASSERT_TRUE(device.start_head_tracker(1));
    ASSERT_TRUE(device.start_head_tracker(2));
    // The one stop_cursor comes from the first tracker, taken down by the second start.
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "stop_cursor"), 1);
    // The third start gives up the running tracker too, so its own failure does not bring the
    // second one back.
    script.failing.insert("request_data");
    EXPECT_FALSE(device.start_head_tracker(3));
    EXPECT_FALSE(device.head_tracker_present());

    // Also clears the scripted request_data failure, which would stop the next start.
    script = script_t();
    // A second device, so that its destruction can be watched within the test. It is never
    // initialised: starting a tracker does not need init().
    auto owner = std::make_unique<di8_device_t>();
    ASSERT_TRUE(owner->start_head_tracker(1));
    owner->shutdown();
    EXPECT_TRUE(owner->head_tracker_present());
    script.calls.clear();
    // Only the destructor ends the tracker, in the full takedown order for a registered window.
    owner.reset();
    EXPECT_EQ(script.calls, (std::vector<std::string>{"stop_cursor", "stop_transmission", "unregister_window"}));
}

TEST_F(head_tracker_test, the_developer_id_is_a_setting_with_a_default_of_our_own)
{
    // The registry holds only the client's name at this point, so the default is used.
    EXPECT_EQ(head_tracker_developer_id(), head_tracker_default_developer_id);
    settings(std::string(head_tracker_developer_id_value_path) + "=dword:777\n");
    EXPECT_EQ(head_tracker_developer_id(), 777u);
    // Text that is not a dword value gives the default again, not 0 and not the 777 read before.
    settings(std::string(head_tracker_developer_id_value_path) + "=seven\n");
    EXPECT_EQ(head_tracker_developer_id(), head_tracker_default_developer_id);
}

// The whole road: the setting names the UDP client, a pose sent over
// loopback reaches the axes at the device's next poll.
TEST_F(head_tracker_test, a_pose_sent_to_the_udp_client_reaches_the_axes)
{
    // Finds a free port: binding to port 0 lets the system choose one, getsockname reads it into
    // local, and closing the socket frees it for the client. The same address is the target of
    // sendto below.
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length);
    close(probe);
    settings(std::string(head_tracker_value_path) + "=udp\n" + head_tracker_address_value_path +
             "=127.0.0.1:" + std::to_string(ntohs(local.sin_port)) + "\n");
    ASSERT_TRUE(device.start_head_tracker(head_tracker_developer_id()));
    // Nothing has been sent yet, so this poll finds no datagram and the axis stays 0.
    poll();
    EXPECT_EQ(device.head_tracker_axis(0), 0.0f);

    std::string bytes;
    // Six doubles make one pose. The fourth ends up in axis 0 and the fifth in axis 1, with 180 as
    // full scale: -90 gives -0.5 and 45 gives 0.25.
    for (double v : {0.0, 0.0, 0.0, -90.0, 45.0, 0.0}) {
        uint64_t bits = std::bit_cast<uint64_t>(v);
        // Writes the lowest byte first whatever the host's own order, 8 bytes per value and 48 in
        // all.
        for (int i = 0; i < 8; ++i)
            bytes.push_back(char(bits >> (8 * i)));
    }
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&local), sizeof local),
              48);
    close(sender);
    poll();
    EXPECT_TRUE(device.head_tracker_live());
    EXPECT_FLOAT_EQ(device.head_tracker_axis(0), -0.5f);
    EXPECT_FLOAT_EQ(device.head_tracker_axis(1), 0.25f);
}

}  // namespace
}  // namespace zarel
