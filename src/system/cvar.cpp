/*
 * Keeps named text settings in one linked list and finds them by name through a cheap hash. A
 * record registered under a name that a module's record already holds is hung behind that record
 * instead of being listed. Reads follow the chain to its last record, while writes pass down it
 * and store in each record on the way. A shadow record holds a value for a name until a module
 * registers its own record, which is then offered that value. Console lines and the configuration
 * text work on the listed records.
 */
#include "system/cvar.h"

#include <cstdlib>
#include <cstring>

#include "system/console.h"
#include "system/log.h"
#include "system/console_file.h"

namespace zarel {

namespace {
cvar_t* list_head = nullptr;

using cvar_detail::copy_text;

// The last record of a chain holds the value in force and decides whether it is read-only; a
// record with no follower is its own last.
const cvar_t* chain_last(const cvar_t* r)
{
    while (r->chain_next)
        r = r->chain_next;
    return r;
}

// The hash doubles as the mark of a listed record. One that cvar_register hangs behind another
// never comes through here and keeps 0.
void link(cvar_t* r)
{
    if (r->hash != 0) {
        log_warning("[cvar] Ignoring attempt to register a cvar '%s' for the second time.", r->name);
        return;
    }
    r->list_prev = nullptr;
    r->list_next = list_head;
    if (list_head)
        list_head->list_prev = r;
    list_head = r;
    r->hash = cvar_name_hash(r->name);
}
}  // namespace

// Adds up the characters, so their order does not count: "ab" and "ba" both give 97 + 98 = 195,
// which is why find_cvar compares the names as well. A sum of 0, as from an empty name, becomes
// 13385 because 0 means not registered.
uint32_t cvar_name_hash(const char* name)
{
    int32_t sum = 0;
    for (const char* p = name; *p; ++p)
        sum += static_cast<signed char>(*p);
    return sum == 0 ? 13385u : uint32_t(sum);
}

cvar_t* find_cvar(const char* name)
{
    uint32_t hash = cvar_name_hash(name);
    for (cvar_t* r = list_head; r; r = r->list_next)
        if (r->hash == hash && std::strcmp(r->name, name) == 0)
            return r;
    return nullptr;
}

void cvar_register(cvar_t* r, bool shadow)
{
    // A record registered again would find itself and chain behind itself,
    // and every later read of its chain would never end.
    if (r->hash != 0 || r->chain_prev) {
        log_warning("[cvar] Ignoring attempt to register a cvar '%s' for the second time.", r->name);
        return;
    }
    r->shadow = shadow ? 1 : 0;
    r->value = r->value_text;
    r->default_value = r->default_text;
    // A read-only record is read from default_text, so its value_text is not filled. For the
    // others a default may hold 83 characters, of which the value keeps the first 80.
    if (!r->read_only)
        copy_text(r->value_text, cvar_t::value_size, r->default_text);
    cvar_t* e = find_cvar(r->name);
    if (shadow) {
        if (e) {
            log_error("[cvar] error registering shadow variable '%s'", r->name);
            return;
        }
        link(r);
        return;
    }
    if (!e) {
        link(r);
    } else if (!e->shadow) {
        // The new record becomes the direct follower of the listed one, and a former follower is
        // cut off. It stays unlisted with hash 0, so its chain_prev is what tells the test at the
        // top that it is registered.
        if (e->chain_next)
            e->chain_next->chain_prev = nullptr;
        e->chain_next = r;
        r->chain_prev = e;
    } else if (!r->read_only) {
        // The shadow's value passes through the new record's callback; if that refuses, the
        // default stays. The order matters: the string lies inside the shadow, so it must be
        // copied before the delete, and the shadow must leave the list before the new record
        // enters, or the name would be listed twice.
        cvar_set_value(r, cvar_value_string(e));
        cvar_unregister(e);
        delete e;
        link(r);
    }
}

void cvar_unregister(cvar_t* r)
{
    if (r->hash == 0) {
        log_warning("[cvar] Ignoring attempt to unregister an unregistered cvar '%s'.", r->name);
        return;
    }
    if (r->list_prev)
        r->list_prev->list_next = r->list_next;
    else
        list_head = r->list_next;
    if (r->list_next)
        r->list_next->list_prev = r->list_prev;
    // The chain is split here, not closed up: the records before and after lose their pointers to
    // this one and are not joined to each other.
    if (r->chain_prev)
        r->chain_prev->chain_next = nullptr;
    if (r->chain_next)
        r->chain_next->chain_prev = nullptr;
    r->hash = 0;
    r->list_next = r->list_prev = r->chain_next = r->chain_prev = nullptr;
}

void cvar_link(cvar_t* r, cvar_t* target)
{
    // Walks down from the target looking for the record itself. With A linked to B, linking B to A
    // visits A, then meets B and is refused; otherwise chain_last would circle for ever. A null
    // target skips the walk.
    for (const cvar_t* t = target; t; t = t->chain_next) {
        if (t == r) {
            log_error("[cvar] Refusing to link '%s' into a loop.", r->name);
            return;
        }
    }
    if (r->chain_next)
        r->chain_next->chain_prev = nullptr;
    r->chain_next = target;
    if (!target)
        return;
    // A record has room for one predecessor only, so the target's former one loses its link and is
    // read from its own text again.
    if (target->chain_prev)
        target->chain_prev->chain_next = nullptr;
    target->chain_prev = r;
}

const char* cvar_value_string(const cvar_t* r)
{
    const cvar_t* last = chain_last(r);
    return last->read_only ? last->default_text : last->value_text;
}

bool cvar_is_read_only(const cvar_t* r) { return chain_last(r)->read_only != 0; }

bool cvar_set_value(cvar_t* r, const char* text)
{
    if (cvar_is_read_only(r)) {
        log_error("[cvar] %s is read only", r->name);
        return false;
    }
    // Callbacks run from the front of the chain to its end, and the texts are stored on the way
    // back. For A followed by B the order is A's callback, B's callback, store in B, store in A,
    // so a refusal anywhere leaves every text as it was.
    if (r->callback && !r->callback(r, text))
        return false;
    if (r->chain_next && !cvar_set_value(r->chain_next, text))
        return false;
    r->modified = 1;
    copy_text(r->value_text, cvar_t::value_size, text);
    return true;
}

// Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8, and text that is no
// number gives 0.
int32_t cvar_get_int(const cvar_t* r) { return int32_t(std::strtol(cvar_value_string(r), nullptr, 0)); }

float cvar_get_float(const cvar_t* r) { return std::strtof(cvar_value_string(r), nullptr); }

cvar_t* create_shadow_cvar(const char* name, const char* default_text)
{
    char value[cvar_t::value_size];
    copy_text(value, cvar_t::value_size, default_text);
    auto* r = new cvar_t(make_cvar(name, value, CVAR_STRING, 1, 0));
    cvar_register(r, true);
    // Registration reports nothing, but a refused record still has hash 0 and is in no list, so it
    // can be deleted directly.
    if (r->hash == 0) {
        delete r;
        return nullptr;
    }
    return r;
}

void free_shadow_cvars()
{
    for (cvar_t* r = list_head; r;) {
        // The successor is fetched first because the record may be deleted below.
        cvar_t* next = r->list_next;
        if (r->shadow) {
            cvar_unregister(r);
            delete r;
        }
        r = next;
    }
}

cvar_t* cvar_list_head() { return list_head; }

void cvar_print(const cvar_t* r)
{
    const cvar_t* last = chain_last(r);
    if (last->read_only)
        log_info("\"%s\" is:\"%s\"", r->name, cvar_value_string(r));
    else
        log_info("\"%s\" is:\"%s\" default:\"%s\"", r->name, cvar_value_string(r), last->default_text);
}

bool cvar_command(const char* line)
{
    tokenized_string_t words;
    tokenize_string(line, words, ' ', -1, false);
    if (words.count == 0)
        return false;
    cvar_t* r = find_cvar(words.words[0]);
    if (!r)
        return false;
    if (words.count == 1)
        cvar_print(r);
    else
        cvar_set_value(r, words.words[1]);
    return true;
}

// The default comes from the end of the chain, where the value in force lives, and goes through
// cvar_set_value, so callbacks can refuse it.
void reset_profile_cvars()
{
    for (cvar_t* r = list_head; r; r = r->list_next)
        if (r->save_group == 1)
            cvar_set_value(r, chain_last(r)->default_text);
}

// Inside double quotes the console's splitter drops a backslash and keeps the
// character after it, and substitutes after a dollar sign: escaping these
// three makes every value come back as written. Files written before values
// were escaped hold none of these escapes and read back as they always did.
std::string cvar_config_text(int32_t save_group)
{
    std::string text = "# zarel3d variable config data\r\n\r\n";
    for (const cvar_t* r = list_head; r; r = r->list_next) {
        if (!r->archive || r->shadow || r->save_group != save_group)
            continue;
        text += "uset ";
        text += r->name;
        text += " \"";
        // A value a"b$ is written as a\"b\$.
        for (const char* v = r->value_text; *v; ++v) {
            if (*v == '"' || *v == '\\' || *v == '$')
                text += '\\';
            text += *v;
        }
        text += "\"\r\n";
    }
    return text;
}

void write_cvars(const char* path, int32_t save_group)
{
    // Opening for append first keeps the open failure apart from a failed write.
    if (write_whole_file(path, "", 0, true) != file_write_result_t::ok) {
        log_error("[cvar] Unable to open cvar file '%s' for append.", path);
        return;
    }
    log_trace("storing cvars");
    std::string text = cvar_config_text(save_group);
    if (write_whole_file(path, text.data(), text.size(), true) != file_write_result_t::ok)
        log_error("[fs] Unable to write '%s'", path);
}

// The old file is only replaced once the new text is wholly written, so a
// full disk or a failing device never costs the player the settings.
void save_cvars_to_file(const char* path, int32_t save_group)
{
    log_trace("storing cvars");
    std::string text = cvar_config_text(save_group);
    switch (replace_whole_file(path, text.data(), text.size())) {
    case file_write_result_t::open_failed:
        log_error("[fs] Unable to create '%s'", path);
        break;
    case file_write_result_t::write_failed:
        log_error("[fs] Unable to write '%s'", path);
        break;
    case file_write_result_t::ok:
        break;
    }
}

void parse_video_mode(const char* device_name, display_mode_t& record, const char* mode_text, bool full_screen,
                      const char* multisample_text)
{
    copy_text(record.device_name, sizeof record.device_name, device_name);
    record.full_screen = full_screen ? 1 : 0;
    record.width = 640;
    record.height = 480;
    record.bits_per_pixel = 16;
    record.refresh_rate = 60;
    record.multisample = multisample_text ? uint32_t(std::strtoul(multisample_text, nullptr, 0)) : 0;

    tokenized_string_t words;
    tokenize_string(mode_text, words, 'x', -1, false);
    // Words fill these fields in order and further ones are ignored: "1024x768x32" sets width,
    // height and depth and leaves the refresh rate at 60.
    uint32_t* fields[] = {&record.width, &record.height, &record.bits_per_pixel, &record.refresh_rate};
    for (uint32_t i = 0; i < words.count && i < 4; ++i)
        *fields[i] = uint32_t(std::strtoul(words.words[i], nullptr, 0));
}

}  // namespace zarel
