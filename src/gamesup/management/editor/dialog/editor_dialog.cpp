#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

namespace {

std::vector<editor_dialog_event_t>& events()
{
    static std::vector<editor_dialog_event_t> record;
    return record;
}

void note(int32_t id, editor_dialog_action_t action) { events().push_back({id, action}); }

}  // namespace

editor_dialog_t::editor_dialog_t(int32_t resource_id) : resource_id_(resource_id) { note(resource_id, EDA_opened); }

editor_dialog_t::~editor_dialog_t() { note(resource_id_, EDA_destroyed); }

void editor_dialog_t::show() { note(resource_id_, EDA_shown); }

void editor_dialog_t::refresh()
{
    note(resource_id_, EDA_refreshed);
    show();
}

void editor_dialog_t::bring_to_front() { note(resource_id_, EDA_brought_to_front); }

int32_t editor_dialog_t::run_modal()
{
    note(resource_id_, EDA_cursor_shown);
    note(resource_id_, EDA_ran_modal);
    return 0;
}

const std::vector<editor_dialog_event_t>& editor_dialog_events() { return events(); }

void clear_editor_dialog_events() { events().clear(); }

}  // namespace zarel
