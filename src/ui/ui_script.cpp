// Loading a UI script into a window the window manager knows but does not
// show, and the check a loaded tree passes first.
#include "ui/ui_script.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "system/log.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::ui {

namespace {
// Works as a stack: the innermost load is at the back, and a script loaded during another's
// initialisation sits above it. ui_scripts_initialising hands out a reference to this very vector,
// so what a caller sees through it changes as nested loads begin and end.
std::vector<std::string> initialising;

// Pushed for the length of one window's initialisation.
class initialising_scope_t {
public:
    explicit initialising_scope_t(const char* path) { initialising.emplace_back(path); }
    ~initialising_scope_t() { initialising.pop_back(); }
    // Not copyable, since the destructor of a copy would pop a second entry, one that belongs to
    // an outer load.
    initialising_scope_t(const initialising_scope_t&) = delete;
    initialising_scope_t& operator=(const initialising_scope_t&) = delete;
};

std::string view_label(const view_u& view)
{
    // An unnamed view is reported by its type name, so the log line still points at something.
    const char* name = view.name.c_str();
    return *name ? name : view.get_descriptor()->type_name();
}
}  // namespace

bool ui_tree_is_sound(const window_u& window, std::string& fault)
{
    // The framework's walks (init, update, reset, find) recurse per group:
    // the depth is bounded here. A view reached twice would be initialised,
    // listed and destroyed twice.
    struct pending_t {
        const group_u* group;
        uint32_t depth;
    };
    std::vector<pending_t> pending{{&window, 0}};
    // The window counts as reached from the start, so a child entry that leads back to it is
    // reported as a repeat.
    std::unordered_set<const view_u*> reached{&window};
    while (!pending.empty()) {
        // Taken by value, because the pop here and the push further down would leave a reference
        // dangling.
        const pending_t at = pending.back();
        pending.pop_back();
        for (uint32_t i = 0; i < at.group->my_children.count(); ++i) {
            const view_u* child = at.group->my_children.at(i);
            if (!child)
                continue;
            // Tested before the group check, so plain views are covered too. It also ends the walk
            // on a cycle, which must come back to a view already in the set.
            if (!reached.insert(child).second) {
                fault = "holds the view '" + view_label(*child) + "' twice";
                return false;
            }
            const auto* group = dynamic_cast<const group_u*>(child);
            if (!group)
                continue;
            // The window is depth 0. A group found inside one at depth 63 gets 64 and passes; one
            // inside a group at depth 64 would get 65 and is refused. Views that are no groups
            // have no depth of their own.
            if (at.depth + 1 > ui_script_max_depth) {
                fault = "nests its groups deeper than " + std::to_string(ui_script_max_depth) + " levels";
                return false;
            }
            pending.push_back({group, at.depth + 1});
        }
    }
    return true;
}

const std::vector<std::string>& ui_scripts_initialising() { return initialising; }

}  // namespace zarel::ui

namespace zarel {

owner_ptr_ret_t<ui::window_u> load_ui_script(const char* name, const char* window_class, uint32_t show_flags,
                                             const char* path)
{
    owner_ptr_ret_t<ui::window_u> window = path ? load_unit_tree<ui::window_u>(path) : owner_ptr_ret_t<ui::window_u>();
    std::string fault;
    // Taking the window out for destruction leaves the pointer null, so a refused tree goes on
    // into the failure branch below and logs that line as well.
    if (window.get() && !ui::ui_tree_is_sound(*window.get(), fault)) {
        log_error("[ui] The ui script '%s' %s.", path, fault.c_str());
        destroy_unit(window.take());
    }
    if (!window.get()) {
        log_error("Failed to load ui script '%s'", path ? path : "");
        return {};
    }
    ui::window_u& loaded = *window.get();
    loaded.window_name.assign_cstr(name ? name : "");
    loaded.window_class.assign_cstr(window_class ? window_class : "");
    loaded.show_flags = show_flags;
    {
        // The path cannot be null here, as a null path has already returned above. The inner block
        // takes it off the stack before the manager hears of the window.
        const ui::initialising_scope_t scope(path);
        loaded.init_after_load();
    }
    ui::window_manager_t* manager = ui::get_window_manager();
    if (show_flags & ui::UI_SHOW_SELF_MANAGED) {
        loaded.set_visible(true);
        // The manager gets a plain pointer while the caller receives the ownership. Without a
        // manager the window is still loaded and returned.
        if (manager)
            manager->adopt_self_managed(&loaded);
    } else {
        loaded.set_enabled(false);
        if (manager)
            manager->adopt_hidden(&loaded);
    }
    return window;
}

}  // namespace zarel
