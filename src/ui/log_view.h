// The newest lines of the program's message history, newest at the bottom,
// laid out again 20 times a second while the view is visible (the console
// window shows it). A message is shown as it was written: its text is never
// read as mark-up or localisation keys.
#pragma once

#include <cstdint>

#include "render/zml_buffer.h"
#include "ui/ui_view.h"

namespace zarel {
class message_history_t;
}

namespace zarel::ui {

// Seconds between two layouts of a visible log view.
constexpr float logview_refresh_seconds = 0.05f;
constexpr const char* logview_more_marker = "\\r**** more ****";

class logview_u : public view_u {
    ZL_UNIT_CLASS(logview_u, view_u)
    // Never selected; draws only in the mark-up pass.
    logview_u();

    void markup_pass() override;
    void update() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;

    // The newest messages skipped (scrolling back); kept within the
    // messages there are.
    int32_t offset = 0;

    zml_buffer_t lines;
    zml_buffer_t line;
    float refresh_timer = 0.0f;
    bool built = false;
    // Where the messages come from; null reads the program's history.
    message_history_t* history = nullptr;

private:
    void rebuild();
    // Lays out one line into the shared buffer and moves it into `line`.
    void lay_out_line(const char* markup);

    // The missing font was reported; cleared once it loads, so each spell
    // without it is reported once and not at every rebuild.
    bool font_failure_reported_ = false;
};

}  // namespace zarel::ui
