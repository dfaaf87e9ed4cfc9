// The head-tracker client that receives poses as UDP datagrams: six
// little-endian doubles (x, y, z in centimetres, yaw, pitch, roll in
// degrees), 48 bytes. It listens on the loopback address unless the settings
// file names another; anything but a 48-byte datagram of six finite values is
// dropped. Any program on the machine (or, with another address, on the
// network) can send poses: they move the camera and nothing else. A poll
// drains the socket, so the newest valid pose wins however many queued up
// while nobody asked; it reads at most what the socket's buffer can hold,
// so a flood costs no more than that.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/head_tracker_client.h"
#include "platform/registry.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr size_t pose_size = 48;
// The pose value that stands for the full scale of the tracker's output.
// The input device hands the axes on divided by the full scale, so these
// make them a metre for the offsets and half a turn (pi radians) for the
// angles: the units the cab camera reads them in.
constexpr double full_turn_degrees = 180.0;
constexpr double full_reach_centimetres = 100.0;

struct listen_address_t {
    in_addr host = {};
    uint16_t port = head_tracker_udp_port;
    std::string text;
};

// "a.b.c.d" or "a.b.c.d:port", IPv4 only.
bool parse_address(const std::string& text, listen_address_t& out)
{
    std::string host = text;
    uint16_t port = head_tracker_udp_port;
    if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned long number = std::stoul(digits);
        if (number == 0 || number > 65535)
            return false;
        port = uint16_t(number);
    }
    if (inet_pton(AF_INET, host.c_str(), &out.host) != 1)
        return false;
    out.port = port;
    out.text = host + ":" + std::to_string(port);
    return true;
}

listen_address_t configured_address()
{
    listen_address_t address;
    parse_address("127.0.0.1", address);
    std::string text;
    if (!registry_value_exists(head_tracker_address_value_path) ||
        !read_registry_string(head_tracker_address_value_path, text))
        return address;
    if (!parse_address(text, address)) {
        parse_address("127.0.0.1", address);
        log_error("[TrackIR] Invalid head tracker address '%s', listening on %s.", text.c_str(), address.text.c_str());
    }
    return address;
}

double read_double(const unsigned char* bytes)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes[i];
    return std::bit_cast<double>(bits);
}

float to_scale(double value, double full)
{
    double scaled = value / full * double(head_tracker_full_scale);
    return float(std::fmax(-double(head_tracker_full_scale), std::fmin(double(head_tracker_full_scale), scaled)));
}

class udp_head_tracker_client_t : public own_head_tracker_client_t {
public:
    ~udp_head_tracker_client_t() override { close_socket(); }

    int32_t start_transmission() override
    {
        if (socket_ >= 0)
            return 0;
        listen_address_t address = configured_address();
        int made = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (made < 0) {
            log_error("[TrackIR] Can not listen for poses on %s (%s).", address.text.c_str(), std::strerror(errno));
            return 1;
        }
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_addr = address.host;
        local.sin_port = htons(address.port);
        if (bind(made, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            log_error("[TrackIR] Can not listen for poses on %s (%s).", address.text.c_str(), std::strerror(errno));
            close(made);
            return 1;
        }
        socket_ = made;
        // Every datagram queued takes more of the receive buffer than a
        // pose's 48 bytes, so this many reads empty a full one.
        int buffer_bytes = 0;
        socklen_t length = sizeof buffer_bytes;
        if (getsockopt(made, SOL_SOCKET, SO_RCVBUF, &buffer_bytes, &length) != 0 || buffer_bytes <= 0)
            buffer_bytes = 0;
        datagrams_per_poll_ = uint32_t(buffer_bytes) / pose_size + 1;
        return 0;
    }

    // A stopped transmission leaves nothing queued for the next start.
    int32_t stop_transmission() override
    {
        close_socket();
        return 0;
    }

    int32_t get_data(head_tracker_data_t& data) override
    {
        receive();
        data = pose_;
        data.status = have_pose_ ? 0 : 1;
        return 0;
    }

private:
    void receive()
    {
        if (socket_ < 0)
            return;
        for (uint32_t i = 0; i < datagrams_per_poll_; ++i) {
            unsigned char bytes[pose_size + 1];
            // MSG_TRUNC: the datagram's own length, so that a longer one is
            // told from one of exactly 48 bytes.
            ssize_t length = recv(socket_, bytes, sizeof bytes, MSG_TRUNC);
            if (length < 0)
                return;
            if (size_t(length) != pose_size)
                continue;
            double values[6];
            bool finite = true;
            for (int v = 0; v < 6; ++v) {
                values[v] = read_double(bytes + 8 * v);
                finite = finite && std::isfinite(values[v]);
            }
            if (!finite)
                continue;
            pose_.x = to_scale(values[0], full_reach_centimetres);
            pose_.y = to_scale(values[1], full_reach_centimetres);
            pose_.z = to_scale(values[2], full_reach_centimetres);
            pose_.yaw = to_scale(values[3], full_turn_degrees);
            pose_.pitch = to_scale(values[4], full_turn_degrees);
            pose_.roll = to_scale(values[5], full_turn_degrees);
            // 0 is the signature of no pose yet.
            pose_.frame_signature = uint16_t(pose_.frame_signature == 0xFFFF ? 1 : pose_.frame_signature + 1);
            have_pose_ = true;
        }
    }

    void close_socket()
    {
        if (socket_ >= 0)
            close(socket_);
        socket_ = -1;
    }

    int socket_ = -1;
    uint32_t datagrams_per_poll_ = 0;
    bool have_pose_ = false;
    head_tracker_data_t pose_;
};

}  // namespace

std::unique_ptr<head_tracker_client_t> make_udp_head_tracker_client()
{
    return std::make_unique<udp_head_tracker_client_t>();
}

}  // namespace zarel
