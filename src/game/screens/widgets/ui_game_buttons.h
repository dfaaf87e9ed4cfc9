// The game's own buttons and list for its screens, each taking only its
// parent's keys:
// - ui_scaled_button_u draws a private copy of its shown look in the
//   geometry pass, scaled about the bottom centre of the look's bounds and
//   shifted sideways;
// - ui_star_button_u ignores the first pointer button (hover, no press);
// - ui_feat_button_u reads each look text as a feature record of five "|"
//   fields (colour, type, name, description, icon offset) and draws it as a
//   tile; ui_feat_list_u's rows are such buttons.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/zml_buffer.h"
#include "ui/button.h"
#include "ui/button_common.h"
#include "ui/list.h"

namespace zarel {

class ui_scaled_button_u : public ui::button_common_u {
    ZL_UNIT_CLASS_CUSTOM(ui_scaled_button_u, ui::button_common_u)
    ui_scaled_button_u();
    ~ui_scaled_button_u() override;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void geometry_pass(render_pipeline_t* pipeline) override;
    void update() override;
    void reset_state(uint32_t flags) override;

    // Nothing while no look is shown, not even the values kept.
    void set_scale(float scale, float offset_x);

    zml_buffer_t scaled_markup;
    float scale = 1.0f;
    float offset_x = 0.0f;
};

class ui_star_button_u : public ui::button_common_u {
    ZL_UNIT_CLASS_CUSTOM(ui_star_button_u, ui::button_common_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void on_input(ui::ui_event_t& event) override;
};

class ui_feat_button_u : public ui::button_u {
    ZL_UNIT_CLASS_CUSTOM(ui_feat_button_u, ui::button_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The name is laid out this far right of the view's left edge and this
    // far left of its right edge.
    static constexpr float text_left_inset = 148.0f;
    static constexpr float text_right_inset = 28.0f;

    void build_look(const char* text, uint32_t width, uint32_t height, int32_t index) override;
};

class ui_feat_list_u : public ui::list_u {
    ZL_UNIT_CLASS_CUSTOM(ui_feat_list_u, ui::list_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // A feature button with the list's looks for the empty text; its
    // selected-and-checked look stays empty.
    owner_ptr_ret_t<ui::button_u> create_row_button() override;
};

// The mark-up a feature record turns into, in the order it is laid out:
// the fill stands alone for a text that is no record.
namespace feat_markup {
extern const char* const fill;
extern const char* const frame;
extern const char* const icons;
extern const char* const texts;

// The five fields of a record, as views into its text.
using record_t = std::array<std::string_view, 5>;

// The text's "|" fields; a record has five.
std::vector<std::string> split_fields(const char* text);
// The record's fields; false when the text has not exactly five.
bool split_record(const char* text, record_t& record);
// The icon and text mark-up of a record, each replacement run over the
// text as the previous ones left it.
std::string icons_of(const std::vector<std::string>& record);
std::string texts_of(const std::vector<std::string>& record);
// The same, written over `out`.
void icons_into(std::string& out, const record_t& record);
void texts_into(std::string& out, const record_t& record);
}  // namespace feat_markup

}  // namespace zarel
