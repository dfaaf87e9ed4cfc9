// The map items that react to the player's truck: a gas station (services),
// the depot a job is delivered to (mission point) and a parking place. Each
// shows a symbol model at its node while it matters and, every frame it is
// in the controller's active list, compares the truck with its node and
// tells the truck's HUD when the player has arrived or left.
#pragma once

#include <cstdint>

#include "game/management/pp_array.h"
#include "gamesup/management/item/kdop_item.h"

namespace zarel {

class kdop_link_u;
class model_object_u;

// What the activation items ask of the player's truck and its HUD. The game
// controller hands its own through base_ctrl_u::activation_player; the
// menu, the editor and a drive without a truck have none, and the items
// then only show their symbols.
class activation_player_t {
public:
    // The HUD's activation kind of a parking activation.
    static constexpr uint32_t parking_activation = 3;

    virtual ~activation_player_t() = default;
    // The frame time times the game's time factor.
    virtual float frame_time() const = 0;
    // Metres.
    virtual vec3_t truck_position() const = 0;
    virtual float truck_speed() const = 0;
    // No trailer, or one that is coupled.
    virtual bool trailer_ready() const = 0;
    // The truck is ready to deliver at the target; the "activate" key takes it.
    virtual void set_ready_to_deliver(bool ready) = 0;
    // The HUD: a services activation of the item, its window closed and the
    // views hidden by it shown again, the delivery prompt, the parking
    // activation and the kind of the activation that runs.
    virtual void request_activation(kdop_item_u* item) = 0;
    virtual void close_activation_window() = 0;
    virtual void show_views_401_402() = 0;
    virtual void show_delivery_prompt(bool shown) = 0;
    virtual void start_activation() = 0;
    virtual void end_activation() = 0;
    virtual uint32_t activation_kind() const = 0;
};

class activation_item_u : public kdop_item_u {
    ZL_UNIT_CLASS_CUSTOM(activation_item_u, kdop_item_u)

    // Below this speed the truck counts as stopped.
    static constexpr float stop_speed = 1.5f;
    // How far the bounds reach around the nodes on every axis (metres).
    static constexpr float bounds_reach = 5.0f;

    void destroy_attributes() override;
    // The class is abstract: a clone is a broken contract.
    unit_base_t* clone() const override;

    // The symbol with its packets (a model packet, a scene light of the
    // colour, ARGB, and the truck light) and its animation running; false,
    // with no symbol, when the model cannot be loaded.
    bool load_symbol_model(const char* model_path, const char* animation_path, uint32_t colour);
    void drop_symbol();
    // Advances the animation and puts the symbol at the point (metres).
    void pose_symbol(float dt, const vec3_t& at);
    void draw_symbol(r_draw_context_t* view);
    // Leaves the active list and drops the symbol.
    void leave_view() override;

    owner_ptr_t<model_object_u> symbol;
    shared_pp_array_t packets;
    int32_t animation_slot = -1;

protected:
    activation_item_u() = default;
    // The controller's player; null outside a drive with a truck.
    activation_player_t* player() const;
    void join_active_list();
    void leave_active_list();
    // The editor's line from `lift` metres above the node, 10 m along its
    // direction.
    static void draw_node_line(const node_item_u& node, float lift, uint32_t colour);
    // The one node of a single-node item, which becomes the node's forward
    // item.
    void attach_single_node(link_ptr_t<node_item_u>& node, node_item_u* start);
    // The node record: negative names no node (null), else one of this
    // file's nodes through the checked look-up; false (logged) for an index
    // outside them or a node linked too often already.
    static bool load_node_index(file_t* file, map_read_context_t& context, node_item_u*& node);
    // The link prefix + the name token's text to this item; a token of 0
    // makes none. kind names the item in the lines.
    void make_link(owner_ptr_t<kdop_link_u>& link, uint64_t name_token, const char* prefix, const char* kind);
};

// The squared distance (m^2) from the truck to a node.
float distance_squared_to(const activation_player_t& player, const node_item_u& node);

}  // namespace zarel
