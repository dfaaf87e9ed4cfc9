// The render context the resources talk to: the back end that is current
// makes and drops the hardware objects of resource items. Only the resource
// side exists so far; the drawing side joins it with the device front end.
#pragma once

namespace zarel {

class c_item_t;

class r_context_t {
public:
    virtual ~r_context_t() = default;
    // Makes the hardware object of the item by its hardware kind and sets the
    // item's hardware-valid flag and handle.
    virtual void hw_load(c_item_t* item) = 0;
    // Releases it and clears the flag and the handle.
    virtual void hw_free(c_item_t* item) = 0;
};

// Null while no back end is current.
r_context_t* current_render_context();
void set_current_render_context(r_context_t* context);

}  // namespace zarel
