// A map graph for the editor's operations: the road network fixture with an
// editor on its controller, a top camera for the grid step, the scripted
// dialog back end answering the "Editor" boxes, and helpers that lay roads,
// prefabs and model items on nodes the way a loaded map links them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>

#include "../road_network.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/item/model_item.h"
#include "platform/scripted_dialog_backend.h"

namespace zarel::test {

class editor_graph : public road_network {
public:
    void SetUp() override
    {
        // The controller makes its camera manager when the class is known.
        register_unit_type(bank, &camera_manager_u::descriptor);
        road_network::SetUp();
        for (const unit_descriptor_t* d : {&core_editor_u::descriptor, &edit_camera_u::descriptor,
                                           &top_camera_u::descriptor, &model_item_u::descriptor})
            register_unit_type(bank, d);
        owner_ptr_ret_t<core_editor_u> made = create_default_unit<core_editor_u>();
        editor.adopt(made);
        editor->map_ctrl.assign(controller);
        owner_ptr_ret_t<top_camera_u> top = create_default_unit<top_camera_u>();
        editor->top_camera.adopt(top);
        editor->top_camera->grid_step = 1.0f;
        previous_backend = set_dialog_backend(&boxes);
        lanes_2 = look(0.0f, 2);
    }
    void TearDown() override
    {
        set_dialog_backend(previous_backend);
        editor.reset();
        road_network::TearDown();
    }

    // The top camera made current, looking down on the origin from 262.5 m
    // through an 800 x 600 view.
    top_camera_u* look_down()
    {
        top_camera_u* top = editor->top_camera.get();
        top->reset();
        top->set_viewport(800, 600);
        top->update_view();
        controller->set_active_camera(top);
        return top;
    }
    node_item_u* node(float x, float z, float y = 0.0f) { return add_node({x, y, z}); }
    // A road from a to b whose length the test says.
    core_road_item_u* road_of(node_item_u* a, node_item_u* b, float length, road_look_u* with = nullptr)
    {
        core_road_item_u* made = road(a, b, with ? with : lanes_2);
        made->length = length;
        return made;
    }
    // A prefab over the nodes in order, each node taking it in its forward
    // slot when free, else in its backward slot; the first is its start.
    core_prefab_item_u* prefab_on(std::initializer_list<node_item_u*> at)
    {
        owner_ptr_ret_t<core_prefab_item_u> made = create_default_unit<core_prefab_item_u>();
        core_prefab_item_u* added = controller->append_item(made);
        uint32_t slot = 0;
        for (node_item_u* joined : at) {
            added->set_node(slot++, joined);
            if (!joined->forward_item.get())
                joined->forward_item.assign(added);
            else
                joined->backward_item.assign(added);
        }
        at.begin()[0]->flags |= 1;
        return added;
    }
    model_item_u* model_on(node_item_u* at)
    {
        owner_ptr_ret_t<model_item_u> made = create_default_unit<model_item_u>();
        model_item_u* added = controller->append_item(made);
        added->set_node(0, at);
        at->forward_item.assign(added);
        at->flags |= 1;
        return added;
    }
    static std::array<int32_t, 3> cells(const node_item_u* n)
    {
        return {n->position[0], n->position[1], n->position[2]};
    }
    size_t boxes_shown() const { return boxes.boxes.size(); }
    // How many times the text was logged, at any level.
    size_t logged(const std::string& text) const
    {
        size_t n = 0;
        for (const auto& [message, level] : log.messages)
            n += message == text;
        return n;
    }

    owner_ptr_t<core_editor_u> editor;
    scripted_dialog_backend_t boxes;
    dialog_backend_t* previous_backend = nullptr;
    road_look_u* lanes_2 = nullptr;
};

}  // namespace zarel::test
