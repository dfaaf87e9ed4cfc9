// The game's menu screens over the packed sample scripts, with a writable
// "/home" in a temporary folder: the unit system with the screens' and the
// drive's types, the window manager and the shipped looks, the game process
// with its message box, and helpers that step a screen as the frames do.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game_commands.h"
#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/profile_manager.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "game/weather.h"
#include "game/world/job_data.h"
#include "input/input_manager.h"
#include "support/built_archive.h"
#include "support/temp_folder.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ufs/uberfs_device.h"
#include "ufs/zip_device.h"
#include "ui/button.h"
#include "ui/template_manager.h"
#include "ui/ui_event.h"
#include "ui/ui_type_registration.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

class menu_screens_fixture : public testing::Test {
protected:
    explicit menu_screens_fixture(std::initializer_list<const unit_descriptor_t*> screens) : screens_(screens) {}
    // A longer list, such as the career's types; those the fixture has
    // already are registered once.
    explicit menu_screens_fixture(std::vector<const unit_descriptor_t*> screens) : screens_(std::move(screens)) {}

    void SetUp() override
    {
        frame_clock_init();
        reset_process_list();
        ASSERT_TRUE(acquire_default_unit_system());
        register_ui_unit_types(1);
        register_widget_types(1);
        register_support_types(1);
        const registration_step_t step{1};
        for (const unit_descriptor_t* type : types())
            module_register_unit_types(step, type);
        input_init();
        register_core_game_cvars(1);
        register_game_cvars(1);
        register_core_game_commands(1);
        register_game_commands(1);
        fs_startup();
        archive_ = create_zipfs_device(built_base_archive_path().c_str());
        ASSERT_TRUE(archive_ && archive_->valid);
        home_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_uberfs_device()->mount(archive_.get(), "", 50);
        fs_uberfs_device()->mount(home_.get(), "/home", 650);
        manager_ = std::make_unique<ui::window_manager_t>();
        templates_.move_assign(create_default_unit<ui::template_manager_u>());
        templates_->load_ui_templates();
        ui::ui_set_reference_size(1024, 768);
        ui::ui_set_screen_size(1024, 768);
        game_ = new game_proc_t;
        game_->message_box_window.move_assign(load_ui_script("msgbox", "dialog", 9, "/ui/message_box.kul"));
        ASSERT_TRUE(game_->message_box_window);
        box_ = dynamic_cast<msgbox_hdl_u*>(game_->message_box_window->handler());
        ASSERT_NE(box_, nullptr);
    }
    void TearDown() override
    {
        // A drive goes before the screens, as the game process ends it first.
        if (game_)
            game_->active_controller.reset();
        screen_.reset();
        delete game_;
        manager_.reset();
        templates_.reset();
        run_deferred_unit_destruction();
        fs_uberfs_device()->unmount(home_.get());
        fs_uberfs_device()->unmount(archive_.get());
        home_.reset();
        archive_.reset();
        fs_shutdown();
        register_game_commands(2);
        register_core_game_commands(2);
        register_game_cvars(2);
        register_core_game_cvars(2);
        const registration_step_t step{2};
        const std::vector<const unit_descriptor_t*> all = types();
        for (auto type = all.rbegin(); type != all.rend(); ++type)
            module_register_unit_types(step, *type);
        register_support_types(2);
        register_widget_types(2);
        register_ui_unit_types(2);
        release_default_unit_system();
        reset_process_list();
        frame_clock_release();
    }

    // The script's window as its screen loads it; the handler of type T.
    template <typename T>
    T* load_screen(const char* path, const char* name, const char* window_class, uint32_t flags)
    {
        screen_.move_assign(load_ui_script(name, window_class, flags, path));
        EXPECT_TRUE(screen_) << path;
        return screen_ ? dynamic_cast<T*>(screen_->handler()) : nullptr;
    }

    // Frames of dt for the screen, the message box and the windows the
    // screen opened, with the application's step that opens a queued box.
    void frames(base_menu_hdl_u& screen, float seconds, float dt = 0.01f)
    {
        for (float run = 0.0f; run < seconds - 1e-4f; run += dt) {
            game_->open_queued_message_box();
            // Each once, as the window manager updates each shown window.
            std::vector<base_menu_hdl_u*> handlers = {&screen, box_};
            for (ui::window_u* window : {screen.sub_window.get(), screen.next_sub_window.get()})
                if (auto* sub = window ? dynamic_cast<base_menu_hdl_u*>(window->handler()) : nullptr)
                    handlers.push_back(sub);
            handlers.insert(handlers.end(), also_stepped.begin(), also_stepped.end());
            for (size_t i = 0; i < handlers.size(); ++i)
                if (std::find(handlers.begin(), handlers.begin() + i, handlers[i]) == handlers.begin() + i)
                    handlers[i]->step(dt);
        }
    }

    // A click as a player's leaves a button: a radio or check button is
    // checked first, as the button does before it tells the window.
    bool click(ui::window_u* window, uint32_t id)
    {
        ui::view_u* view = window ? window->find_view_by_id(id, false) : nullptr;
        EXPECT_NE(view, nullptr) << id;
        if (!view)
            return false;
        auto* button = dynamic_cast<ui::button_u*>(view);
        if (button && button->button_type != ui::UI_BUTTON_NORMAL)
            button->checked = true;
        return window->handler()->on_event(view, ui::UI_MSG_CLICKED, button ? &button->checked : nullptr);
    }
    static bool key(ui::window_u* window, uint16_t code)
    {
        const ui::ui_key_message_t message{code, 0};
        return window->handler()->on_event(window, ui::UI_MSG_KEY_DOWN, &message);
    }
    // The box's button chosen, as the player's click.
    void answer_box(uint32_t button)
    {
        ASSERT_TRUE(ui::window_shown(game_->message_box_window.get()));
        box_->on_event(game_->message_box_window->find_view_by_id(button, false), ui::UI_MSG_CLICKED, nullptr);
    }
    // A question of another screen on screen.
    void put_other_box()
    {
        ASSERT_TRUE(game_->show_message_box(msgbox_hdl_u::kind_close, "", "other", msgbox_hdl_u::result_second, -1));
        game_->open_queued_message_box();
    }
    bool checked(ui::window_u* window, uint32_t id) const
    {
        const auto* button = dynamic_cast<const ui::button_u*>(window->find_view_by_id(id, false));
        return button && button->checked;
    }
    const std::deque<std::string>& posted() const { return game_->command_queue().lines; }
    // A profile of that id and name, made the active one.
    void add_active_profile(uint32_t id, const char* name)
    {
        owner_array_t<profile_u>& profiles = game_->profile_manager.profiles;
        const uint32_t slot = profiles.count();
        ASSERT_TRUE(profiles.set_count(slot + 1));
        profiles[slot].move_assign(create_default_unit<profile_u>());
        profiles.at(slot)->id = id;
        profiles.at(slot)->driver_name.assign_cstr(name);
        game_->profile_manager.active_profile_id = id;
    }

    // A drive of the game process as it runs one: the active controller,
    // with a game state and a weather.
    game_ctrl_u* start_drive()
    {
        owner_ptr_ret_t<game_ctrl_u> made = create_default_unit<game_ctrl_u>();
        game_ctrl_u* drive = made.get();
        game_->active_controller.move_assign(std::move(made));
        drive->process = game_;
        drive->game_state.move_assign(create_default_unit<game_state_u>());
        drive->weather.move_assign(create_default_unit<weather_u>());
        return drive;
    }

    temp_folder_t folder_;
    std::unique_ptr<zip_device_t> archive_;
    std::unique_ptr<native_device_t> home_;
    std::unique_ptr<ui::window_manager_t> manager_;
    owner_ptr_t<ui::template_manager_u> templates_;
    owner_ptr_t<ui::window_u> screen_;
    game_proc_t* game_ = nullptr;
    msgbox_hdl_u* box_ = nullptr;
    // Further screens whose frames run with the screen's.
    std::vector<base_menu_hdl_u*> also_stepped;
    recording_handler_t log_;

private:
    std::vector<const unit_descriptor_t*> types() const
    {
        std::vector<const unit_descriptor_t*> all = {
            &base_menu_hdl_u::descriptor,   &msgbox_hdl_u::descriptor,       &game_ctrl_u::descriptor,
            &game_state_u::descriptor,      &job_manager_u::descriptor,      &job_data_u::descriptor,
            &location_progress_u::descriptor, &profile_u::descriptor,        &weather_u::descriptor};
        // A screen's list may repeat a type of the fixture's own (the career
        // types hold the job and progress records): each is registered once.
        for (const unit_descriptor_t* type : screens_)
            if (std::find(all.begin(), all.end(), type) == all.end())
                all.push_back(type);
        return all;
    }
    std::vector<const unit_descriptor_t*> screens_;
};

}  // namespace zarel::test
