// A drop-down choice: a group holding a list written in its script and a
// check button it makes itself ("_drop button"), whose caption is the
// chosen row's text. The button opens the list below it; choosing a row
// closes it, sets the caption and reports the choice to the parent as
// message 22; ESCAPE or a click elsewhere closes it. While open the drop
// list holds its window's pointer capture, so that a click outside reaches
// it and closes it.
#pragma once

#include <cstdint>
#include <string>

#include "ui/button.h"
#include "ui/list.h"
#include "ui/ui_view.h"

namespace zarel::ui {

class droplist_u : public group_u {
    ZL_UNIT_CLASS_CUSTOM(droplist_u, group_u)
    // Every look shows the caption alone.
    droplist_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    void on_input(ui_event_t& event) override;
    bool on_message(view_u* sender, int32_t code, const void* parameter) override;
    void update() override;
    void drop_hidden_children() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    void reset_state(uint32_t flags) override;
    void refresh(uint32_t flags) override;
    bool shows_child(const view_u* child) const override;
    owner_ptr_ret_t<view_u> remove_child(view_u* child) override;

    // An empty caption and, with a list, no rows.
    virtual void clear_choice();
    // A button whose four looks are the formats filled with an empty caption.
    virtual owner_ptr_ret_t<button_u> create_button();
    virtual void set_caption(button_u* button, const char* text);

    // Shows or hides the list and checks the button to match; the pointer
    // capture is the caller's.
    void set_open(bool open_now);

    button_u* drop_button() const { return drop_button_.get(); }
    list_u* linked_list() const { return list_.get(); }

    // Keys.
    bool list_management = false;
    string_dyn_t n_zml;
    string_dyn_t s_zml;
    string_dyn_t p_zml;
    string_dyn_t d_zml;

    bool open = false;
    bool rebuild = false;
    // The last chosen row, every field (mask 0x1f).
    list_item_t chosen_item;
    bool has_chosen = false;
    // The choice is not reported to the parent.
    bool silent = false;

private:
    void build();
    void make_drop_button();
    void link_list();
    void place_list();
    void place_button();
    void move_button_to_layer();
    // Closes the list and lets go of the window's pointer capture.
    void close_and_release();
    bool on_list_message(int32_t code, const void* parameter);
    bool on_button_message(int32_t code, const void* parameter);
    bool pass_to_parent(int32_t code, const void* parameter);

    link_ptr_t<button_u> drop_button_;
    link_ptr_t<list_u> list_;
    // What the drop button shows, for a button made again.
    std::string caption_;
};

}  // namespace zarel::ui
