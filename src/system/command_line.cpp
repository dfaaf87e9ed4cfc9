/*
 * Copies the program's words into one static store and looks options up there, so the caller's
 * array need not outlive set_command_line. A successful find_option also leaves the option's
 * position and the end of its parameters in the store, to be read before the next search.
 */
#include "system/command_line.h"

#include <cstring>

namespace zarel {

namespace {
struct command_line_store_t {
    const char* words[command_line_max_words] = {};
    char text[command_line_text_size] = {};
    uint32_t count = 0;
    uint32_t option_index = 0;
    uint32_t parameter_end = 0;
};

constinit command_line_store_t store;
}  // namespace

void set_command_line(const char* const* words, uint32_t count)
{
    // The reset wipes the old text first, so the incoming words must not point into this store.
    store = command_line_store_t{};
    uint32_t used = 0;
    for (uint32_t i = 0; i < count && store.count < command_line_max_words; ++i) {
        const char* word = words[i] ? words[i] : "";
        size_t size = std::strlen(word) + 1;
        // A word that would overflow the text area is refused; later words
        // still get their chance.
        if (used + size > command_line_text_size)
            continue;
        std::memcpy(store.text + used, word, size);
        store.words[store.count++] = store.text + used;
        used += uint32_t(size);
    }
    store.option_index = 0;
    store.parameter_end = count;
}

int find_option(uint32_t start, const char* name)
{
    for (uint32_t i = start; i < store.count; ++i) {
        if (std::strcmp(store.words[i], name) != 0)
            continue;
        store.option_index = i;
        // For "prog -env a=1 b=2 -nocpu" a hit at 1 gives end 4; an empty word counts as a
        // parameter.
        uint32_t end = i + 1;
        while (end < store.count && store.words[end][0] != '-')
            ++end;
        store.parameter_end = end;
        return int(i);
    }
    // A miss leaves parameter_end from before, so it has meaning only after a hit.
    store.option_index = store.count;
    return -1;
}

const char* command_line_word(uint32_t index) { return index < store.count ? store.words[index] : nullptr; }
uint32_t command_line_count() { return store.count; }
uint32_t command_line_option_index() { return store.option_index; }
uint32_t command_line_parameter_end() { return store.parameter_end; }

}  // namespace zarel
