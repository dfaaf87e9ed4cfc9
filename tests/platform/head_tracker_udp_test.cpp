// The UDP head-tracker client, fed by the test over loopback: 48-byte poses
// of six finite little-endian doubles are taken, everything else dropped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/head_tracker_client.h"
#include "platform/registry.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel {
namespace {

// A port nothing listens on at the moment.
uint16_t free_port()
{
    // The zeroed address carries port 0, which asks the kernel to choose an unused one.
    // getsockname then reads the choice back in network byte order, hence the ntohs at the end.
    // The probe must be closed before the number is used, or the client's own bind to it would
    // fail.
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length);
    close(probe);
    return ntohs(local.sin_port);
}

// Shifting the bit pattern out from its low end gives little-endian bytes whatever the host's
// order. 1.0 is 0x3FF0000000000000, so it becomes six zero bytes, then F0, then 3F. The count of
// values is not checked: six give a valid 48 bytes, seven give 56, which the drop test uses.
std::string pose_bytes(const std::vector<double>& values)
{
    std::string bytes;
    for (double v : values) {
        uint64_t bits = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(char(bits >> (8 * i)));
    }
    return bytes;
}

class head_tracker_udp_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client already exists here, made by its member initialiser, but has not been
        // started. The tests therefore need it to read the address no earlier than
        // start_transmission, once this file is in place.
        set_registry_file(registry.c_str());
        settings("127.0.0.1:" + std::to_string(port));
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sender, 0);
    }
    void TearDown() override
    {
        close(sender);
        set_registry_file(nullptr);
    }

    void settings(const std::string& address)
    {
        test::write_text_file(registry, std::string(head_tracker_address_value_path) + "=" + address + "\n");
    }

    // Goes to the fixture's own port over an unconnected socket. A failed assertion leaves only
    // this helper, so the test body runs on after it. The tests poll straight after sending, with
    // no wait, because loopback queues the datagram at the receiver at once.
    void send(const std::string& bytes)
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ASSERT_EQ(sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  ssize_t(bytes.size()));
    }

    // The call is expected to return 0 even when no pose has come. Whether there is one is told by
    // the status field: 1 while none has arrived since the start, 0 once one has.
    head_tracker_data_t data()
    {
        head_tracker_data_t out;
        EXPECT_EQ(client->get_data(out), 0);
        return out;
    }

    // Members are initialised in the order they stand: the registry path needs the folder, and
    // SetUp needs both the path and the port.
    test::temp_folder_t folder;
    std::string registry = folder / "registry.txt";
    uint16_t port = free_port();
    int sender = -1;
    std::unique_ptr<head_tracker_client_t> client = make_head_tracker_client("udp");
    test::recording_handler_t log;
};

// Centimetres and degrees become the tracker's scale: 100 cm and 180 degrees
// are full scale, and more is cut to it.
TEST_F(head_tracker_udp_test, a_pose_datagram_becomes_the_next_frame)
{
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->start_transmission(), 0);
    EXPECT_EQ(data().status, 1);
    // 50 cm is half of full scale, 0.5 * 16383 = 8191.5, and so are 90 degrees of yaw. The -200 cm
    // and the 400 degrees lie beyond full scale and are cut to -16383 and 16383.
    send(pose_bytes({50.0, 0.0, -200.0, 90.0, -180.0, 400.0}));
    head_tracker_data_t pose = data();
    EXPECT_EQ(pose.status, 0);
    EXPECT_EQ(pose.frame_signature, 1);
    EXPECT_FLOAT_EQ(pose.x, 8191.5f);
    EXPECT_FLOAT_EQ(pose.y, 0.0f);
    EXPECT_FLOAT_EQ(pose.z, -16383.0f);
    EXPECT_FLOAT_EQ(pose.yaw, 8191.5f);
    EXPECT_FLOAT_EQ(pose.pitch, -16383.0f);
    EXPECT_FLOAT_EQ(pose.roll, 16383.0f);
    // Nothing new: the same frame again.
    EXPECT_EQ(data().frame_signature, 1);
}

TEST_F(head_tracker_udp_test, anything_but_six_finite_values_in_48_bytes_is_dropped)
{
    ASSERT_EQ(client->start_transmission(), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string good = pose_bytes({1, 2, 3, 4, 5, 6});
    // Each entry breaks one rule: a byte short, a byte over, a whole value over, a NaN, an
    // infinity, and an empty datagram, which UDP does deliver. The seven-value one begins with a
    // perfectly good pose, so the client must judge the datagram's real length, not just the 48
    // bytes it wants.
    const std::string dropped[] = {
        good.substr(0, 47),
        good + "x",
        pose_bytes({1, 2, 3, 4, 5, 6, 7}),
        pose_bytes({1, 2, nan, 4, 5, 6}),
        pose_bytes({1, 2, 3, 4, 5, -inf}),
        std::string(),
    };
    for (const std::string& bytes : dropped)
        send(bytes);
    head_tracker_data_t after = data();
    EXPECT_EQ(after.status, 1);
    EXPECT_EQ(after.frame_signature, 0);
    EXPECT_EQ(after.x, 0.0f);
}

TEST_F(head_tracker_udp_test, the_newest_pose_of_a_poll_wins)
{
    ASSERT_EQ(client->start_transmission(), 0);
    send(pose_bytes({1, 0, 0, 0, 0, 0}));
    send(pose_bytes({2, 0, 0, 0, 0, 0}));
    send(pose_bytes({3, 0, 0, 0, 0, 0}));
    head_tracker_data_t pose = data();
    // The signature counts accepted poses, not polls: three arrived, so one poll moves it from 0
    // to 3.
    EXPECT_EQ(pose.frame_signature, 3);
    EXPECT_FLOAT_EQ(pose.x, 3.0f / 100.0f * 16383.0f);
}

// Poses pile up while nobody asks (input switched off, a long frame): the
// next poll drains them all and shows the newest valid one, whatever came
// after it.
TEST_F(head_tracker_udp_test, a_backlog_is_drained_and_its_newest_valid_pose_shows_at_once)
{
    ASSERT_EQ(client->start_transmission(), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last of these is 200 * 0.2 = 40 cm, the pose expected on show. Nothing reads the socket
    // meanwhile, so all 203 datagrams wait in its receive buffer, and a valid one lost there would
    // lower the signature.
    for (int i = 1; i <= 200; ++i)
        send(pose_bytes({i * 0.2, 0, 0, 0, 0, 0}));
    const std::string newest = pose_bytes({40.0, 0, 0, 0, 0, 0});
    for (const std::string& bytes : {newest.substr(0, 40), newest + "yy", pose_bytes({nan, 0, 0, 0, 0, 0})})
        send(bytes);
    head_tracker_data_t pose = data();
    EXPECT_EQ(pose.status, 0);
    // The three malformed datagrams sent last add nothing to the count and do not displace the
    // pose before them.
    EXPECT_EQ(pose.frame_signature, 200);
    EXPECT_FLOAT_EQ(pose.x, 40.0f / 100.0f * 16383.0f);
    EXPECT_EQ(data().frame_signature, 200) << "nothing was left for the next poll";
}

// A pause leaves nothing queued for the resume.
TEST_F(head_tracker_udp_test, poses_sent_while_stopped_are_not_seen)
{
    ASSERT_EQ(client->start_transmission(), 0);
    ASSERT_EQ(client->stop_transmission(), 0);
    // No socket listens now, yet sendto still succeeds, since an unconnected UDP socket is not
    // told that the port is closed.
    send(pose_bytes({1, 0, 0, 0, 0, 0}));
    ASSERT_EQ(client->start_transmission(), 0);
    EXPECT_EQ(data().status, 1);
    send(pose_bytes({4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(data().frame_signature, 1);
}

TEST_F(head_tracker_udp_test, a_taken_port_fails_the_start_and_says_why)
{
    int taken = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(port);
    // Held until after the start attempt, so the client's bind meets an address already in use.
    ASSERT_EQ(bind(taken, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    EXPECT_NE(client->start_transmission(), 0);
    EXPECT_TRUE(log.has_prefix("[TrackIR] Can not listen for poses on 127.0.0.1:" + std::to_string(port) + " ("));
    close(taken);
}

TEST_F(head_tracker_udp_test, a_broken_address_setting_falls_back_to_the_loopback_address)
{
    // In turn: a host name, a missing port, a port above 65535, port 0, and an address of three
    // parts. The result of the start is left unchecked, as the default port may be busy on this
    // machine; the message quoting the setting is what counts.
    for (const char* broken : {"localhost:80", "127.0.0.1:", "127.0.0.1:70000", "127.0.0.1:0", "1.2.3:4"}) {
        settings(broken);
        std::unique_ptr<head_tracker_client_t> other = make_head_tracker_client("udp");
        other->start_transmission();
        EXPECT_TRUE(log.has(std::string("[TrackIR] Invalid head tracker address '") + broken +
                                "', listening on 127.0.0.1:" + std::to_string(head_tracker_udp_port) + ".",
                            LOG_ERROR))
            << broken;
    }
}

}  // namespace
}  // namespace zarel
