/*
 * Turns lines of text into calls of registered command handlers or into console variable changes.
 * A line enters through post_command, which runs it at once or appends it to the game's queue, and
 * run_command_queue later feeds that queue to execute_command. Script files are cut into lines
 * that take the same path, so a script that runs "exec" comes back into run_command_file. Commands
 * and queues are kept in linked lists made of the callers' own records, so a record has to stay
 * alive while it is registered.
 */
#include "system/console.h"

#include <cstdint>
#include <cstring>

#include "system/cvar.h"
#include "system/log.h"
#include "system/console_file.h"

namespace zarel {

namespace {

console_command_t* command_head = nullptr;
command_queue_t* queue_head = nullptr;

// The most execute_script_text takes as one line; what follows in a longer line is taken as the
// next line.
constexpr size_t script_line_max = 1024;
// A name cut to this length and its terminator together fill a buffer of exactly cvar_t::name_size
// bytes.
constexpr uint32_t variable_name_max = cvar_t::name_size - 1;
// A script that executes itself (directly or round a cycle) would otherwise
// recurse until the stack runs out.
constexpr int script_nesting_max = 32;
// Number of run_command_file calls now running script text.
int script_nesting = 0;

bool is_name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

command_queue_t* find_queue(int32_t id)
{
    for (command_queue_t* q = queue_head; q; q = q->next)
        if (q->id == id)
            return q;
    return nullptr;
}

}  // namespace

// The sum wraps at 32 bits. The cast makes bytes above 127 count the same whether char is signed
// or not. "ab" gives 97 * 31 + 98 = 3105.
uint32_t command_name_hash(const char* name)
{
    uint32_t h = 0;
    for (const char* p = name; *p; ++p)
        h = h * 31 + static_cast<unsigned char>(*p);
    return h;
}

// The first record of a name wins and a later one is ignored without a message. The same check
// keeps a record from being linked twice, which would close the list into a ring.
void register_command(console_command_t* record, int32_t queue_id)
{
    if (!record || !record->name || find_command(record->name))
        return;
    record->hash = command_name_hash(record->name);
    record->queue_id = queue_id;
    record->next = command_head;
    command_head = record;
}

// The hash rules out most records cheaply; the string comparison settles names that share a hash.
// Upper and lower case differ.
console_command_t* find_command(const char* name)
{
    if (!name)
        return nullptr;
    uint32_t hash = command_name_hash(name);
    for (console_command_t* c = command_head; c; c = c->next)
        if (c->hash == hash && std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

console_command_t* command_list_head() { return command_head; }

// Finds the entry by name, not by address. Walking the links instead of the records lets the head
// and a middle entry be removed the same way.
void unregister_command(console_command_t* record)
{
    if (!record || !record->name)
        return;
    uint32_t hash = command_name_hash(record->name);
    for (console_command_t** link = &command_head; *link; link = &(*link)->next) {
        console_command_t* c = *link;
        if (c->hash == hash && std::strcmp(c->name, record->name) == 0) {
            *link = c->next;
            c->next = nullptr;
            return;
        }
    }
}

// The text area always keeps one byte for the terminator of the word being
// built, so an overflow can stop anywhere and still leave terminated words.
bool tokenize_string(const char* text, tokenized_string_t& out, char separator, int32_t length, bool substitute)
{
    // Quotes switch the mode without ending the word, so a"b c"d is the one word "ab cd", and an
    // empty pair of quotes makes an empty word.
    enum { between_words, plain_word, single_quoted, double_quoted } mode = between_words;
    out.count = 0;
    if (!text)
        return true;
    // Stops at a zero inside the given length, so length may be larger than the text.
    const size_t n = length < 0 ? std::strlen(text) : strnlen(text, size_t(length));
    const uint32_t size = tokenized_string_t::text_size;
    uint32_t pos = 0;

    auto is_separator = [&](char c) { return c == separator || (separator == ' ' && c == '\t'); };
    auto put = [&](char c) {
        // With 2048 bytes the last character goes to index 2046, which leaves index 2047 for the
        // terminator.
        if (pos + 1 >= size)
            return false;
        out.text[pos++] = c;
        return true;
    };
    auto overflow = [&] {
        out.text[pos] = '\0';
        return false;
    };

    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        // Between single quotes backslash, dollar and double quote are ordinary characters; only
        // the closing quote has a meaning.
        if (mode == single_quoted) {
            if (c == '\'')
                mode = plain_word;
            else if (!put(c))
                return overflow();
            continue;
        }
        if (mode == between_words) {
            if (is_separator(c))
                continue;
            // The terminator of the previous word may have taken the last byte, which leaves no
            // room even for an empty word. No word is open here, so nothing needs terminating.
            if (out.count == tokenized_string_t::max_words || pos >= size)
                return false;
            out.words[out.count++] = out.text + pos;
            mode = plain_word;
        }
        if (mode == plain_word && is_separator(c)) {
            out.text[pos++] = '\0';
            mode = between_words;
        } else if (c == '"') {
            mode = mode == double_quoted ? plain_word : double_quoted;
        } else if (c == '\'' && mode == plain_word) {
            mode = single_quoted;
        } else if (c == '\\') {
            // A backslash that ends the text is dropped, and the word before it is still finished
            // below.
            if (i + 1 >= n)
                break;
            if (!put(text[++i]))
                return overflow();
        } else if (c == '$' && substitute) {
            size_t start = i + 1, stop;
            if (start < n && text[start] == '{') {
                ++start;
                stop = start;
                while (stop < n && text[stop] != '}')
                    ++stop;
                // Left on the closing brace, which the loop then steps over. Without a closing
                // brace the rest of the text is the name.
                i = stop < n ? stop : n - 1;
            } else {
                stop = start;
                while (stop < n && is_name_character(text[stop]))
                    ++stop;
                // Left on the last character of the name. A dollar sign with no name behind it
                // leaves i unchanged and puts nothing into the word.
                i = stop - 1;
            }
            char name[variable_name_max + 1];
            size_t name_length = stop - start < variable_name_max ? stop - start : variable_name_max;
            std::memcpy(name, text + start, name_length);
            name[name_length] = '\0';
            // An unknown variable adds nothing. The value is copied without being split or
            // unquoted, so its spaces stay inside the current word.
            const cvar_t* variable = name_length ? find_cvar(name) : nullptr;
            for (const char* v = variable ? cvar_value_string(variable) : ""; *v; ++v)
                if (!put(*v))
                    return overflow();
        } else if (!put(c)) {
            return overflow();
        }
    }
    // Ends the last word, also when its quote was never closed.
    if (mode != between_words)
        out.text[pos] = '\0';
    return true;
}

int32_t execute_command(const char* line, int32_t state)
{
    if (!line || !*line)
        return command_failed;
    // A line held over several frames comes back with a state of 0 or more, so it is logged on its
    // first call only.
    if (state == -1)
        log_info("%s", line);

    // Too many words or too much text: the words that fit are run.
    tokenized_string_t words;
    tokenize_string(line, words, ' ', -1, true);
    if (words.count == 0)
        return command_failed;

    // A command is looked up first and so hides a variable of the same name.
    if (console_command_t* command = find_command(words.words[0])) {
        command_context_t context;
        context.command = command;
        context.state = state;
        // Copies the words out of the local buffer. argv is filled only after this vector is
        // complete, because it points into its strings.
        context.arguments.assign(words.words, words.words + words.count);
        for (const std::string& a : context.arguments)
            context.argv.push_back(a.c_str());
        context.argv.push_back(nullptr);
        return command->handler ? command->handler(context) : command_failed;
    }
    if (cvar_command(line))
        return command_done;
    log_error("[cmd] '%s' - unknown command", line);
    return command_failed;
}

// The immediate id means that the command's own queue decides: a command registered for queue 1
// goes there, while one without a queue, or a name that is no command, runs at once. Other ids
// append the line directly. An empty line counts as success.
bool post_command(int32_t queue_id, const char* line)
{
    if (!line || !*line)
        return true;
    if (queue_id == command_queue_immediate) {
        tokenized_string_t words;
        tokenize_string(line, words, ' ', -1, true);
        if (words.count == 0)
            return true;
        console_command_t* command = find_command(words.words[0]);
        if (!command || command->queue_id == command_queue_immediate)
            return execute_command(line, -1) != command_failed;
        queue_id = command->queue_id;
    }
    command_queue_t* queue = find_queue(queue_id);
    if (!queue) {
        log_error("Unknown queue id: %u", unsigned(queue_id));
        return false;
    }
    // The line is stored as written, so its variables are substituted when it runs and not when it
    // was posted.
    queue->lines.emplace_back(line);
    return true;
}

// One queue can hold the game's id at a time. The id also marks a queue as registered, so it must
// be -1 on entry.
bool register_command_queue(command_queue_t* queue)
{
    if (find_queue(command_queue_game)) {
        log_error("Message Queue id: %u already used!", unsigned(command_queue_game));
        return false;
    }
    if (queue->id != -1) {
        log_error("Message Queue %u already registered!", unsigned(command_queue_game));
        return false;
    }
    queue->next = queue_head;
    queue_head = queue;
    queue->id = command_queue_game;
    queue->state = -1;
    return true;
}

// Lines still waiting are dropped without being run. A handler may call this during
// run_command_queue, which looks the queue up again after each line.
void unregister_command_queue(command_queue_t* queue)
{
    if (!queue_head)
        return;
    queue->id = -1;
    queue->lines.clear();
    for (command_queue_t** link = &queue_head; *link; link = &(*link)->next) {
        if (*link == queue) {
            *link = queue->next;
            break;
        }
    }
    queue->next = nullptr;
}

// A line that returns a state of 0 or more stays first and holds the lines
// behind it until a later frame; finished and failed lines make way at once.
void run_command_queue()
{
    command_queue_t* queue = find_queue(command_queue_game);
    if (!queue) {
        log_error("Unknown command queue id: %u", unsigned(command_queue_game));
        return;
    }
    while (!queue->lines.empty()) {
        // A copy: the handler may post further lines or drop the queue.
        std::string line = queue->lines.front();
        int32_t result = execute_command(line.c_str(), queue->state);
        queue = find_queue(command_queue_game);
        if (!queue)
            return;
        // A handler that returns 0 gets 0 as its state in the next run of the queue; one that
        // returns command_done has its line removed, and the next line starts at -1.
        if (result >= 0) {
            queue->state = result;
            return;
        }
        // The handler may have unregistered the queue and registered it again, which leaves it
        // empty.
        if (!queue->lines.empty())
            queue->lines.pop_front();
        queue->state = -1;
    }
}

void execute_script_text(int32_t length, const char* text)
{
    if (!text)
        return;
    const size_t end = length < 0 ? std::strlen(text) : size_t(length);
    auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
    auto is_line_end = [](char c) { return c == '\r' || c == '\n'; };
    size_t pos = 0;

    // Skips blank lines and whole '#' lines before the first command. The '#' skip stops on the
    // newline, which the next pass takes as a line end.
    while (pos < end) {
        if (is_blank(text[pos]) || is_line_end(text[pos])) {
            ++pos;
        } else if (text[pos] == '#') {
            while (pos < end && text[pos] != '\n')
                ++pos;
        } else {
            break;
        }
    }

    std::string line;
    while (pos < end) {
        while (pos < end && is_blank(text[pos]))
            ++pos;
        const size_t start = pos;
        while (pos < end && text[pos] != '\n' && pos - start < script_line_max)
            ++pos;
        line.assign(text + start, pos - start);
        if (pos < end && text[pos] == '\n')
            ++pos;
        // Also inside quotes: a script cannot carry a '#' in a value.
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        while (pos < end && is_line_end(text[pos]))
            ++pos;
        // Also removes the carriage return of a CRLF ending: "echo a  # note" is cut to "echo a  "
        // at the '#' and to "echo a" here.
        while (!line.empty() && (is_blank(line.back()) || is_line_end(line.back())))
            line.pop_back();
        // The result is ignored, so a failed line does not stop the script. Commands with a queue
        // of their own are only queued here and run after the script's immediate lines.
        if (!line.empty())
            post_command(command_queue_immediate, line.c_str());
    }
}

bool run_command_file(const char* path)
{
    if (script_nesting >= script_nesting_max) {
        log_error("[sys] Failed to execute (%s), scripts nested too deeply.", path);
        return true;
    }
    std::string contents;
    unsigned long long size = 0;
    file_read_result_t result = read_whole_file(path, contents, size);
    if (result == file_read_result_t::missing) {
        log_info("[sys] Failed to execute (%s), the file does not exist.", path);
        return true;
    }
    log_info("[sys] Executing %s ...", path);
    switch (result) {
    case file_read_result_t::open_failed:
        log_error("[sys] Failed to open %s", path);
        return false;
    case file_read_result_t::too_big:
        log_error("[sys] The command file '%s' is bigger than we can handle: size %llu.", path, size);
        return true;
    case file_read_result_t::read_failed:
        log_error("[sys] Failed to read %s", path);
        return true;
    default:
        break;
    }
    // Raised only while the text runs, so every return above leaves the count balanced.
    ++script_nesting;
    // The string ends in a zero, so a size past the signed range can still
    // be run as a zero-terminated text.
    execute_script_text(contents.size() <= INT32_MAX ? int32_t(contents.size()) : -1, contents.c_str());
    --script_nesting;
    return true;
}

int32_t exec_command(command_context_t& context)
{
    if (context.count() < 2) {
        log_info("Execute commands in files : exec filename1 [filename2 [filename3 ...]]");
        return command_done;
    }
    // A file that is missing, too big or unreadable is passed over; one that cannot be opened ends
    // the list. The command still reports done.
    for (uint32_t i = 1; i < context.count(); ++i)
        if (!run_command_file(context.argument(i)))
            break;
    return command_done;
}

int32_t echo_command(command_context_t& context)
{
    // Prints the first argument only, so a text with spaces has to be quoted.
    if (context.count() > 1)
        log_info("%s", context.argument(1));
    return command_done;
}

int32_t set_command(command_context_t&) { return command_done; }

// Takes exactly a name and a value, so a value with spaces needs quotes. A name that is not yet a
// variable is kept through create_shadow_cvar.
int32_t uset_command(command_context_t& context)
{
    if (context.count() != 3) {
        log_error("uset : wrong param count");
        return command_done;
    }
    if (cvar_t* variable = find_cvar(context.argument(1)))
        cvar_set_value(variable, context.argument(2));
    else
        create_shadow_cvar(context.argument(1), context.argument(2));
    return command_done;
}

}  // namespace zarel
