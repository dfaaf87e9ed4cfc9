// The console's input line: it remembers the last lines entered, recalls
// them with UP and DOWN (and the wheel), completes command and variable
// names with TAB, and keeps its lines across runs in a history file, a unit
// file whose root is one history storage unit.
#pragma once

#include <string>
#include <vector>

#include "ui/input_line.h"
#include "zlcore/units/unit_class.h"

namespace zarel::ui {

// The history file's root: the lines, oldest first.
class history_storage_u : public unit_t {
    ZL_UNIT_CLASS(history_storage_u, unit_t)

    array_dyn_t<string_dyn_t> item;
};

constexpr uint32_t history_capacity = 25;
constexpr const char* history_file_path = "/home/.history.kul";

class historyline_u : public inputline_u {
    ZL_UNIT_CLASS_CUSTOM(historyline_u, inputline_u)
    // Saves the history before the line's own attributes go.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Reads the history file when there is one.
    void init_after_load() override;
    void on_input(ui_event_t& event) override;
    // ENTER (message 2 from this line) files the text and clears the input.
    bool on_message(view_u* sender, int32_t code, const void* parameter) override;

    // A full history lets its oldest line go.
    void append_history(const std::string& line);
    // Empty with no history; otherwise one line back (or forward), staying
    // on the first (or the last).
    std::string previous_history_line();
    std::string next_history_line();

    const std::vector<std::string>& history() const { return history_; }
    int32_t history_position() const { return position_; }

private:
    // TAB: the one name that begins with the text, followed by a blank; of
    // several, their longest common beginning, each name logged.
    void complete_text();
    void show_recalled(const std::string& line);
    void save_history();

    // Oldest first, never more than history_capacity.
    std::vector<std::string> history_;
    int32_t position_ = 0;
    // Only a line that came up (and so read the file) writes it: one that
    // never did would save an empty history over the player's.
    bool history_read_ = false;
};

}  // namespace zarel::ui
