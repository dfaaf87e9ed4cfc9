// The input line's looks and frame step: blinking, auto-repeat, the text
// laid out and cut to what fits, the cursor drawn under its character. Its
// editing is in input_line_editing.cpp.
#include "ui/input_line.h"

#include <algorithm>
#include <cmath>

#include "render/canvas.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_layout.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "ui/localizer.h"
#include "ui/verbatim_text.h"
#include "ui/window_manager.h"

namespace zarel::ui {

// Keeps three laid-out looks (text, cursor, measuring sample) and rebuilds in update whichever is
// marked as not built. Changing the text clears only the first mark; a refresh or a new screen
// size clears all three. All layouts go through one shared buffer, so each builder clears it, lays
// out, and moves the result into its own look before another may run. The text goes to the window
// through markup_pass, while the cursor is drawn separately in geometry_pass, so blinking needs no
// new layout. displayed_look records whether the window must be asked to collect the text again.
ZL_UNIT_ATTRIBUTES(inputline_u, "ui::inputline", ZL_ATTR(style), ZL_ATTR(cursor), ZL_ATTR(limit),
                   ZL_ATTR(keep_input))

namespace {
// The layout reads the localiser's flag; the user's text must never be
// translated, so it is off while that text is laid out.
class translation_off_t {
public:
    // The old value is saved before the flag is cleared and put back at the end of the scope, so
    // nested uses restore correctly.
    translation_off_t() : saved_(text_translation_flag) { text_translation_flag = 0; }
    ~translation_off_t() { text_translation_flag = saved_; }
    translation_off_t(const translation_off_t&) = delete;
    translation_off_t& operator=(const translation_off_t&) = delete;

private:
    uint8_t saved_;
};

struct character_count_t {
    uint32_t characters = 0;
    bool clipped = false;
};

// Steps through the packed items by their own sizes; items that are not characters are skipped,
// and a hidden character marks the whole run as clipped.
character_count_t count_characters(zml_buffer_t& buffer)
{
    character_count_t count;
    for (uint8_t* at = buffer.storage; at && at < buffer.end;) {
        const auto* item = reinterpret_cast<const zml_item_t*>(at);
        at += item->size();
        if (!ui_is_character_item(*item))
            continue;
        ++count.characters;
        count.clipped = count.clipped || (item->flags() & zml_item_hidden);
    }
    return count;
}

// Moves the shared layout buffer's items into the look; an empty look when
// there is no memory for them.
void keep_layout(zml_buffer_t& shared, zml_buffer_t& look, uint32_t id)
{
    // The shared buffer is emptied whether or not the copy succeeds, so the next layout does not
    // append to this one.
    if (!look.copy_from(shared)) {
        log_error("[ui] input line %u: no memory for a laid-out look, shown empty.", id);
        look.clear();
    }
    shared.clear();
    look.rewind();
}
}  // namespace

bool ui_is_character_item(const zml_item_t& item)
{
    return item.material_index() >= 0 && !(item.flags() & zml_item_no_character);
}

inputline_u::inputline_u()
{
    behaviour_flags |= UI_BEHAVIOUR_KEEPS_SELECTION | UI_BEHAVIOUR_ACTIVATES | UI_BEHAVIOUR_KEEPS_ACTIVE;
}

void inputline_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* inputline_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void inputline_u::init_after_load()
{
    // The constructor sets the flag for every line; keep_input has its loaded value only by now.
    if (!keep_input)
        behaviour_flags &= uint16_t(~UI_BEHAVIOUR_KEEPS_ACTIVE);
    view_u::init_after_load();
}

void inputline_u::set_text(const char* value, bool keep_cursor)
{
    std::string_view wanted = value ? value : "";
    if (limit != 0 && wanted.size() > limit)
        wanted = wanted.substr(0, limit);
    text.assign(wanted);
    cursor_pos = keep_cursor ? std::min(cursor_pos, uint32_t(text.size())) : 0;
    // Only the limit is applied here. The cut to what fits the rectangle waits for the next
    // update, so until then get_text may return more than will be kept.
    look_built[0] = false;
}

void inputline_u::clear_text()
{
    text.clear();
    cursor_pos = 0;
    look_built[0] = false;
}

void inputline_u::set_cursor(uint32_t position) { cursor_pos = std::min(position, uint32_t(text.size())); }

void inputline_u::refresh(uint32_t flags)
{
    // The style is checked anew together with the looks, because its layout may come out
    // differently; style_warned_ stays, so the error is still logged once.
    if (flags & (1 | 4)) {
        look_built[0] = look_built[1] = look_built[2] = false;
        style_checked_ = false;
    }
    view_u::refresh(flags);
}

void inputline_u::reset_state(uint32_t flags)
{
    if (flags & ui_reset_screen_size) {
        look_built[0] = look_built[1] = look_built[2] = false;
        style_checked_ = false;
    }
    view_u::reset_state(flags);
}

// ---- frame step ----

void inputline_u::update()
{
    const double step = clamped_frame_time();
    if (is_enabled()) {
        // Overwrite mode shows a steady cursor; only insert mode blinks.
        if (!insert_mode) {
            blink_on = true;
        } else if (blink_period > 0.0f) {
            blink_time += step;
            // A long step may flip more than once: 0.8 s at a period of 0.35 flips twice and
            // leaves 0.1. The test for a positive period above keeps this loop finite.
            while (blink_time >= blink_period) {
                blink_on = !blink_on;
                blink_time -= blink_period;
            }
        }
        if (repeat_active) {
            window_u* window = get_window();
            if (window && window->selected_view() == this) {
                repeat_timer -= float(step);
                if (repeat_timer < 0.0f) {
                    // The timer is set, not added to, so a slow frame gives one repeat and no
                    // burst.
                    repeat_timer = inputline_repeat_interval;
                    // A copy is passed, since on_input may change the event it gets or store a new
                    // repeat_event. The call is virtual, so a subclass sees repeats as well.
                    ui_event_t again = repeat_event;
                    on_input(again);
                }
            } else {
                repeat_active = false;
            }
        }
    } else {
        blink_on = false;
    }

    // A hidden line builds no looks; marks cleared meanwhile are dealt with when it shows again.
    if (!is_visible()) {
        withdraw_look();
        return;
    }
    if (!look_built[0])
        build_text_look();
    if (!look_built[1])
        build_cursor_look();
    if (!look_built[2])
        build_measure_look();
    // True after a rebuild of the text (-2) or after being hidden (-1). The cursor and measuring
    // looks do not set it, as the window does not collect them.
    if (displayed_look != 0) {
        displayed_look = 0;
        if (window_u* window = get_window())
            window->invalidate(this);
    }
}

void inputline_u::withdraw_look()
{
    if (displayed_look == -1)
        return;
    if (window_u* window = get_window())
        window->invalidate(this);
    displayed_look = -1;
}

void inputline_u::set_layout_area() const
{
    const ui_globals_t& globals = ui_globals();
    canvas_set_area(p2p_zml, coords().to_rect(), globals.viewport_width, globals.viewport_height);
}

std::string inputline_u::effective_style()
{
    std::string translated = text_translation_flag ? localize(style.c_str()) : style.c_str();
    // The result of the check is kept until a refresh or a new screen size. A character drawn by
    // the style itself would make probe_fits count more than n at every length.
    if (style_checked_)
        return style_shows_characters_ ? std::string("%s") : translated;
    zml_buffer_t* shared = zml_layout_buffer();
    if (!shared)
        return translated;
    style_checked_ = true;
    shared->clear();
    set_layout_area();
    {
        const translation_off_t off;
        zml_layout(*shared, ui_fill_style(translated, ui_verbatim_markup("")).c_str());
    }
    style_shows_characters_ = count_characters(*shared).characters != 0;
    shared->clear();
    if (!style_shows_characters_)
        return translated;
    if (!style_warned_) {
        style_warned_ = true;
        log_error("[ui] input line %u: its style '%s' shows characters of its own; the text is shown without it.",
                  id, style.c_str());
    }
    return "%s";
}

bool inputline_u::probe_fits(const std::string& style_text, uint32_t n)
{
    // Needs a layout buffer, which the caller has checked. The layout is left in it on purpose:
    // build_text_look keeps the last one as the look.
    zml_buffer_t& shared = *zml_layout_buffer();
    shared.clear();
    set_layout_area();
    {
        const translation_off_t off;
        const std::string markup = ui_fill_style(style_text, ui_verbatim_markup(std::string_view(text).substr(0, n)));
        zml_layout(shared, markup.c_str());
    }
    const character_count_t count = count_characters(shared);
    // Exactly n characters must come out, so a layout that stopped early fails as well as one that
    // was clipped.
    return !count.clipped && count.characters == n;
}

// The longest beginning of the text that lays out whole, by bisection: a
// probe that fits raises the low end, one that does not lowers the high end;
// the empty text always fits. The search ends on a probe that fits, so the
// shared buffer then holds the look.
void inputline_u::build_text_look()
{
    look_built[0] = true;
    displayed_look = -2;
    zml_buffer_t* shared = zml_layout_buffer();
    if (!shared) {
        // Nothing to measure by: the text stays whole.
        looks[0].clear();
        return;
    }
    const std::string style_text = effective_style();
    const auto length = uint32_t(text.size());
    uint32_t n = length;
    uint32_t low = 0;
    uint32_t high = length;
    // The bisection ends within 2 x 32 probes when each probe of a length
    // answers the same; the bound keeps a layout that answers otherwise (a
    // buffer that ran short) from looping.
    bool settled = false;
    for (int probe = 0; probe < 70 && !settled; ++probe) {
        // The probe stands first so that the layout is made even for n == 0, which is then
        // accepted whatever it answers.
        const bool fits = probe_fits(style_text, n) || n == 0;
        if (fits) {
            // With 10 characters of which 6 fit, n goes 10, 5, 7, 6: 10 fails, 5 fits, 7 fails and
            // sets high to 7, and 6 fits with 7 - 6 = 1, which ends the search. A text that fits
            // whole ends at the first probe with a difference of 0.
            settled = high - n <= 1;
            if (!settled) {
                low = n;
                n = (high + n) / 2;
            }
        } else {
            high = n;
            n = (n + low) / 2;
        }
    }
    if (!settled) {
        n = low;
        // Laid out again, because the buffer holds some other length by now.
        probe_fits(style_text, n);
    }
    // What does not fit is removed from the text itself, not just left undrawn, so the cursor is
    // held to the new end.
    text.resize(n);
    cursor_pos = std::min(cursor_pos, n);
    keep_layout(*shared, looks[0], id);
}

void inputline_u::build_cursor_look()
{
    look_built[1] = true;
    zml_buffer_t* shared = zml_layout_buffer();
    if (!shared) {
        looks[1].clear();
        return;
    }
    shared->clear();
    set_layout_area();
    zml_layout(*shared, cursor.c_str());
    keep_layout(*shared, looks[1], id);
    rect_t bounds;
    looks[1].get_bounds(bounds);
    // With its bottom left at the origin, the look can be drawn at the position cursor_placement
    // returns without further offsets.
    looks[1].translate(-bounds.left, -bounds.bottom);
    looks[1].rewind();
}

void inputline_u::build_measure_look()
{
    look_built[2] = true;
    zml_buffer_t* shared = zml_layout_buffer();
    if (!shared) {
        looks[2].clear();
        return;
    }
    // Fetched before the clear, because checking the style uses the same shared buffer.
    const std::string style_text = effective_style();
    shared->clear();
    set_layout_area();
    zml_layout(*shared, ui_fill_style(style_text, "Aa_").c_str());
    keep_layout(*shared, looks[2], id);
}

// ---- drawing ----

void inputline_u::markup_pass()
{
    // Negative values mean that update has not yet handed the text over, or that the line is
    // hidden.
    if (displayed_look < 0)
        return;
    add_to_layer(looks[0]);
}

bool inputline_u::cursor_placement(float& x, float& y, float& width)
{
    zml_buffer_t& reference = text.empty() ? looks[2] : looks[0];
    const zml_item_t* found = nullptr;
    uint32_t index = 0;
    for (uint8_t* at = reference.storage; at && at < reference.end;) {
        const auto* item = reinterpret_cast<const zml_item_t*>(at);
        at += item->size();
        if (!ui_is_character_item(*item))
            continue;
        found = item;
        // In "abc" position 1 stops at the "b". Position 3 matches no item, so found stays on the
        // "c" and its right edge is used below.
        if (index == cursor_pos)
            break;
        ++index;
    }
    if (!found)
        return false;
    const rect_t r = found->rect();
    const bool after_last = !text.empty() && cursor_pos >= text.size();
    x = after_last ? r.right : r.left;
    y = r.bottom;
    width = r.width();
    return true;
}

void inputline_u::geometry_pass(render_pipeline_t* pipeline)
{
    if (!pipeline || !is_visible() || !blink_on)
        return;
    zml_buffer_t& mark = looks[1];
    mark.rewind();
    zml_item_t* first = mark.next_item();
    window_u* window = get_window();
    if (!first || !window || window->active_view() != this)
        return;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    if (!cursor_placement(x, y, width))
        return;
    // The mark spans the character it stands under: an "_" under a "W" is
    // as wide as the "W".
    const rect_t kept = first->rect();
    rect_t spanned = kept;
    spanned.left = 0.0f;
    spanned.right = width;
    first->set_rect(spanned);
    zml_draw_and_reset(mark, pipeline, x, y);
    // Put back, so that the stretched width does not carry over into the next frame.
    first->set_rect(kept);
    mark.rewind();
}

}  // namespace zarel::ui
