/*
 * Turns binding documents into entries of the shared trigger table, and the table back into the
 * player's document. A restore compares each declared binding with the table and notes the outcome
 * in two mark arrays, one for impulses and one for commands; it then removes what no set declared
 * and writes only the marked rows. Init parses the built-in sets and loads the player's document
 * without touching the table, so a restore has to follow before either takes effect. Saving the
 * table only fills that document; the shutdown writes it to disk.
 */
#include "input/input_bindings.h"

#include <cstring>
#include <string>

#include "input/input_triggers.h"
#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

namespace {

const char* const default_bindings_path = "/home/controls.def";
// Mark of a trigger whose binding is there now and no set declared yet.
constexpr uint8_t mark_undeclared = 0;
// Mark of a trigger without that binding, or one a set declared as it is.
constexpr uint8_t mark_settled = 1;

constinit def_document_t* built_in_sets[input_binding_set_count] = {};
constinit string_dyn_t game_bindings_path;
// Set while the file the user document is saved to exists but could not be
// read: the document holds none of the player's bindings then, and saving it
// would replace (or, empty, remove) the player's file. Writing the table into
// the document (the profile's save) makes it the player's set again.
constinit bool save_path_unread = false;

bool has_command(const input_trigger_t& trigger) { return trigger.command.c_str()[0] != '\0'; }

// The value of a key, or null when the key is missing or empty.
const char* key_text(const def_object_t* child, const char* key)
{
    // Missing and empty count alike, so callers have one case to test. The text is not copied
    // here.
    const string_dyn_t* value = child->find_value(key);
    return value && value->c_str()[0] ? value->c_str() : nullptr;
}

input_trigger_t* trigger_of(const def_object_t* child)
{
    input_trigger_t* trigger = input_find_trigger_by_name(child->get_name());
    if (!trigger)
        log_warning("[inp] Unknown trigger name '%s'", child->get_name());
    return trigger;
}

// The dry run writes marks and leaves the triggers alone; the real run reads the marks and changes
// only rows that carry its own level. If a set names a trigger twice, the last entry decides: its
// comparison overwrites the earlier mark, and in the real run its command is written last.
bool apply_commands(const def_object_t* commands, uint8_t* marks, int32_t level, bool dry_run)
{
    bool result = true;
    for (const auto& entry : commands->nested()->objects()) {
        const def_object_t* child = entry.second;
        input_trigger_t* trigger = trigger_of(child);
        if (!trigger) {
            result = false;
            continue;
        }
        const uint32_t row = input_trigger_index(*trigger);
        // An entry with no command text is still a declaration: on a trigger that has a command it
        // is marked as a change, and the real run passes null to take the command away.
        const char* text = key_text(child, "command");
        const bool privileged = child->get_privileged();
        if (dry_run) {
            // The binding id takes no part: only what the key does counts.
            const bool same_text = std::strcmp(trigger->command.c_str(), text ? text : "") == 0;
            // A later set overwrites the mark of an earlier one. With "a" in the table, a system
            // set declaring "b" marks 2 and a user set declaring "a" then marks 1, so neither real
            // run touches the row. A user "c" would mark 3, and only the user's run would write.
            marks[row] = trigger->privileged == privileged && same_text ? mark_settled : uint8_t(level);
        } else if (marks[row] == level) {
            if (trigger->active)
                trigger->suppressed = true;
            input_set_trigger_command(text, trigger, privileged, child->get_id());
        }
    }
    return result;
}

// Works in the same two modes as apply_commands, but here the binding id takes part: the same
// impulse under another id is marked and written again.
bool apply_impulses(const def_object_t* impulses, uint8_t* marks, int32_t level, bool dry_run)
{
    bool result = true;
    for (const auto& entry : impulses->nested()->objects()) {
        const def_object_t* child = entry.second;
        const char* name = key_text(child, "impulse");
        // An entry without an impulse name declares nothing and is no error. The row keeps its
        // mark, so an impulse bound there is dropped unless another entry declares it.
        if (!name)
            continue;
        input_trigger_t* trigger = trigger_of(child);
        if (!trigger) {
            result = false;
            continue;
        }
        input_impulse_t* impulse = input_find_impulse(name);
        if (!impulse) {
            log_warning("[inp] Unknown impulse name '%s'", name);
            result = false;
            continue;
        }
        const uint32_t row = input_trigger_index(*trigger);
        const int32_t id = child->get_id();
        if (dry_run) {
            marks[row] = trigger->impulse == impulse && trigger->binding_id == id ? mark_settled : uint8_t(level);
        } else if (marks[row] == level) {
            if (trigger->active)
                trigger->suppressed = true;
            trigger->impulse = impulse;
            trigger->binding_id = id;
            // The pressed state belongs to the impulse, not the trigger, so this also clears it
            // for other triggers bound to the same impulse.
            impulse->pressed = false;
        }
    }
    return result;
}

// Each array needs input_trigger_count entries. A row without a binding starts settled, which
// leaves drop_undeclared nothing to do there; a row with one counts as undeclared until a dry run
// finds it in a set.
void take_marks(uint8_t* impulse_marks, uint8_t* command_marks)
{
    for (uint32_t i = 0; i < input_trigger_count; ++i) {
        const input_trigger_t& trigger = input_trigger(i);
        command_marks[i] = has_command(trigger) ? mark_undeclared : mark_settled;
        impulse_marks[i] = trigger.impulse ? mark_undeclared : mark_settled;
    }
}

// Bindings no set declared go, and the trigger starts afresh.
void drop_undeclared(const uint8_t* impulse_marks, const uint8_t* command_marks)
{
    for (uint32_t i = 0; i < input_trigger_count; ++i) {
        input_trigger_t& trigger = input_trigger(i);
        const bool drop_command = command_marks[i] == mark_undeclared;
        const bool drop_impulse = impulse_marks[i] == mark_undeclared;
        if (drop_command)
            input_set_trigger_command(nullptr, &trigger, false, 0);
        if (drop_impulse) {
            trigger.impulse = nullptr;
            trigger.binding_id = 0;
        }
        // One dropped half is enough to release the whole trigger, even when its other binding
        // stays.
        if (drop_command || drop_impulse) {
            input_release_trigger(trigger);
            trigger.press_frame = 0;
        }
    }
}

// A game path wins here even if its file does not exist yet: the bindings may then be read from
// the default file and saved to the game path.
const char* user_bindings_path() { return game_bindings_path.c_str()[0] ? game_bindings_path.c_str() : default_bindings_path; }

}  // namespace

// A number of 4 or more gives null as well. A restore takes null as an empty set, so a null system
// set leaves only what the user set declares.
const def_document_t* input_binding_set(input_binding_set_t set)
{
    return set < input_binding_set_count ? built_in_sets[set] : nullptr;
}

// A real run needs marks that a dry run over the same set and level has filled. With marks fresh
// from take_marks it changes nothing, since those are 0 or 1 and the levels start at 2.
bool input_apply_binding_set(const def_document_t* set, uint8_t* impulse_marks, uint8_t* command_marks,
                             int32_t level, bool dry_run)
{
    if (!set)
        return true;
    const def_object_t* commands = set->find_object("commands");
    const def_object_t* impulses = set->find_object("impulses");
    if (!commands || !impulses)
        return false;
    // Both halves run, so that every unknown name is reported.
    const bool commands_ok = apply_commands(commands, command_marks, level, dry_run);
    const bool impulses_ok = apply_impulses(impulses, impulse_marks, level, dry_run);
    return commands_ok && impulses_ok;
}

// The first round of dry runs finds out which sets are sound, the second builds the marks from
// those alone, and only then does the table change. Drops touch bindings marked 0 and writes those
// marked 2 or more, so nothing is removed after it was written.
bool input_restore_bindings(const def_document_t* system, const def_document_t* user)
{
    const def_document_t* const modal = nullptr;
    uint8_t impulse_marks[input_trigger_count];
    uint8_t command_marks[input_trigger_count];

    take_marks(impulse_marks, command_marks);
    // Each set gets its dry run before the system set is judged, so unknown names in the user set
    // are logged even when the restore is then refused.
    const bool system_ok =
        input_apply_binding_set(system, impulse_marks, command_marks, input_bindings_system_level, true);
    const bool user_ok = input_apply_binding_set(user, impulse_marks, command_marks, input_bindings_user_level, true);
    const bool modal_ok =
        input_apply_binding_set(modal, impulse_marks, command_marks, input_bindings_modal_level, true);
    if (!system_ok) {
        log_error("[inp] Malformed system trigger bindings compiled in the application!");
        return false;
    }

    // The marks again, now only from the sets that passed.
    take_marks(impulse_marks, command_marks);
    // A failed user set may have left a 3 in some rows. Such a row would be neither dropped nor
    // written, so an old binding would survive there and a system binding declared for it would be
    // lost.
    input_apply_binding_set(system, impulse_marks, command_marks, input_bindings_system_level, true);
    if (user_ok)
        input_apply_binding_set(user, impulse_marks, command_marks, input_bindings_user_level, true);
    if (modal_ok)
        input_apply_binding_set(modal, impulse_marks, command_marks, input_bindings_modal_level, true);
    drop_undeclared(impulse_marks, command_marks);

    if (!input_apply_binding_set(system, impulse_marks, command_marks, input_bindings_system_level, false)) {
        log_error("[inp] Could not restore system bindings.");
        return false;
    }
    if (user_ok && !input_apply_binding_set(user, impulse_marks, command_marks, input_bindings_user_level, false)) {
        log_error("[inp] Could not restore user bindings.");
        return false;
    }
    if (modal_ok &&
        !input_apply_binding_set(modal, impulse_marks, command_marks, input_bindings_modal_level, false)) {
        log_error("[inp] Could not restore modal bindings.");
        return false;
    }
    return true;
}

// Rebuilds the document from nothing, so bindings gone from the table vanish from it too. If an
// object cannot be created, the document is left empty and save_path_unread keeps its value. No
// file is written here.
bool input_save_bindings()
{
    if (!game_bindings_document)
        game_bindings_document = new def_document_t(false);
    def_document_t& document = *game_bindings_document;
    document.clear();
    def_object_t* commands = document.create_object("commands");
    def_object_t* impulses = document.create_object("impulses");
    if (!commands || !impulses) {
        document.clear();
        return false;
    }
    document.insert_object(commands);
    document.insert_object(impulses);

    auto add_child = [](def_object_t* parent, const char* name) {
        def_object_t* child = parent->nested()->create_object(name);
        if (child)
            parent->nested()->insert_object(child);
        return child;
    };
    for (uint32_t i = 0; i < input_trigger_count; ++i) {
        const input_trigger_t& trigger = input_trigger(i);
        // Loading finds triggers by name, so a row without one could not be read back.
        if (!trigger.name[0])
            continue;
        // A trigger with both bindings gives two children of the same name, one in each object,
        // both carrying the trigger's one binding id.
        if (trigger.impulse) {
            def_object_t* child = add_child(impulses, trigger.name);
            if (!child) {
                document.clear();
                return false;
            }
            child->set_value("impulse", trigger.impulse->name);
            if (trigger.binding_id != 0)
                child->set_id(trigger.binding_id);
        }
        if (has_command(trigger)) {
            def_object_t* child = add_child(commands, trigger.name);
            if (!child) {
                document.clear();
                return false;
            }
            child->set_value("command", trigger.command.c_str());
            if (trigger.privileged)
                child->set_privileged();
            if (trigger.binding_id != 0)
                child->set_id(trigger.binding_id);
        }
    }
    save_path_unread = false;
    return true;
}

void input_bindings_init()
{
    for (uint32_t set = 0; set < input_binding_set_count; ++set) {
        delete built_in_sets[set];
        built_in_sets[set] = new def_document_t(false);
        const char* text = input_binding_set_text(input_binding_set_t(set));
        // A set that fails to parse keeps its place, so input_binding_set still returns it; a
        // restore refuses it if either object is missing.
        if (!built_in_sets[set]->parse_buffer(std::strlen(text), text, "", "(mem buffer)"))
            log_error("[inp] Malformed system trigger bindings compiled in the application!");
    }
    if (!game_bindings_document)
        game_bindings_document = new def_document_t(false);
    input_load_user_bindings();
}

// May run again at any time before the shutdown, but what the document held is discarded first.
// The trigger table is not changed.
void input_load_user_bindings()
{
    if (!game_bindings_document)
        game_bindings_document = new def_document_t(false);
    def_document_t& document = *game_bindings_document;
    document.clear();
    save_path_unread = false;
    // A game path that names no file is no error: the default file is tried without a message.
    if (game_bindings_path.c_str()[0] && fs_file_exists(game_bindings_path.c_str())) {
        if (document.load_file(game_bindings_path.c_str()))
            return;
        log_error("[inp] Can not read game bindings '%s'. Will fall back to the default location '%s'.",
                  game_bindings_path.c_str(), default_bindings_path);
        // The save goes to the game bindings path, whose file was not read.
        save_path_unread = true;
    }
    if (fs_file_exists(default_bindings_path) && !document.load_file(default_bindings_path)) {
        log_error("[inp] Can not read game bindings '%s'", default_bindings_path);
        // An unreadable default file blocks the save only when the save would go to that same
        // path.
        if (std::strcmp(user_bindings_path(), default_bindings_path) == 0)
            save_path_unread = true;
    }
}

// Pointers obtained from input_binding_set are dead after this. The stored ones become null, so a
// second call finds nothing to free or save, and init may follow.
void input_bindings_shutdown()
{
    for (def_document_t*& set : built_in_sets) {
        delete set;
        set = nullptr;
    }
    if (!game_bindings_document)
        return;
    const char* path = user_bindings_path();
    if (save_path_unread)
        log_warning("[inp] '%s' could not be read at start-up, so it is left as it is.", path);
    else if (!game_bindings_document->save(path))
        log_error("[inp] Cannot save '%s'", path);
    save_path_unread = false;
    delete game_bindings_document;
    game_bindings_document = nullptr;
}

// Only stores the path; null or empty selects the default. Loading looks it up when it runs, so
// set it before the load that should use it.
void input_set_game_bindings_path(const char* path) { game_bindings_path.assign_cstr(path ? path : ""); }

}  // namespace zarel
