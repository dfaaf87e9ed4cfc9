// The editor's modal tool dialogs: Find, Select Stamp and the material and
// distance replacement. Until their controls are built they open their
// template and end as Cancel does.
#pragma once

#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

class find_dialog_t final : public editor_dialog_t {
public:
    static constexpr int32_t resource = 108;
    find_dialog_t() : editor_dialog_t(resource) {}
};

class select_stamp_dialog_t final : public editor_dialog_t {
public:
    static constexpr int32_t resource = 107;
    explicit select_stamp_dialog_t(stamp_choice_t* choice) : editor_dialog_t(resource), choice(choice) {}
    // The caller's record, which OK leaves chosen.
    stamp_choice_t* choice;
};

class replace_dialog_t final : public editor_dialog_t {
public:
    static constexpr int32_t resource = 122;
    replace_dialog_t() : editor_dialog_t(resource) {}
};

}  // namespace zarel
