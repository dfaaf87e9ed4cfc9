// The console: registered commands, command queues, the word splitter shared
// with the configuration code and the mark-up parser, and script texts.
// Everything here runs on the main thread and takes no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zarel {

struct command_context_t;

// Handler results: 0 or more = not finished, call again next frame with this
// state; command_done = finished; command_failed = failed.
constexpr int32_t command_done = -2;
constexpr int32_t command_failed = -3;
// Queue id of a command that runs at once, and of the game's command queue.
constexpr int32_t command_queue_immediate = -1;
constexpr int32_t command_queue_game = 1;

using command_handler_t = int32_t (*)(command_context_t& context);

// One static record per command, owned by the module that defines it.
struct console_command_t {
    const char* name = nullptr;
    command_handler_t handler = nullptr;
    uint32_t hash = 0;
    console_command_t* next = nullptr;
    int32_t queue_id = command_queue_immediate;
};

// Built for each execution of a command line.
struct command_context_t {
    console_command_t* command = nullptr;
    int32_t state = -1;  // -1 on the first call of the line
    // Element 0 is the command's own name.
    std::vector<std::string> arguments;
    // Zero-terminated views of the arguments, for handlers written argc/argv style.
    std::vector<const char*> argv;

    uint32_t count() const { return uint32_t(arguments.size()); }
    // The argument at an index, or null past the end.
    const char* argument(uint32_t index) const { return index < arguments.size() ? arguments[index].c_str() : nullptr; }
};

struct command_queue_t {
    command_queue_t* next = nullptr;
    int32_t id = -1;  // -1 while unregistered
    std::deque<std::string> lines;  // oldest first
    int32_t state = -1;  // state of the first line; -1 before it ran
};

// Output of the word splitter: words point into text.
struct tokenized_string_t {
    static constexpr uint32_t text_size = 2048;
    static constexpr uint32_t max_words = 128;

    char text[text_size];
    char* words[max_words];
    uint32_t count = 0;
};

uint32_t command_name_hash(const char* name);
void register_command(console_command_t* record, int32_t queue_id);
console_command_t* find_command(const char* name);
void unregister_command(console_command_t* record);
// The most recently registered command; null while none is.
console_command_t* command_list_head();

// Splits the first length characters (all for -1) into words. Quotes group,
// backslashes escape, $name and ${name} substitute console variables when
// substitute is set. False when the words or the text area overflowed; the
// words split so far stay in out.
bool tokenize_string(const char* text, tokenized_string_t& out, char separator, int32_t length, bool substitute);

int32_t execute_command(const char* line, int32_t state);
bool post_command(int32_t queue_id, const char* line);

bool register_command_queue(command_queue_t* queue);
void unregister_command_queue(command_queue_t* queue);
// Runs the pending lines of the game's queue; once per frame.
void run_command_queue();

// Posts every command line of the text (length -1: up to its zero).
void execute_script_text(int32_t length, const char* text);
// Runs one script file as "exec" does; false when the file could not be
// opened, which ends an "exec" with further names.
bool run_command_file(const char* path);

// Engine commands registered by the engine run.
int32_t exec_command(command_context_t& context);
int32_t echo_command(command_context_t& context);
int32_t set_command(command_context_t& context);
int32_t uset_command(command_context_t& context);

}  // namespace zarel
