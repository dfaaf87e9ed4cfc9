// The history line: recall, completion, and the history file read when the
// line comes up and saved safely when it goes.
#include "ui/history_line.h"

#include <algorithm>

#include "system/console.h"
#include "system/cvar.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "ui/ui_input_classifier.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/units/unit_writer.h"

namespace zarel::ui {

// Turns the text entry into a console prompt whose entered lines can be walked through again. The
// recall list and its position are the shared state: loading fills them from the unit file, a
// submitted line is added through on_message, and on_input steps through them before handing the
// event to the base class. TAB matches the text against the console's command and variable lists
// instead. The list is written back when the attributes are destroyed, and only if loading ran
// before.
ZL_UNIT_ATTRIBUTES(history_storage_u, "ui::history_storage", ZL_ATTR(item))
ZL_UNIT_ATTRIBUTES(historyline_u, "ui::historyline")

void historyline_u::destroy_attributes()
{
    save_history();
    destroy_unit_table(&descriptor, this);
    inputline_u::destroy_attributes();
}

unit_base_t* historyline_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void historyline_u::init_after_load()
{
    inputline_u::init_after_load();
    // Set before the file is looked for, so that a first run without a file still saves its lines.
    history_read_ = true;
    if (!fs_file_exists(history_file_path))
        return;
    owner_ptr_ret_t<history_storage_u> storage = load_unit_tree<history_storage_u>(history_file_path);
    if (!storage.get())
        return;
    const array_t<string_dyn_t>& items = storage.get()->item;
    const uint32_t count = items.count();
    // The newest lines are the ones worth recalling.
    const uint32_t first = count > history_capacity ? count - history_capacity : 0;
    if (first > 0)
        log_warning("[ui] '%s' holds %u lines; the newest %u are kept.", history_file_path, count, history_capacity);
    history_.clear();
    for (uint32_t i = first; i < count; ++i)
        history_.emplace_back(items[i].c_str());
    // One past the newest line, so the first step back lands on the newest: with 3 lines, 3
    // becomes 2.
    position_ = int32_t(history_.size());
    destroy_unit(storage.take());
}

void historyline_u::save_history()
{
    if (!history_read_)
        return;
    // Cleared at once, so a second call writes nothing.
    history_read_ = false;
    owner_ptr_ret_t<history_storage_u> storage = create_default_unit<history_storage_u>();
    if (!storage.get())
        return;
    array_dyn_t<string_dyn_t>& items = storage.get()->item;
    if (items.set_count(uint32_t(history_.size()))) {
        for (uint32_t i = 0; i < items.count(); ++i)
            items[i].assign_cstr(history_[i].c_str());
        // A failed save keeps the file as it was and has logged why.
        save_unit_tree(history_file_path, storage.get());
    } else {
        log_error("[ui] No memory to save the console history; '%s' is kept.", history_file_path);
    }
    destroy_unit(storage.take());
}

void historyline_u::append_history(const std::string& line)
{
    if (history_.size() >= history_capacity)
        history_.erase(history_.begin());
    history_.push_back(line);
    // Filing a line also ends any recall in progress: the next step back starts at the newest
    // again.
    position_ = int32_t(history_.size());
}

std::string historyline_u::previous_history_line()
{
    if (history_.empty())
        return {};
    position_ = std::max(position_ - 1, 0);
    return history_[uint32_t(position_)];
}

std::string historyline_u::next_history_line()
{
    if (history_.empty())
        return {};
    // Past the end this comes back to the newest line: with 3 lines, position 3 becomes min(4, 2)
    // = 2.
    position_ = std::min(position_ + 1, int32_t(history_.size()) - 1);
    return history_[uint32_t(position_)];
}

void historyline_u::show_recalled(const std::string& line)
{
    set_text(line.c_str());
    // set_text leaves the cursor at 0 and may cut the line to the limit, so the end is taken from
    // the text that was kept.
    set_cursor(uint32_t(get_text().size()));
}

void historyline_u::complete_text()
{
    // A copy, because show_recalled replaces the text that get_text refers to.
    const std::string typed = get_text();
    const auto begins_with_typed = [&typed](const char* name) {
        // A name shorter than the typed text yields itself whole here and so does not match.
        return name && std::string_view(name).substr(0, typed.size()) == typed;
    };
    std::vector<std::string> candidates;
    for (const console_command_t* command = command_list_head(); command; command = command->next)
        if (begins_with_typed(command->name))
            candidates.emplace_back(command->name);
    for (const cvar_t* variable = cvar_list_head(); variable; variable = variable->list_next)
        if (begins_with_typed(variable->name))
            candidates.emplace_back(variable->name);
    if (candidates.empty())
        return;
    // A name that is both a command and a variable counts twice, so it takes the path for several
    // and gets no blank.
    if (candidates.size() == 1) {
        show_recalled(candidates.front() + " ");
        return;
    }
    std::sort(candidates.begin(), candidates.end());
    // Sorted, the common beginning of all is that of the first and the last.
    const std::string& first = candidates.front();
    const std::string& last = candidates.back();
    size_t common = 0;
    while (common < first.size() && common < last.size() && first[common] == last[common])
        ++common;
    // For "m" with "map" and "maxfps" the line becomes "ma".
    show_recalled(first.substr(0, std::max(common, typed.size())));
    log_trace(" ");
    for (const std::string& name : candidates)
        log_trace("%s", name.c_str());
}

void historyline_u::on_input(ui_event_t& event)
{
    bool recalled = false;
    if (is_enabled()) {
        const uint32_t bits = ui_classify(event);
        if (bits & UI_NAV_UP) {
            show_recalled(previous_history_line());
            recalled = true;
        } else if (bits & UI_NAV_DOWN) {
            show_recalled(next_history_line());
            recalled = true;
        } else if (event.type == UI_EVENT_KEY && event.key_pressed() && event.key_code() == UI_KEY_TAB) {
            complete_text();
        }
    }
    // The base class gets the event in each case, even when the line is disabled; a recall is
    // consumed only after that.
    inputline_u::on_input(event);
    if (recalled)
        event.consume();
}

bool historyline_u::on_message(view_u* sender, int32_t code, const void* parameter)
{
    inputline_u::on_message(sender, code, parameter);
    if (code == UI_MSG_CLICKED && sender == this) {
        // The text is copied into the history before it is cleared, since get_text returns a
        // reference to it.
        append_history(get_text());
        clear_text();
    }
    return true;
}

}  // namespace zarel::ui
