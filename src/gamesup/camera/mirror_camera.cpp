/*
 * Fixes a mirror's view rigidly to the cab on every place: the offset is turned into the cabin's
 * frame before it is added, and the mirror's rotation is applied on top of the cabin's
 * orientation.
 */
#include "gamesup/camera/mirror_camera.h"

#include "gamesup/vehicle/vehicle_shared.h"
#include "zlcore/math/quat.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(mirror_camera_u, "mirror_camera")

void mirror_camera_u::place(float)
{
    const vehicle_shared_u* target = vehicle.get();
    if (!target)
        return;
    const placement_t cabin = target->get_cabin_placement();
    place_at(cabin.position);
    move_by(quat_rotate_vector(cabin.orientation, mirror_offset));
    orientation = quat_product(cabin.orientation, mirror_rotation);
}

}  // namespace zarel
