// What the template-driven widgets share: a look template's size applied to
// the widget, and the texts they generate from the template and their value,
// which a saved file does not hold.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ui/look_templates.h"
#include "ui/ui_view.h"

namespace zarel::ui {

// The view's size-free flags follow the template: a width or height it sets
// is no longer the widget's to choose. True when it sets either.
bool take_template_size_flags(view_u& view, const common_template_u& look);

// coords_r := coords_l + the template's width, coords_t := coords_b + its
// height, each only where the template sets it.
void apply_template_size(view_u& view, const common_template_u* look);

// The unit name of the linked template, or empty.
std::string template_unit_name(const common_template_u* look);

// A file of a template-driven widget holds only its value and its template:
// the generated texts are written empty. The widget keeps them meanwhile and
// gets them back once the file is written, so one saved while it is shown
// does not lay out empty looks at its next change of size or screen.
class generated_texts_t {
public:
    // A second empty before the restore keeps the first copies: they are the
    // real texts, the fields now hold empty ones.
    void empty_for_save(std::initializer_list<string_dyn_t*> texts);
    void restore();

private:
    std::vector<std::pair<string_dyn_t*, std::string>> kept_;
    bool saving_ = false;
};

}  // namespace zarel::ui
