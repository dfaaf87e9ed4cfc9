/*
 * Builds and takes down the window that the UI tests drive, and notes what reaches its handler.
 * After SetUp() a test puts views into the window, calls load() once, feeds events and reads the
 * result through codes_from(). The recorder is handed to the window by move, while handler_ keeps
 * a plain pointer to it for the test to look through.
 */
#include "ui/ui_test_tree.h"

#include "system/process.h"

namespace zarel::test {

ZL_UNIT_ATTRIBUTES(recording_handler_u, "test::recording_handler")
ZL_UNIT_ATTRIBUTES(counting_view_u, "test::counting_view")
ZL_UNIT_ATTRIBUTES(stopping_group_u, "test::stopping_group")

bool recording_handler_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    (void)parameter;
    // The message is recorded before the answer is looked up, so unhandled codes show up in the
    // list too.
    messages.push_back({sender, code, window_link.get() != nullptr});
    return handled.count(code) != 0;
}

void ui_tree_test::SetUp()
{
    ASSERT_TRUE(acquire_default_unit_system());
    register_ui_unit_types(1);
    frame_clock_init();
    ui::ui_set_reference_size(1024, 768);
    ui::ui_set_screen_size(1024, 768);
    owner_ptr_ret_t<ui::window_u> made = make<ui::window_u>(0, 1024, 768, 0);
    owner_ptr_ret_t<recording_handler_u> recorder = create_default_unit<recording_handler_u>();
    // Taken before the move below, after which the recorder no longer holds the handler.
    handler_ = recorder.get();
    made.get()->window_handler.move_assign(std::move(recorder));
    window_.move_assign(std::move(made));
}

void ui_tree_test::TearDown()
{
    // The window goes first, while its unit types are still registered and the clock still exists.
    window_.reset();
    // The clock leaves its sleeping "init" process behind.
    if (vprocess* init = find_process("init"))
        kill_process(init);
    frame_clock_release();
    register_ui_unit_types(2);
    release_default_unit_system();
}

void ui_tree_test::load()
{
    window()->init_after_load();
    window()->set_visible(true);
    window()->set_enabled(true);
}

std::vector<int32_t> ui_tree_test::codes_from(const ui::view_u* sender) const
{
    std::vector<int32_t> out;
    for (const ui_message_record_t& m : handler_->messages)
        if (m.sender == sender)
            out.push_back(m.code);
    return out;
}

ui::ui_event_t ui_tree_test::pointer(float x, float y, uint32_t buttons, bool pressed, bool wheel)
{
    ui::ui_event_t event;
    event.type = ui::UI_EVENT_POINTER;
    event.pointer.x = x;
    event.pointer.y = y;
    event.pointer.buttons = buttons;
    event.pointer.pressed = pressed;
    event.pointer.wheel = wheel;
    return event;
}

ui::ui_event_t ui_tree_test::key(uint16_t code, bool pressed, uint8_t modifiers)
{
    ui::ui_event_t event;
    event.set_key(code, pressed, modifiers);
    return event;
}

}  // namespace zarel::test
