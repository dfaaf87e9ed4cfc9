/*
 * Answers effect names with effect_u objects created on the first request. Adding a directory only
 * marks the tables stale; the next effect_manager_get scans the folders, finds the name's record,
 * loads its resource and builds passes. A rescan swaps the record list and the name table together
 * and carries over effects already made. The path stored in the manager decides which technique a
 * build uses, and effect_manager_rebuild takes it from the render context. effect_manager_init has
 * to come first: without a manager, effect_manager_get gives null and added directories are
 * dropped.
 */
#include "render/effect_manager.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/effect.h"
#include "render/effect_file.h"
#include "render/render_context.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "zlcore/collections/hash/hash_map.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// One record per registration, so a file and an alias for it have separate records and end up with
// separate effect_u objects. `effect` stays null until effect_manager_get first needs it.
struct rfx_info_t {
    string_dyn_t path;
    owner_ptr_t<effect_u> effect;
};

using info_list_t = std::vector<std::unique_ptr<rfx_info_t>>;
// Names as their exact bytes.
using name_table_t = hash_map_t<rfx_info_t*>;

rfx_info_t* find_info(const name_table_t& names, const std::string& key)
{
    rfx_info_t* const* info = names.find_value(key.data(), uint32_t(key.size()));
    return info ? *info : nullptr;
}

struct effect_manager_t {
    std::vector<std::string> directories;
    // Owns the records. Each sits behind its own unique_ptr, so its address holds while the vector
    // grows and `names` can keep plain pointers to it.
    info_list_t infos;
    std::unique_ptr<name_table_t> names = std::make_unique<name_table_t>();
    bool rescan = true;
    // The path effect_build_passes looks for: set by effect_manager_rebuild, back to none in
    // effect_manager_release.
    gfx_path_t path = gfx_path_none;
};

effect_manager_t* manager = nullptr;

// Where a rescan collects its registrations before they replace the old ones.
struct rescan_target_t {
    info_list_t infos;
    std::unique_ptr<name_table_t> names = std::make_unique<name_table_t>();
};

// Enters one record under two names: an effect with the key "glow" is also found as "glow.fx".
void register_effect(rescan_target_t& target, name_table_t& old_names, const std::string& key, const char* path)
{
    const std::string fx_key = key + ".fx";
    // A clash is only reported; the new record is still added. Only the target table is checked,
    // so a name known from before the rescan is no clash.
    if (find_info(*target.names, key) || find_info(*target.names, fx_key))
        log_error("[r_effect] The effect name '%s' is not unique.", fx_key.c_str());
    auto info = std::make_unique<rfx_info_t>();
    info->path.assign_cstr(path);
    // Effects already handed out must stay the ones answered for their name.
    rfx_info_t* old = find_info(old_names, key);
    // Moving the effect out keeps it alive when rescan() clears the old records. It is not
    // reloaded, even if the path registered for its name has changed.
    if (old && old->effect)
        old->effect.move_to(info->effect);
    target.names->set(key.data(), uint32_t(key.size()), info.get());
    target.names->set(fx_key.data(), uint32_t(fx_key.size()), info.get());
    target.infos.push_back(std::move(info));
}

// Words of an alias line are separated by runs of ':' and ' '.
std::vector<std::string> alias_words(const std::string& line)
{
    std::vector<std::string> words;
    size_t position = 0;
    // Text after the second word is ignored. For "glow : fx/glow.rfx" the first word is characters
    // 0 to 3, the separators at 4 to 6 are skipped and the second word starts at 7. A space or
    // colon inside a file name would cut it short.
    while (words.size() < 2) {
        position = line.find_first_not_of(": ", position);
        if (position == std::string::npos)
            break;
        size_t end = line.find_first_of(": ", position);
        if (end == std::string::npos)
            end = line.size();
        words.push_back(line.substr(position, end - position));
        position = end;
    }
    return words;
}

void scan_directory(rescan_target_t& target, name_table_t& old_names, const std::string& directory)
{
    fs_dir_list_t files;
    list_directory(files, directory.c_str(), ".rfx");
    for (const fs_dir_entry_t& entry : files) {
        const std::string& name = entry.name;
        // In "fx/glow.v2.rfx" the last separator is at 2 and the last dot at 10, so the key is the
        // seven characters from 3, "glow.v2". A dot before the name proper belongs to a folder and
        // does not count.
        const size_t separator = name.find_last_of("/\\");
        const size_t start = separator == std::string::npos ? 0 : separator + 1;
        const size_t dot = name.find_last_of('.');
        const size_t end = dot == std::string::npos || dot < start ? name.size() : dot;
        register_effect(target, old_names, name.substr(start, end - start), name.c_str());
    }

    // A folder need not hold an alias file.
    const std::string alias_file = directory + "/effect_alias.txt";
    if (!fs_file_exists(alias_file.c_str()))
        return;
    std::unique_ptr<file_t> file = fs_open_read(alias_file.c_str());
    if (!file)
        return;
    std::unique_ptr<std::vector<std::string>> lines = read_text_lines(file.get());
    if (!lines)
        return;
    for (const std::string& line : *lines) {
        std::vector<std::string> words = alias_words(line);
        if (words.empty()) {
            log_error("[r_effect] The file '%s' does not follow specified file format - expected effect alias name, "
                      "found '%s'.",
                      alias_file.c_str(), line.c_str());
            continue;
        }
        if (words.size() < 2) {
            log_error("[r_effect] The file '%s' does not follow specified file format - expected effect file name, "
                      "found '%s'.",
                      alias_file.c_str(), line.c_str());
            continue;
        }
        // The second word becomes the resource path as written; the directory is not put in front
        // of it.
        register_effect(target, old_names, words[0], words[1].c_str());
    }
}

void rescan()
{
    // The new tables are filled while the old ones stay intact, because register_effect looks up
    // the old records to take over their effects.
    rescan_target_t target;
    for (const std::string& directory : manager->directories)
        scan_directory(target, *manager->names, directory);
    // The old infos go with the effects that were not carried over.
    manager->names = std::move(target.names);
    info_list_t old = std::move(manager->infos);
    manager->infos = std::move(target.infos);
    old.clear();
    manager->rescan = false;
}

unit_system_t* server_units()
{
    memory_server_t* server = current_memory_server();
    return server ? server->unit_system() : nullptr;
}

// The record names the effect's class: clients choose parameter packets by
// it. The libraries register their classes with the default unit system;
// the effect itself lives in the memory server's. A name that is no
// registered effect class gives a plain effect.
const unit_descriptor_t* effect_class_of(const unit_system_t& units, const char* name)
{
    // The default system is asked first, so it wins when both know the name. A match must also be
    // creatable and derive from effect_u, since effect_manager_get casts the new unit to that.
    for (const unit_system_t* system : {static_cast<const unit_system_t*>(get_default_unit_system()), &units}) {
        const unit_descriptor_t* named = system ? system->bank().find(name) : nullptr;
        if (named && named->create && descriptor_is_kind_of(named, &effect_u::descriptor))
            return named;
    }
    return &effect_u::descriptor;
}

}  // namespace

void effect_manager_init()
{
    delete manager;
    manager = new effect_manager_t;
}

void effect_manager_shutdown()
{
    delete manager;
    manager = nullptr;
}

void effect_manager_add_directory(const char* directory)
{
    if (!manager || !directory)
        return;
    manager->directories.emplace_back(directory);
    manager->rescan = true;
}

const char* effect_manager_directory(uint32_t index)
{
    if (!manager || index >= manager->directories.size())
        return nullptr;
    // The pointer belongs to a string in the vector, so a later effect_manager_add_directory that
    // makes the vector grow can leave it dangling.
    return manager->directories[index].c_str();
}

effect_u* effect_manager_get(const char* name)
{
    if (!manager || !name)
        return nullptr;
    if (manager->rescan)
        rescan();
    rfx_info_t* info = find_info(*manager->names, name);
    if (!info) {
        log_error("[r_effect_man] Failed to create effect '%s'", name);
        return nullptr;
    }
    if (info->effect)
        return info->effect.get();

    memory_manager_t* memory = current_memory_manager();
    c_item_t* item = nullptr;
    if (memory) {
        resource_request_t request;
        request.mode = 7;
        request.name = info->path.c_str();
        request.expected_class = &rfx_u::descriptor;
        item = memory->get_resource(request);
    }
    if (!item) {
        log_error("[r_effect] Can not load the file '%s'.", info->path.c_str());
        return nullptr;
    }
    auto* source = static_cast<rfx_u*>(item->get_unit());
    unit_system_t* units = server_units();
    auto* effect = units ? static_cast<effect_u*>(unit_system_t::create_unit(
                               units, effect_class_of(*units, source->record.effect_class.c_str())))
                         : nullptr;
    if (!effect) {
        log_error("[r_effect] Failed to create effect unit (%s) from file '%s'.", source->record.effect_class.c_str(),
                  info->path.c_str());
        item->release_reference();
        return nullptr;
    }
    // The source has to be attached before effect_build_passes, which reads the record through
    // effect->source().
    effect->set_source(source);
    item->release_reference();
    info->effect.assign(effect);
    if (!effect->is_live())
        return nullptr;
    // The result is not checked: with no technique for the current path the caller still gets the
    // effect, without passes, and a later effect_manager_rebuild can supply them.
    effect_build_passes(effect);
    return effect;
}

void effect_manager_release()
{
    // Only the passes go. Effects, records and names stay, so effect_manager_rebuild can fill the
    // same objects again.
    if (!manager)
        return;
    for (const auto& info : manager->infos)
        if (effect_u* effect = info->effect.get())
            effect->passes.clear();
    manager->path = gfx_path_none;
}

void effect_manager_rebuild()
{
    if (!manager)
        return;
    r_context_t* context = current_render_context();
    // Has to be set before the loop, because effect_build_passes reads the path from the manager.
    manager->path = context ? context->path_ : gfx_path_none;
    for (const auto& info : manager->infos)
        if (effect_u* effect = info->effect.get())
            effect_build_passes(effect);
}

bool effect_build_passes(effect_u* effect)
{
    if (!effect || !effect->source())
        return false;
    const rfx_record_t& record = effect->source()->record;
    const uint32_t path = manager ? uint32_t(manager->path) : uint32_t(gfx_path_none);
    const rfx_technique_t* technique = nullptr;
    for (const rfx_technique_t& candidate : record.techniques)
        if (candidate.path == path) {
            technique = &candidate;
            break;
        }
    if (!technique)
        return false;
    // A build replaces what an earlier one made: rebuilding without a
    // release in between must not draw every pass twice.
    effect->passes.clear();
    effect->flags = record.flags;
    for (uint32_t index = 0; index < technique->passes.count(); ++index) {
        const rfx_pass_t& source = technique->passes[index];
        effect_pass_u* pass = nullptr;
        if (unit_system_t* units = server_units())
            pass = static_cast<effect_pass_u*>(unit_system_t::create_unit(units, &effect_pass_u::descriptor));
        if (!pass || !pass->is_live()) {
            log_error("[r_effect] Failed to create pass unit!");
            destroy_unit(pass);
            return false;
        }
        // Until the assign at the end of the loop the effect does not hold the pass, so the
        // failure exits destroy it themselves. Passes added in earlier rounds stay on the effect
        // when this returns false.
        if (!effect_pass_init_from_rfx(pass, source)) {
            log_error("[r_effect] Init from rfx failed for: %s, pass: %u", source.pass_class.c_str(), index);
            destroy_unit(pass);
            return false;
        }
        if (!pass->init()) {
            log_error("[r_effect] Init failed for: %s, pass: %u", source.pass_class.c_str(), index);
            destroy_unit(pass);
            return false;
        }
        // The array was cleared above and grows by one per round, so count equals index: for the
        // third pass both are 2, and the array grows to 3 before slot 2 is filled.
        const uint32_t count = effect->passes.count();
        if (!effect->passes.set_count(count + 1)) {
            destroy_unit(pass);
            return false;
        }
        effect->passes[count].assign(pass);
    }
    return true;
}

uint32_t effect_flags(const effect_u* effect) { return effect ? effect->flags : 0; }

namespace {
void load_pass_item(c_item_ptr_t& target, const string_dyn_t& name)
{
    c_item_t* item = nullptr;
    memory_manager_t* memory = current_memory_manager();
    if (memory && name.length()) {
        resource_request_t request;
        request.mode = 7;
        request.name = name.c_str();
        item = memory->get_resource(request);
    }
    // The target takes the item before the reference from get_resource is released; the other way
    // round the count could reach zero in between. An empty name or a failed load stores null.
    target.assign(item);
    if (item)
        item->release_reference();
}
}  // namespace

bool effect_pass_init_from_rfx(effect_pass_u* pass, const rfx_pass_t& source)
{
    if (!pass)
        return false;
    // An item that fails to load does not fail the pass; only the semantics decide the result.
    load_pass_item(pass->state, source.state_setup);
    load_pass_item(pass->vertex_program, source.vertex_setup);
    load_pass_item(pass->fragment_program, source.fragment_setup);
    token_t semantics;
    if (!token_t::from_string(source.semantics.c_str(), semantics)) {
        log_error("[rfx] Cannot tokenize semantics name %s", source.semantics.c_str());
        return false;
    }
    pass->semantics = semantics;
    return true;
}

}  // namespace zarel
