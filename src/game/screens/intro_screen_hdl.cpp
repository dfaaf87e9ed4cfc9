/*
 * Plays the intro as a state machine driven by update: fading in, showing, fading out, then the
 * next item or the end. Start resets the clock and has advance put the first text into the view;
 * set_alpha then rewrites that text for the fades. The time counts seconds within the current
 * phase and returns to 0 as a phase runs out, while a skip moves it forward instead. Report tells
 * the listener and the menu which screen came up, and -1 at the end.
 */
#include "game/screens/intro_screen_hdl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "game/management/menu_ctrl.h"
#include "input/input_triggers.h"
#include "system/log.h"
#include "system/timer.h"
#include "ui/text_view.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(intro_screen_item_u, "intro_screen_item",
    ZL_ATTR(zml),
    ZL_ATTR(sound),
    ZL_ATTR(fade_in_time),
    ZL_ATTR(show_time),
    ZL_ATTR(fade_out_time),
    ZL_ATTR(skippable))

ZL_UNIT_ATTRIBUTES(intro_screen_data_u, "intro_screen_data", ZL_ATTR(item), ZL_ATTR(text_id))

ZL_UNIT_ATTRIBUTES(intro_screen_hdl_u, "intro_screen_hdl")

namespace {

constexpr const char* alpha_mark = "$ALPHA$";

}  // namespace

// Zero is a valid time: update compares before it divides, so such a phase ends at its first
// check. A fade_in_time of -1 becomes 3.5.
bool intro_screen_item_u::on_loaded()
{
    for (auto [value, fallback, key] : {std::tuple{&fade_in_time, default_fade_time, "fade_in_time"},
                                        std::tuple{&show_time, default_show_time, "show_time"},
                                        std::tuple{&fade_out_time, default_fade_time, "fade_out_time"}})
        if (!std::isfinite(*value) || *value < 0.0f) {
            log_error("[intro] %s %g of an intro screen is no time: %g is used.", key, double(*value), double(fallback));
            *value = fallback;
        }
    return unit_t::on_loaded();
}

// The old sequence is dropped before reading, so a failed read leaves none rather than the
// previous one, and start then returns false.
bool intro_screen_hdl_u::load_data()
{
    // The reader logs a file it cannot open or read.
    data.reset();
    owner_ptr_ret_t<intro_screen_data_u> read = load_unit_tree<intro_screen_data_u>(data_path);
    data.adopt(read);
    return data && data->is_live();
}

bool intro_screen_hdl_u::start()
{
    if (!data || !data->is_live() || data->item.count() == 0 || state == done)
        return false;
    item_index = -1;
    // A failed advance still lets the intro start: the next update finds no view, goes to
    // finishing and reports -1, so whoever waits for the end gets it.
    if (!advance())
        log_error("[intro] No text view %u in the intro window: the intro ends at once.", data->text_id);
    state = fading_in;
    time = 0.0f;
    last_time_us = now_us();
    if (ui::window_u* window = window_link.get())
        ui::show_window(window, 0);
    return true;
}

uint64_t (*intro_screen_hdl_u::clock_us)() = nullptr;

uint64_t intro_screen_hdl_u::now_us() const { return clock_us ? clock_us() : get_time_us(); }

intro_screen_item_u* intro_screen_hdl_u::current_item() const
{
    if (!data || !data->is_live() || item_index < 0 || uint32_t(item_index) >= data->item.count())
        return nullptr;
    intro_screen_item_u* screen = data->item.at(uint32_t(item_index));
    return screen && screen->is_live() ? screen : nullptr;
}

ui::view_u* intro_screen_hdl_u::text_view() const
{
    ui::window_u* window = window_link.get();
    if (!window || !data || !data->is_live() || data->text_id == 0)
        return nullptr;
    ui::view_u* view = window->find_view_by_id(data->text_id, false);
    return view && view->is_live() ? view : nullptr;
}

bool intro_screen_hdl_u::advance()
{
    // Emptied so that set_alpha takes the new screen's text as its template.
    text_template.clear();
    if (!data || !data->is_live() || data->text_id == 0)
        return false;
    ++item_index;
    if (item_index < 0 || uint32_t(item_index) >= data->item.count()) {
        // Past the last item the index returns to -1, for which current_item gives null.
        item_index = -1;
        return false;
    }
    ui::view_u* view = text_view();
    if (!view)
        return false;
    const intro_screen_item_u* screen = data->item.at(uint32_t(item_index));
    view->set_text(screen && screen->is_live() ? screen->zml.c_str() : "");
    view->refresh(4);
    return true;
}

void intro_screen_hdl_u::set_alpha(float alpha)
{
    ui::view_u* view = text_view();
    if (!view)
        return;
    // At the first call after advance the view still holds the text with its marks; it is kept,
    // since the replacement below removes the marks and later fade steps need them.
    if (text_template.empty())
        if (const auto* text = dynamic_cast<const ui::text_u*>(view))
            text_template = text->text.c_str();
    // NaN turns into 0 like any alpha below the range.
    const float clamped = alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;
    // Two digits, truncated: 0.5 gives 127, written as 7f, and 1.0 gives ff.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02x", unsigned(clamped * 255.0f));
    std::string shown = text_template;
    const size_t mark_length = std::char_traits<char>::length(alpha_mark);
    for (size_t at = shown.find(alpha_mark); at != std::string::npos; at = shown.find(alpha_mark, at + 2))
        shown.replace(at, mark_length, digits);
    view->set_text(shown.c_str());
    view->refresh(4);
}

void intro_screen_hdl_u::update()
{
    if (state == done || state == not_started)
        return;
    const uint64_t now = now_us();
    // Microseconds to seconds: 16000 becomes 16 milliseconds, then 0.016.
    time += float(double(now - last_time_us) / 1000.0) * 0.001f;
    last_time_us = now;

    intro_screen_item_u* screen = current_item();
    // A sequence whose text view is gone has nothing to show: it ends as if
    // its last screen had faded out.
    if ((!screen || !text_view()) && state != finishing) {
        log_error("[intro] The intro has no screen to show (text view %u): it ends.", data ? data->text_id : 0u);
        // Leads into the finishing case below, which does not use screen; it may be null here.
        state = finishing;
    }
    switch (state) {
    case fading_in:
        if (time >= screen->fade_in_time) {
            set_alpha(1.0f);
            time = 0.0f;
            state = showing;
            // The report waits for the next update, the first one in the showing state.
            show_pending = true;
            return;
        }
        set_alpha(std::clamp(time / screen->fade_in_time, 0.0f, 1.0f));
        skip_check(*screen);
        return;
    case showing:
        if (show_pending) {
            show_pending = false;
            report(item_index);
        }
        if (time >= screen->show_time) {
            state = fading_out;
            time = 0.0f;
        }
        skip_check(*screen);
        return;
    case fading_out:
        if (time >= screen->fade_out_time) {
            set_alpha(0.0f);
            time = 0.0f;
            state = advance() ? fading_in : finishing;
            return;
        }
        set_alpha(std::clamp(1.0f - time / screen->fade_out_time, 0.0f, 1.0f));
        return;
    case finishing:
        // Set before the report, so a listener that calls start from it gets false.
        state = done;
        report(-1);
        return;
    default:
        return;
    }
}

// A held ESC skips once: the check after a skip only lets go of the latch.
void intro_screen_hdl_u::skip_check(const intro_screen_item_u& screen)
{
    if (!screen.skippable)
        return;
    const input_trigger_t* esc = input_find_trigger_by_name("esc");
    if (!esc || esc->value == 0.0f || skip_latch) {
        skip_latch = false;
        return;
    }
    skip_latch = true;
    // Adding the whole fade-out time makes the next update find the fade-out over: a skip 1 second
    // into a fade-in, with 3.5 seconds of fade-out, sets 4.5, so the screen goes without a visible
    // fade.
    time += screen.fade_out_time;
    // A screen cut short while fading in has not been reported yet; one in the showing state has.
    if (state == fading_in)
        report(item_index);
    state = fading_out;
}

void intro_screen_hdl_u::report(int32_t event)
{
    if (listener)
        listener(event);
    if (menu_ctrl_u* target = menu.get())
        target->on_intro_screen(event);
}

}  // namespace zarel
