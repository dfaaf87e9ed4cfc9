// What the shader resource units of both back ends share: their load step,
// and the dependant each bound unit adds to its back end's guard process so
// that the guard outlives every shader of its library.
#pragma once

#include "render/resource_unit.h"
#include "render/shader_object_file.h"

namespace zarel {

class vprocess;

// The whole file into the item, then the signature, the version and every
// bound of the symbol table. A file that fails is logged with the back end's
// tag ("gl", "dx9") and dropped.
bool load_shader_object(resource_unit_u& unit, const char* tag);

// Holds one dependant of the guard that was running when the unit was bound.
class guard_dependant_t {
public:
    void take(vprocess* guard);
    void give_back();

private:
    vprocess* guard_ = nullptr;
};

// The symbol table of a shader file item, its data locked while this lives;
// invalid for no item, no data or a file that does not parse.
class shader_file_lock_t {
public:
    explicit shader_file_lock_t(c_item_t* item);
    ~shader_file_lock_t();
    shader_file_lock_t(const shader_file_lock_t&) = delete;
    shader_file_lock_t& operator=(const shader_file_lock_t&) = delete;

    bool valid() const { return valid_; }
    const shader_object_view_t& view() const { return view_; }

private:
    c_item_t* item_ = nullptr;
    bool valid_ = false;
    shader_object_view_t view_;
};

}  // namespace zarel
