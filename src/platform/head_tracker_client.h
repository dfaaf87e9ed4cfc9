// The head-tracker client as the head tracker calls it: an interface of our
// own with the twelve operations of a tracking client, made by name from our
// own back ends ("none": never delivers a pose; "udp": poses received as
// datagrams). No library is ever loaded for it.
#pragma once

#include <cstdint>
#include <memory>

namespace zarel {

struct native_window_t;

// An operation the client does not offer answers this (0 is success).
constexpr int32_t head_tracker_missing = -1;
// The data request's axis bits.
constexpr uint16_t head_tracker_roll = 1;
constexpr uint16_t head_tracker_pitch = 2;
constexpr uint16_t head_tracker_yaw = 4;
constexpr uint16_t head_tracker_x = 16;
constexpr uint16_t head_tracker_y = 32;
constexpr uint16_t head_tracker_z = 64;
// Full scale of the pose values.
constexpr float head_tracker_full_scale = 16383.0f;

// One pose: status 0 when it is valid, a frame signature that changes with
// every new pose, the values within ±16383.
struct head_tracker_data_t {
    uint16_t status = 0;
    uint16_t frame_signature = 0;
    float roll = 0.0f;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct head_tracker_signature_t {
    static constexpr uint32_t field_size = 200;
    char first[field_size] = {};
    char second[field_size] = {};
};

// The texts a client of ours answers as its signature: 106 and 98 characters.
extern const char head_tracker_signature_first[];
extern const char head_tracker_signature_second[];

class head_tracker_client_t {
public:
    virtual ~head_tracker_client_t() = default;
    virtual int32_t register_window(native_window_t*) { return head_tracker_missing; }
    virtual int32_t unregister_window() { return head_tracker_missing; }
    virtual int32_t register_program_profile(uint32_t /*developer_id*/) { return head_tracker_missing; }
    // High byte major, low byte minor.
    virtual int32_t query_version(uint16_t& /*version*/) { return head_tracker_missing; }
    virtual int32_t request_data(uint16_t /*axis_mask*/) { return head_tracker_missing; }
    virtual int32_t get_signature(head_tracker_signature_t&) { return head_tracker_missing; }
    virtual int32_t get_data(head_tracker_data_t&) { return head_tracker_missing; }
    virtual int32_t start_cursor() { return head_tracker_missing; }
    virtual int32_t stop_cursor() { return head_tracker_missing; }
    virtual int32_t recenter() { return head_tracker_missing; }
    virtual int32_t start_transmission() { return head_tracker_missing; }
    virtual int32_t stop_transmission() { return head_tracker_missing; }
};

// What every client of ours answers alike: every call succeeds, the version
// is 1.00, the signature is ours, and there is never a pose (status 1).
class own_head_tracker_client_t : public head_tracker_client_t {
public:
    int32_t register_window(native_window_t*) override { return 0; }
    int32_t unregister_window() override { return 0; }
    int32_t register_program_profile(uint32_t) override { return 0; }
    int32_t query_version(uint16_t& version) override;
    int32_t request_data(uint16_t) override { return 0; }
    int32_t get_signature(head_tracker_signature_t& signature) override;
    int32_t get_data(head_tracker_data_t& data) override;
    int32_t start_cursor() override { return 0; }
    int32_t stop_cursor() override { return 0; }
    int32_t recenter() override { return 0; }
    int32_t start_transmission() override { return 0; }
    int32_t stop_transmission() override { return 0; }
};

using head_tracker_client_maker_t = std::unique_ptr<head_tracker_client_t> (*)();

// Null when no client has that name (compared exactly).
std::unique_ptr<head_tracker_client_t> make_head_tracker_client(const char* name);
// Adds a client of the caller's own (tests); false when the name is taken
// or the table is full.
bool register_head_tracker_client(const char* name, head_tracker_client_maker_t maker);
bool unregister_head_tracker_client(const char* name);

// The UDP client listens on 127.0.0.1 at this port unless the settings file
// names another "address:port".
constexpr uint16_t head_tracker_udp_port = 5151;
std::unique_ptr<head_tracker_client_t> make_udp_head_tracker_client();

}  // namespace zarel
