// The player's side of a drive as the activation items see it: the truck of
// the drive's actor, its trailer and its HUD. It answers for the actor the
// drive has at the time of the call, so a truck rebuilt or an actor dropped
// never leaves the items holding a stale one.
#pragma once

#include "game/management/activation_item.h"

namespace zarel {

class game_actor_u;
class game_ctrl_u;

class drive_activation_player_t final : public activation_player_t {
public:
    explicit drive_activation_player_t(const game_ctrl_u& drive) : drive_(drive) {}

    // The actor with its truck and HUD; null when the drive has none.
    game_actor_u* actor() const;

    float frame_time() const override;
    vec3_t truck_position() const override;
    float truck_speed() const override;
    bool trailer_ready() const override;
    void set_ready_to_deliver(bool ready) override;
    void request_activation(kdop_item_u* item) override;
    // The pending item goes with the window.
    void close_activation_window() override;
    void show_views_401_402() override;
    void show_delivery_prompt(bool shown) override;
    void start_activation() override;
    void end_activation() override;
    uint32_t activation_kind() const override;

private:
    const game_ctrl_u& drive_;
};

}  // namespace zarel
