#include "input/head_tracker.h"

#include <cstring>
#include <string>

#include "platform/head_tracker_client.h"
#include "platform/registry.h"
#include "system/log.h"
#include "system/oswindow.h"

namespace zarel {

namespace {

bool same_text(const char* field, const char* expected)
{
    return ::strnlen(field, head_tracker_signature_t::field_size) < head_tracker_signature_t::field_size &&
           std::strcmp(field, expected) == 0;
}

native_window_t* tracked_window()
{
    oswindow_t* window = render_window();
    return window ? window->handle : nullptr;
}

}  // namespace

uint32_t head_tracker_developer_id()
{
    uint32_t id = head_tracker_default_developer_id;
    if (registry_value_exists(head_tracker_developer_id_value_path) &&
        !read_registry_dword(head_tracker_developer_id_value_path, id))
        id = head_tracker_default_developer_id;
    return id;
}

head_tracker_t::head_tracker_t(std::unique_ptr<head_tracker_client_t> client) : client_(std::move(client)) {}

// The setting names one of our own clients; nothing is loaded from a path.
std::unique_ptr<head_tracker_t> head_tracker_t::start(uint32_t developer_id)
{
    std::string client_name;
    if (!registry_value_exists(head_tracker_value_path) || !read_registry_string(head_tracker_value_path, client_name))
        return nullptr;
    std::unique_ptr<head_tracker_client_t> client = make_head_tracker_client(client_name.c_str());
    if (!client) {
        log_error("[TrackIR] Unable to load dll from %s.", client_name.c_str());
        return nullptr;
    }
    std::unique_ptr<head_tracker_t> tracker(new head_tracker_t(std::move(client)));
    head_tracker_client_t& c = *tracker->client_;

    head_tracker_signature_t signature;
    if (c.get_signature(signature) != 0) {
        log_error("[TrackIR] Unable to get the DLL signature");
        return nullptr;
    }
    if (!same_text(signature.first, head_tracker_signature_first) ||
        !same_text(signature.second, head_tracker_signature_second)) {
        log_error("[TrackIR] The dll signature does not match. TrackIR software is not running?");
        return nullptr;
    }
    native_window_t* window = tracked_window();
    if (!window) {
        log_error("[TrackIR] Unable to get the application window.");
        return nullptr;
    }
    if (c.register_window(window) != 0) {
        log_error("[TrackIR] Unable to register the window handle.");
        return nullptr;
    }
    tracker->window_registered_ = true;
    if (c.request_data(axis_mask) != 0) {
        log_error("[TrackIR] Unable to specify the wanted axes.");
        return nullptr;
    }
    if (c.register_program_profile(developer_id) != 0) {
        log_error("[TrackIR] Unable to register developer ID");
        return nullptr;
    }
    if (c.start_transmission() != 0) {
        log_error("[TrackIR] Unable to start data transfers from the device.");
        return nullptr;
    }
    if (c.start_cursor() != 0)
        return nullptr;
    uint16_t version = 0;
    if (c.query_version(version) == 0)
        log_info("[TrackIR] Device initialized. TrackIR software version %u.%02u.", unsigned(version >> 8),
                 unsigned(version & 0xFF));
    else
        log_error("[TrackIR] Unable to retrieve the software version.");
    return tracker;
}

head_tracker_t::~head_tracker_t()
{
    client_->stop_cursor();
    if (client_->stop_transmission() != 0)
        log_error("[TrackIR] Unable to stop data transfers from the device.");
    if (window_registered_)
        client_->unregister_window();
}

void head_tracker_t::read()
{
    if (frames_without_data_ < live_limit)
        ++frames_without_data_;
    head_tracker_data_t data;
    if (client_->get_data(data) != 0) {
        log_error("[TrackIR] Unable to get data from the device.");
        return;
    }
    if (data.status != 0 || data.frame_signature == last_frame_signature_)
        return;
    last_frame_signature_ = data.frame_signature;
    frames_without_data_ = 0;
    const float values[axis_count] = {data.yaw, data.pitch, data.roll, data.x, data.y, data.z};
    for (uint32_t i = 0; i < axis_count; ++i)
        axes_[i] = values[i] / head_tracker_full_scale;
}

void head_tracker_t::resume()
{
    if (client_->start_transmission() != 0)
        log_error("[TrackIR] Unable to start data transfers from the device.");
}

void head_tracker_t::pause()
{
    if (client_->stop_transmission() != 0)
        log_error("[TrackIR] Unable to stop data transfers from the device.");
}

}  // namespace zarel
