// The head-tracker clients by name: our own back ends, and those a test adds.
#include <cstring>

#include "platform/head_tracker_client.h"

namespace zarel {

const char head_tracker_signature_first[] =
    "Trovik head tracker client: six values a frame (yaw, pitch, roll, x, y, z) from a tracker of our own kind.";
const char head_tracker_signature_second[] =
    "This client is part of Trovik and answers only to the game that carries the same two texts inside.";
// Both sizes count the closing NUL, so the texts are 106 and 98 characters long. An edit that
// changes either length stops the build here.
static_assert(sizeof head_tracker_signature_first == 107 && sizeof head_tracker_signature_second == 99);

int32_t own_head_tracker_client_t::query_version(uint16_t& version)
{
    version = 0x0100;
    return 0;
}

int32_t own_head_tracker_client_t::get_signature(head_tracker_signature_t& signature)
{
    // Copies at most one byte less than the field and never writes the last one, so a text that
    // fills the field needs the caller to pass a zeroed signature.
    std::strncpy(signature.first, head_tracker_signature_first, sizeof signature.first - 1);
    std::strncpy(signature.second, head_tracker_signature_second, sizeof signature.second - 1);
    return 0;
}

int32_t own_head_tracker_client_t::get_data(head_tracker_data_t& data)
{
    // Answers 0 because the call itself worked; status 1 is what says there is no live pose, as in
    // the UDP client before its first datagram.
    data = head_tracker_data_t();
    data.status = 1;
    return 0;
}

namespace {

// The null client: the tracker starts and stays present, but never live.
std::unique_ptr<head_tracker_client_t> make_null_client() { return std::make_unique<own_head_tracker_client_t>(); }

struct client_entry_t {
    const char* name = nullptr;
    head_tracker_client_maker_t maker = nullptr;
};

constexpr size_t client_capacity = 8;
// A null name marks a free slot. Two of the eight are taken here, which leaves six for
// register_head_tracker_client.
constinit client_entry_t clients[client_capacity] = {
    {"none", &make_null_client},
    {"udp", &make_udp_head_tracker_client},
};

client_entry_t* find_client(const char* name)
{
    for (client_entry_t& entry : clients)
        if (entry.name && name && std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

}  // namespace

std::unique_ptr<head_tracker_client_t> make_head_tracker_client(const char* name)
{
    client_entry_t* entry = find_client(name);
    return entry ? entry->maker() : nullptr;
}

bool register_head_tracker_client(const char* name, head_tracker_client_maker_t maker)
{
    // A name already in the table is refused, so a lookup has one possible answer.
    if (!name || !maker || find_client(name))
        return false;
    for (client_entry_t& entry : clients) {
        if (!entry.name) {
            // Only the pointer to the name is kept, so the text must stay valid until the entry is
            // unregistered.
            entry = {name, maker};
            return true;
        }
    }
    return false;
}

bool unregister_head_tracker_client(const char* name)
{
    client_entry_t* entry = find_client(name);
    if (!entry)
        return false;
    *entry = client_entry_t();
    return true;
}

}  // namespace zarel
