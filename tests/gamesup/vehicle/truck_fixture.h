// A truck without bodies: its engine, transmission (reverse and twelve
// forward ratios) and brakes made in memory, enough for the drivetrain
// and the gearboxes.
#pragma once

#include <initializer_list>

#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/world/world_fixture.h"

namespace zarel::test {

class truck_fixture : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        truck_.move_assign(create_default_unit<physics_vehicle_u>());
        engine_.move_assign(create_default_unit<vehicle_engine_accessory_u>());
        gears_.move_assign(create_default_unit<vehicle_transmission_accessory_u>());
        brakes_.move_assign(create_default_unit<vehicle_brakes_accessory_u>());
        set_ratios({-14.0f, 14.0f, 12.0f, 10.0f, 8.5f, 7.0f, 5.8f, 4.8f, 4.0f, 3.3f, 2.7f, 2.2f, 1.8f});
        gears_->differential_ratio = 4.0f;
        brakes_->torque = 5000.0f;
        brakes_->balance = 0.6f;
        truck_->engine.assign(engine_.get());
        truck_->transmission.assign(gears_.get());
        truck_->brakes.assign(brakes_.get());
        // Air in the tanks, so the spring brakes stay off unless a test drains it.
        truck_->needles[physics_vehicle_u::needle_air_psi] = 100.0f;
    }

    void set_ratios(std::initializer_list<float> ratios)
    {
        gears_->ratios.clear();
        for (float r : ratios)
            gears_->ratios.append_copy(gears_->ratios.count() - 1, r);
    }

    // Front wheels first; every rear wheel driven.
    void set_wheels(uint32_t front, uint32_t rear)
    {
        truck_->front_wheel_count = front;
        truck_->wheel_angular_velocity.assign(front + rear, 0.0f);
        truck_->wheel_driven.assign(front + rear, 0);
        for (uint32_t i = front; i < front + rear; ++i)
            truck_->wheel_driven[i] = 1;
        truck_->driven_wheel_count = rear;
    }

    owner_ptr_t<physics_vehicle_u> truck_;
    owner_ptr_t<vehicle_engine_accessory_u> engine_;
    owner_ptr_t<vehicle_transmission_accessory_u> gears_;
    owner_ptr_t<vehicle_brakes_accessory_u> brakes_;
};

}  // namespace zarel::test
