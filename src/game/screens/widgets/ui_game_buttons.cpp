#include "game/screens/widgets/ui_game_buttons.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/canvas.h"
#include "render/zml_layout.h"
#include "system/log.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_scaled_button_u, "ui_scaled_button")
ZL_UNIT_ATTRIBUTES(ui_star_button_u, "ui_star_button")
ZL_UNIT_ATTRIBUTES(ui_feat_button_u, "ui_feat_button")
ZL_UNIT_ATTRIBUTES(ui_feat_list_u, "ui_feat_list")

namespace feat_markup {
const char* const fill = "<img src=/material/ui/white.mat xscale=stretch yscale=stretch color=@@rgb_gr_d_a@@>";
const char* const frame =
    "<img src=/material/ui/white.mat xscale=stretch height=128 color=@@rgb_gr_d_a@@><ret><offset vshift=128>"
    "<img src=/material/ui/white.mat width=16 height=2 color=@@rgb_gr_d_a@@><ret><offset hshift=134 vshift=15>"
    "<img src=/material/ui/white.mat width=-10 height=101 color=@@rgb_gr_m@@><ret>";
const char* const icons =
    "<offset vshift=$OFFS$ hshift=6><img src=/material/ui/feat/FEATCOLOR.mat kr=center><ret>"
    "<offset vshift=$OFFS$ hshift=6><img src=/material/ui/feat/FEATTYPE.mat kr=center>";
const char* const texts =
    "<offset vshift=30><font face=/font/@@encoding@@/normal.font>FEATNAME</font></align><ret>"
    "<offset vshift=62><font face=/font/@@encoding@@/small.font>FEATDESC</font>";
}  // namespace feat_markup

namespace {

// Every occurrence, left to right, in the text as it grows: a later word
// inside an earlier replacement is replaced in its turn.
void replace_all(std::string& text, const char* word, std::string_view by)
{
    const size_t length = std::char_traits<char>::length(word);
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
        text.replace(at, length, by);
}

// A template cut at its words once: each piece is literal text followed by
// the field that stands for the word after it (none after the last).
struct cut_template_t {
    struct piece_t {
        std::string_view text;
        int field;
    };
    std::vector<piece_t> pieces;
    size_t literal_size = 0;
};

cut_template_t cut_template(std::string_view text, std::initializer_list<std::pair<std::string_view, int>> words)
{
    cut_template_t cut;
    size_t from = 0;
    for (;;) {
        size_t first = std::string_view::npos;
        const std::pair<std::string_view, int>* found = nullptr;
        for (const auto& word : words) {
            const size_t at = text.find(word.first, from);
            if (at < first) {
                first = at;
                found = &word;
            }
        }
        if (!found) {
            cut.pieces.push_back({text.substr(from), -1});
            cut.literal_size += text.size() - from;
            return cut;
        }
        cut.pieces.push_back({text.substr(from, first - from), found->second});
        cut.literal_size += first - from;
        from = first + found->first.size();
    }
}

void fill_template(std::string& out, const cut_template_t& cut, const feat_markup::record_t& record)
{
    size_t size = cut.literal_size;
    for (const cut_template_t::piece_t& piece : cut.pieces)
        if (piece.field >= 0)
            size += record[size_t(piece.field)].size();
    out.resize(size);
    char* to = out.data();
    for (const cut_template_t::piece_t& piece : cut.pieces) {
        std::memcpy(to, piece.text.data(), piece.text.size());
        to += piece.text.size();
        if (piece.field >= 0) {
            const std::string_view field = record[size_t(piece.field)];
            std::memcpy(to, field.data(), field.size());
            to += field.size();
        }
    }
}

// Only a field that a later replacement walks over can change what the
// replacements make, and only when it holds one of the words, all of which
// start so; the template text beside each field cannot complete a word.
bool may_hold_word(std::string_view field) { return field.find("FEAT") != std::string_view::npos; }

feat_markup::record_t record_of(const std::vector<std::string>& fields)
{
    feat_markup::record_t record;
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = fields.at(i);
    return record;
}

// A list format for the empty text: "%s" drops out, "%%" is one "%".
std::string empty_row_text(const char* format)
{
    std::string out;
    for (const char* at = format; *at; ++at) {
        if (at[0] == '%' && (at[1] == 's' || at[1] == '%')) {
            if (at[1] == '%')
                out += '%';
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> feat_markup::split_fields(const char* text)
{
    std::vector<std::string> fields;
    fields.reserve(5);
    const char* at = text ? text : "";
    for (;;) {
        const char* bar = std::strchr(at, '|');
        if (!bar) {
            fields.emplace_back(at);
            return fields;
        }
        fields.emplace_back(at, size_t(bar - at));
        at = bar + 1;
    }
}

bool feat_markup::split_record(const char* text, record_t& record)
{
    // One walk: the fields are short.
    const char* start = text ? text : "";
    size_t field = 0;
    for (const char* at = start;; ++at) {
        if (*at != '|' && *at != 0)
            continue;
        if (field == record.size())
            return false;
        record[field++] = std::string_view(start, size_t(at - start));
        if (*at == 0)
            return field == record.size();
        start = at + 1;
    }
}

void feat_markup::icons_into(std::string& out, const record_t& record)
{
    // The colour and the offset are walked over by the later replacements.
    if (!may_hold_word(record[0]) && !may_hold_word(record[4])) {
        static const cut_template_t cut = cut_template(icons, {{"$OFFS$", 4}, {"FEATCOLOR", 0}, {"FEATTYPE", 1}});
        fill_template(out, cut, record);
        return;
    }
    out = icons;
    replace_all(out, "$OFFS$", record[4]);
    replace_all(out, "FEATCOLOR", record[0]);
    replace_all(out, "FEATTYPE", record[1]);
}

void feat_markup::texts_into(std::string& out, const record_t& record)
{
    if (!may_hold_word(record[2])) {
        static const cut_template_t cut = cut_template(texts, {{"FEATNAME", 2}, {"FEATDESC", 3}});
        fill_template(out, cut, record);
        return;
    }
    out = texts;
    replace_all(out, "FEATNAME", record[2]);
    replace_all(out, "FEATDESC", record[3]);
}

std::string feat_markup::icons_of(const std::vector<std::string>& record)
{
    std::string markup;
    icons_into(markup, record_of(record));
    return markup;
}

std::string feat_markup::texts_of(const std::vector<std::string>& record)
{
    std::string markup;
    texts_into(markup, record_of(record));
    return markup;
}

// ---- scaled button ----

ui_scaled_button_u::ui_scaled_button_u() { pass_flags = 2; }

ui_scaled_button_u::~ui_scaled_button_u() = default;

void ui_scaled_button_u::destroy_attributes()
{
    scaled_markup.clear();
    destroy_unit_table(&descriptor, this);
    button_common_u::destroy_attributes();
}

unit_base_t* ui_scaled_button_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void ui_scaled_button_u::set_scale(float wanted_scale, float wanted_offset_x)
{
    if (displayed_look < 0)
        return;
    scale = wanted_scale;
    offset_x = wanted_offset_x;
    const zml_buffer_t& source = look_items(displayed_look);
    if (!scaled_markup.copy_from(source)) {
        log_error("[ui] scaled button %u: no memory for its copy, drawn unscaled.", id);
        return;
    }
    scaled_markup.rewind();
    rect_t bounds;
    scaled_markup.get_bounds(bounds);
    const float centre = (bounds.left + bounds.right) * 0.5f;
    const float base = bounds.bottom;
    const auto sx = [&](float x) { return centre + offset_x + scale * (x - centre); };
    const auto sy = [&](float y) { return base + scale * (y - base); };
    // Both buffers hold the same records: walk them side by side.
    const uint8_t* from = source.storage;
    uint8_t* to = scaled_markup.storage;
    while (from && to && from < source.end && to < scaled_markup.end) {
        const auto* original = reinterpret_cast<const zml_item_t*>(from);
        auto* copy = reinterpret_cast<zml_item_t*>(to);
        const rect_t r = original->rect();
        copy->set_rect(rect_t{sx(r.left), sx(r.right), sy(r.top), sy(r.bottom)});
        from += original->size();
        to += copy->size();
    }
}

void ui_scaled_button_u::update()
{
    const int32_t before = displayed_look;
    button_common_u::update();
    if (displayed_look != before)
        set_scale(scale, offset_x);
}

void ui_scaled_button_u::geometry_pass(render_pipeline_t* pipeline)
{
    if (displayed_look < 0)
        return;
    if (scaled_markup.item_count == 0)
        (void)scaled_markup.copy_from(look_items(displayed_look));
    zml_draw(scaled_markup, pipeline, 0.0f, 0.0f);
    zml_reset_state();
}

void ui_scaled_button_u::reset_state(uint32_t flags)
{
    button_common_u::reset_state(flags);
    // A full reset lays the looks out anew: the next update copies again.
    if (int32_t(flags) < 0)
        displayed_look = ui::ui_no_look;
}

// ---- star button ----

void ui_star_button_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    button_common_u::destroy_attributes();
}

unit_base_t* ui_star_button_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void ui_star_button_u::on_input(ui::ui_event_t& event)
{
    // Dropped, not consumed: the first button neither presses the star nor
    // moves its pointer tracking.
    if (event.type == ui::UI_EVENT_POINTER && (event.pointer.buttons & 1))
        return;
    button_common_u::on_input(event);
}

// ---- feature button ----

void ui_feat_button_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    button_u::destroy_attributes();
}

unit_base_t* ui_feat_button_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// The fields come from the UI scripts we ship: they go into the mark-up and
// the material paths as they stand.
void ui_feat_button_u::build_look(const char* text, uint32_t width, uint32_t height, int32_t index)
{
    zml_buffer_t& look = writable_look_items(index);
    const rect_t area = coords().to_rect();
    canvas_set_area(p2p_zml, area, width, height);
    zml_buffer_t* shared = zml_layout_buffer();
    if (!shared) {
        look.clear();
        mark_look_built(index);
        return;
    }
    shared->clear();
    feat_markup::record_t record;
    if (!feat_markup::split_record(text, record)) {
        zml_layout(*shared, feat_markup::fill);
    } else {
        zml_layout(*shared, feat_markup::frame);
        // Looks are built on the UI's thread, one at a time: the mark-up
        // text keeps its room from one tile to the next.
        thread_local std::string markup;
        feat_markup::icons_into(markup, record);
        zml_layout(*shared, markup.c_str());
        feat_markup::texts_into(markup, record);
        rect_t text_area = area;
        text_area.left += text_left_inset;
        text_area.right -= text_right_inset;
        // Setting the area resets the mark-up state too: the name starts in
        // the default font and colour.
        canvas_set_area(p2p_zml, text_area, width, height);
        zml_layout(*shared, markup.c_str());
    }
    if (!look.copy_from(*shared)) {
        log_error("[ui] feature button %u: no memory for its look %d, shown empty.", id, index);
        look.clear();
    }
    shared->clear();
    mark_look_built(index);
}

// ---- feature list ----

void ui_feat_list_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    list_u::destroy_attributes();
}

unit_base_t* ui_feat_list_u::clone() const { return clone_unit_of_class(&descriptor, this); }

owner_ptr_ret_t<ui::button_u> ui_feat_list_u::create_row_button()
{
    owner_ptr_ret_t<ui_feat_button_u> made = create_default_unit<ui_feat_button_u>();
    if (ui_feat_button_u* button = made.get()) {
        button->n_zml.assign_cstr(empty_row_text(n_zml.c_str()).c_str());
        button->s_zml.assign_cstr(empty_row_text(s_zml.c_str()).c_str());
        button->p_zml.assign_cstr(empty_row_text(p_zml.c_str()).c_str());
        button->d_zml.assign_cstr(empty_row_text(d_zml.c_str()).c_str());
    }
    return owner_ptr_ret_t<ui::button_u>(static_cast<ui::button_u*>(made.take()));
}

}  // namespace zarel
