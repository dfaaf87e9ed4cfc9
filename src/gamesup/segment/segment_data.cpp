#include "gamesup/segment/segment_data.h"

#include <utility>

#include "gamesup/management/core_ctrl.h"
#include "render/parameter_packet.h"

namespace zarel {

segment_data_t::~segment_data_t() { release_water_level(); }

segment_data_t::segment_data_t(segment_data_t&& other) noexcept { move_from(other); }

segment_data_t& segment_data_t::operator=(segment_data_t&& other) noexcept
{
    if (&other != this) {
        release_water_level();
        move_from(other);
    }
    return *this;
}

// Everything moves; the prototype reads the packets where they are now, and
// the water use goes with the flag.
void segment_data_t::move_from(segment_data_t& other)
{
    proto = std::move(other.proto);
    cache_entries[0] = other.cache_entries[0];
    cache_entries[1] = other.cache_entries[1];
    centre = other.centre;
    radius = other.radius;
    packets = std::move(other.packets);
    vertices = std::move(other.vertices);
    indices = std::move(other.indices);
    flags = other.flags;
    water_level = other.water_level;
    water_owner_ = other.water_owner_;
    if (proto.get())
        proto->packets = &packets;
    other.flags &= ~SEGP_water;
    other.water_owner_ = nullptr;
}

bool segment_data_t::take_water_level(core_ctrl_u& controller, float level)
{
    if (controller.acquire_water_level(level) < 0)
        return false;
    release_water_level();
    water_owner_ = &controller;
    water_level = level;
    flags |= SEGP_water;
    return true;
}

void segment_data_t::release_water_level()
{
    if ((flags & SEGP_water) && water_owner_)
        water_owner_->release_water_level(water_level);
    flags &= ~SEGP_water;
    water_owner_ = nullptr;
}

}  // namespace zarel
