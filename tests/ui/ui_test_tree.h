// A small UI tree for the view, group and window tests: a visible window of
// the reference size with a recording handler, views placed by rectangle,
// layer and tab, and event makers.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "system/frame_clock.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

struct ui_message_record_t {
    const ui::view_u* sender;
    int32_t code;
    bool linked;  // the handler's window_link was set when it came
};

// Records every hook; answers true for the codes in `handled`.
class recording_handler_u : public ui::handler_u {
    ZL_UNIT_CLASS_CUSTOM(recording_handler_u, ui::handler_u)
    void destroy_attributes() override { ui::handler_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }

    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    ui::view_u* next_tab_override(ui::view_u* from) override
    {
        ++tab_questions;
        (void)from;
        return next_override;
    }
    void attached() override { hooks.push_back(ui::UI_MSG_WINDOW_ATTACHED); }
    void detached() override { hooks.push_back(ui::UI_MSG_WINDOW_DETACHED); }
    void shown() override { hooks.push_back(ui::UI_MSG_WINDOW_SHOWN); }
    void hidden() override { hooks.push_back(ui::UI_MSG_WINDOW_HIDDEN); }

    std::vector<ui_message_record_t> messages;
    std::vector<int32_t> hooks;
    std::set<int32_t> handled;
    ui::view_u* next_override = nullptr;
    int tab_questions = 0;
};

// Counts its mark-up passes.
class counting_view_u : public ui::view_u {
    ZL_UNIT_CLASS_CUSTOM(counting_view_u, ui::view_u)
    void destroy_attributes() override { ui::view_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    void markup_pass() override { ++markup_passes; }
    int markup_passes = 0;
};

// A group that keeps every message of its subtree to itself.
class stopping_group_u : public ui::group_u {
    ZL_UNIT_CLASS_CUSTOM(stopping_group_u, ui::group_u)
    void destroy_attributes() override { ui::group_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    bool on_message(ui::view_u*, int32_t, const void*) override
    {
        ++stopped;
        return true;
    }
    int stopped = 0;
};

class ui_tree_test : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T = ui::view_u>
    static owner_ptr_ret_t<T> make(float l, float r, float t, float b, uint32_t id = 0, int32_t layer = 0,
                                   int32_t tab = -1)
    {
        owner_ptr_ret_t<T> made = create_default_unit<T>();
        T* v = made.get();
        v->coords_l = l;
        v->coords_r = r;
        v->coords_t = t;
        v->coords_b = b;
        v->id = id;
        v->layer = layer;
        v->tab = tab;
        return made;
    }
    // Appends to the group (the window when null) before the load; answers the view.
    template <typename T>
    T* put(owner_ptr_ret_t<T>&& view, ui::group_u* into = nullptr)
    {
        T* raw = view.get();
        (into ? into : window())->append_child(std::move(view));
        return raw;
    }
    // init_after_load, then shown and enabled.
    void load();
    ui::window_u* window() const { return window_.get(); }
    recording_handler_u* handler() const { return handler_; }
    // The codes the handler received from this sender, in order.
    std::vector<int32_t> codes_from(const ui::view_u* sender) const;
    void clear_messages() { handler_->messages.clear(); }
    static void advance(double seconds) { frame_clock_advance(seconds); }

    static ui::ui_event_t pointer(float x, float y, uint32_t buttons = 0, bool pressed = false, bool wheel = false);
    static ui::ui_event_t key(uint16_t code, bool pressed, uint8_t modifiers = 0);

    owner_ptr_t<ui::window_u> window_;
    recording_handler_u* handler_ = nullptr;
};

}  // namespace zarel::test
