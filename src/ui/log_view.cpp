#include "ui/log_view.h"

#include <cmath>
#include <cstring>
#include <string>

#include "render/canvas.h"
#include "render/font.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_layout.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/message_history.h"
#include "system/resource_item.h"
#include "ufs/fs.h"
#include "ui/verbatim_text.h"
#include "ui/window_manager.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(logview_u, "ui::logview", ZL_ATTR(offset))

namespace {

const char* level_prefix(int32_t level)
{
    switch (level) {
    case 1:
        return "\\y";
    case 3:
        return "\\r";
    default:
        return "";
    }
}

// The default font, loaded; null when it cannot be had. A font file that is
// missing is not asked for: its loader would report it at every attempt,
// and the view tries again at every update until the font is there.
c_item_t* fetch_default_font()
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager)
        return nullptr;
    c_item_t* known = manager->find_item(zml_default_font);
    if (known && known->has_flag(item_memory_valid))
        return known;
    if (!fs_file_exists(zml_default_font))
        return nullptr;
    resource_request_t request;
    request.mode = 3;  // loaded, or nothing
    request.name = zml_default_font;
    return manager->get_resource(request);
}

}  // namespace

logview_u::logview_u()
{
    behaviour_flags = 0;
    pass_flags = 1;
}

bool logview_u::attribute_applies(const unit_attribute_t& attribute) const
{
    // Neither a target of the pointer nor of the keyboard.
    return is_not_pointer_or_tab_key(attribute);
}

void logview_u::update()
{
    if (!is_visible()) {
        if (built) {
            if (window_u* window = get_window())
                window->invalidate(this);
            built = false;
        }
        return;
    }
    refresh_timer -= float(clamped_frame_time());
    if (built && refresh_timer > 0.0f)
        return;
    refresh_timer = logview_refresh_seconds;
    rebuild();
}

void logview_u::lay_out_line(const char* markup)
{
    zml_buffer_t* shared = zml_layout_buffer();
    line.clear();
    if (!shared)
        return;
    shared->clear();
    zml_layout(*shared, markup);
    if (!line.copy_from(*shared))
        line.clear();
    shared->clear();
    zml_reset_state();
}

void logview_u::rebuild()
{
    c_item_t* font_item = fetch_default_font();
    if (!font_item) {
        if (!font_failure_reported_)
            log_error("Failed to load the font '%s'", zml_default_font);
        font_failure_reported_ = true;
        return;
    }
    font_failure_reported_ = false;
    uint32_t span = 0;  // h0
    int32_t spacing = 0;  // g0
    if (font_item->has_flag(item_memory_valid) && font_item->content_class == int32_t(font_content_class)) {
        if (const auto* font = static_cast<const font_t*>(font_item->lock_data())) {
            span = font->vertical_span;
            spacing = font->line_spacing;
            font_item->unlock_data();
        }
    }

    message_history_t* source = history ? history : current_message_history();
    const uint32_t n = source ? source->count() : 0;
    if (n == 0)
        offset = 0;
    else if (offset < 0)
        offset = 0;
    else if (uint32_t(offset) > n - 1)
        offset = int32_t(n - 1);

    const ui_globals_t& globals = ui_globals();
    const window_u* window = get_window();
    const float reference_height =
        float(window && window->reference_height ? window->reference_height : globals.reference_height);
    canvas_set_area(p2p_zml, coords().to_rect(), globals.viewport_width, globals.viewport_height);
    lines.clear();
    float y = coords_b;
    uint32_t i = uint32_t(offset);
    bool marker = offset > 0;
    while (i < n) {
        if (marker) {
            lay_out_line(logview_more_marker);
            marker = false;
        } else {
            const message_t message = source->get_recent(i);
            // The text is no mark-up and holds no keys: the translation is
            // off while it is laid out.
            const uint8_t translation = text_translation_flag;
            text_translation_flag = 0;
            lay_out_line((level_prefix(message.level) + ui_verbatim_markup(message.text)).c_str());
            text_translation_flag = translation;
            ++i;
        }
        rect_t b;
        line.rewind();
        line.get_bounds(b);
        // The line's bottom onto y, snapped to the screen's pixel rows.
        const float rows = float(globals.viewport_height);
        const float d = rows > 0.0f
                            ? std::floor((y - b.bottom) * rows / reference_height + 0.5f) * reference_height / rows
                            : y - b.bottom;
        line.rewind();
        line.translate(0.0f, d);
        line.rewind();
        // What reaches above the view is not drawn.
        while (zml_item_t* item = line.next_item())
            if (item->rect().top > coords_t)
                item->set_flags(item->flags() | zml_item_hidden);
        if (!lines.append(line))
            log_error("[ui] log view %u: no memory for its lines, shown in part.", id);
        y += float(spacing) + std::fmax(std::fabs(b.top - b.bottom), float(span));
        if (y >= coords_t)
            break;
    }
    lines.rewind();
    if (window_u* owner = get_window())
        owner->invalidate(this);
    built = true;
}

void logview_u::markup_pass()
{
    if (!built)
        return;
    add_to_layer(lines);
}

}  // namespace zarel::ui
