// The modal property dialogs of the game's own map items: services, animated
// models, mission points and parking places. The services type and the
// mission point wait for OK; the animated model's choice and the node
// appends and removals change the map at once, and Cancel keeps them.
#pragma once

#include <cstdint>
#include <string>

#include "game/management/animated_model_item.h"
#include "game/management/mission_point_item.h"
#include "game/management/parking_item.h"
#include "game/management/services_item.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

class mission_point_data_u;

// "Misc Item Properties": the services type in the low byte of the flags.
class misc_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 109;

    explicit misc_item_dialog_t(services_item_u* edited = nullptr) : editor_dialog_t(resource), item(edited) {}
    void fill() override;
    void apply() override;

    link_ptr_t<services_item_u> item;
};

// "Animated Model Item Properties": the definition, and the item's nodes.
class animated_model_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 120;

    explicit animated_model_dialog_t(animated_model_item_u* edited = nullptr)
        : editor_dialog_t(resource), item(edited)
    {
    }
    void fill() override;
    void on_select_end_ok(int control) override;
    void on_button(int control) override;

    link_ptr_t<animated_model_item_u> item;
};

// "Mission Point Properties": which mission point the item is.
class mission_point_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 130;

    explicit mission_point_dialog_t(mission_point_item_u* edited = nullptr)
        : editor_dialog_t(resource), item(edited)
    {
    }
    void fill() override;
    void apply() override;

    link_ptr_t<mission_point_item_u> item;
};

// "Parking Place Properties": the item's nodes.
class parking_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 118;

    explicit parking_dialog_t(parking_item_u* edited = nullptr) : editor_dialog_t(resource), item(edited) {}
    void on_button(int control) override;

    link_ptr_t<parking_item_u> item;
};

// A mission point's entry: "location - unit   (city, depot)" with the city
// and the depot translated.
std::string mission_point_entry_text(const mission_point_data_u& point);

}  // namespace zarel
