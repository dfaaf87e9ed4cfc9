// The HUD's message panel: six lines of hints and timed messages, of which it
// shows the timed ones, or else the first hint, in a panel that unfolds from
// its corner in 0.2 seconds.
#include <cmath>
#include <cstring>

#include "game/actors/game_actor_hud.h"
#include "game/screens/text_helpers.h"

namespace zarel {

namespace {

constexpr const char* separator = "<br offset=10><img src=/material/ui/white.mat width=280 height=2><br offset=-8>";
// Stays in the stored lines and is resolved in rebuild_panel, because the offset depends on how
// many lines are shown together.
constexpr const char* offset_marker = "$OFFSET$";

// The search goes on behind the inserted text, so a replacement that contains the marker is not
// replaced again. The marker must not be empty: an empty one is found at every position and the
// loop would not end.
void replace_all(std::string& text, const char* marker, const char* with)
{
    const std::string what = marker;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + std::strlen(with)))
        text.replace(at, what.size(), with);
}

}  // namespace

std::string hud_key_hint(const char* key, uint32_t impulse)
{
    std::string keys;
    impulse_key_text(impulse, keys, "<color value=FF35B0FF><font face=/font/@@encoding@@/big.font>",
                     "</font><color value=FFFFFFFF>");
    return std::string(key) + "<br $OFFSET$>" + keys;
}

// Slots 0 and 1 name a timed line directly. Any other slot, such as -1, takes the line that
// already holds this text, then an empty one, and otherwise overwrites the first timed line.
// Repeating a message therefore only restarts its time, without a second sound or rebuild. Null
// text counts as empty.
void game_actor_hud_u::show_message(int32_t slot, const char* text, float seconds)
{
    const std::string wanted = text ? text : "";
    uint32_t index = first_timed_line;
    if (slot == 0 || slot == 1) {
        index = first_timed_line + uint32_t(slot);
    } else if (lines_[4] == wanted) {
        index = 4;
    } else if (lines_[5] == wanted) {
        index = 5;
    } else if (lines_[4].empty()) {
        index = 4;
    } else if (lines_[5].empty()) {
        index = 5;
    }
    if (lines_[index] != wanted) {
        if (!wanted.empty())
            play_message_sound();
        lines_[index] = wanted;
        rebuild_panel();
    }
    // An infinite, NaN, zero or negative time is stored as 0.
    message_timers[index - first_timed_line] = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

void game_actor_hud_u::show_attach_hint(bool on)
{
    if (on) {
        const std::string text = hud_key_hint("@@ui_attach_load@@", game_actor_hud_u::attach_impulse);
        // run_trailer_checks may call this every frame, so an unchanged hint must return before
        // the sound. Comparing the whole text also lets a changed key text replace the old one.
        if (lines_[attach_line] == text)
            return;
        play_message_sound();
        lines_[attach_line] = text;
        rebuild_panel();
    } else if (!lines_[attach_line].empty()) {
        lines_[attach_line].clear();
        rebuild_panel();
    }
}

void game_actor_hud_u::show_deliver_hint(bool on)
{
    if (on) {
        // Tests only whether a hint is there, so the text is built once and kept until the hint is
        // switched off.
        if (!lines_[deliver_line].empty())
            return;
        lines_[deliver_line] = hud_key_hint("@@ui_deliver@@", game_actor_hud_u::activate_impulse);
        play_message_sound();
        rebuild_panel();
    } else if (!lines_[deliver_line].empty()) {
        lines_[deliver_line].clear();
        rebuild_panel();
    }
}

void game_actor_hud_u::set_activation_hint(const char* text)
{
    const std::string wanted = text ? text : "";
    if (lines_[activation_line] == wanted)
        return;
    lines_[activation_line] = wanted;
    // Clearing the hint, by null or empty text, is silent but still rebuilds the panel.
    if (!wanted.empty())
        play_message_sound();
    rebuild_panel();
}

void game_actor_hud_u::set_panel_rect(const ui::ui_rect_t& rect)
{
    if (ui::view_u* panel = hud_view(panel_frame_view))
        panel->set_coords(rect);
}

// Called after each change of a line. Timed lines are joined with a separator and push the hints
// out; without them the first non-empty hint is shown alone. The state set here is then carried on
// by animate_panel.
void game_actor_hud_u::rebuild_panel()
{
    std::string text;
    uint32_t shown = 0;
    for (uint32_t i = first_timed_line; i < message_lines; ++i) {
        if (lines_[i].empty())
            continue;
        if (shown > 0)
            text += separator;
        text += lines_[i];
        ++shown;
    }
    if (shown == 0) {
        for (uint32_t i = 0; i < first_timed_line && shown == 0; ++i)
            if (!lines_[i].empty()) {
                text = lines_[i];
                shown = 1;
            }
    }
    if (shown == 0) {
        // An already closed panel is left alone. Otherwise folding starts from the full size with
        // the inside hidden, and the panel itself disappears only when animate_panel reaches the
        // end.
        if (panel_state != PANEL_closed) {
            set_panel_rect(panel_rect);
            panel_time = 0.0f;
            panel_state = PANEL_closing;
            set_view_visible(int32_t(panel_inside_view), false);
        }
        return;
    }
    // A single line gets "offset=30" in place of the marker; with two timed lines the marker is
    // simply removed.
    replace_all(text, offset_marker, shown == 1 ? "offset=30" : "");
    panel_text_ = text;
    set_view_text(int32_t(panel_text_view), text.c_str());
    // A panel that is open or opening only takes the new text. One that is closed or still folding
    // starts again from an empty rectangle.
    if (panel_state == PANEL_closed || panel_state == PANEL_closing) {
        set_view_visible(int32_t(panel_view), true);
        set_panel_rect(ui::ui_rect_t{});
        panel_time = 0.0f;
        panel_state = PANEL_opening;
        set_view_visible(int32_t(panel_inside_view), false);
    }
}

void game_actor_hud_u::animate_panel(float dt)
{
    if (panel_state != PANEL_opening && panel_state != PANEL_closing)
        return;
    panel_time += dt;
    const float x = panel_time * (1.0f / panel_seconds);
    if (x >= 1.0f) {
        if (panel_state == PANEL_closing) {
            panel_state = PANEL_closed;
            set_view_visible(int32_t(panel_view), false);
        } else {
            panel_state = PANEL_open;
            set_view_visible(int32_t(panel_inside_view), true);
            // Sets the exact full size, since the last animated step usually stops a little short
            // of it.
            set_panel_rect(panel_rect);
        }
        return;
    }
    const float c = panel_state == PANEL_opening ? x : 1.0f - x;
    // Eases in and out: a quarter of the way, c = 0.25 gives 0.1875 - 0.03125 = 0.15625. An edge
    // at 280 then lies at 43.75 and is floored to 43. Scaling all four edges toward 0 makes the
    // panel grow out of the origin.
    const float s = 3.0f * c * c - 2.0f * c * c * c;
    set_panel_rect(ui::ui_rect_t{std::floor(panel_rect.left * s), std::floor(panel_rect.right * s),
                                 std::floor(panel_rect.top * s), std::floor(panel_rect.bottom * s)});
}

}  // namespace zarel
