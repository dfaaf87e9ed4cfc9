// Uniforms by name: every uniform an effect pass declares is bound to a
// provider that reads the prototype's packets and material and appends the
// value as four-float vectors (matrices as their four rows). Back ends
// resolve names once per pass setup and call the providers per bind.
#pragma once

#include <cstdint>

#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct r_proto_t;
struct material_t;
class parameter_packet_u;
template <typename T>
class link_ptr_t;

using uniform_provider_t = void (*)(array_t<vec4_t>& out, const r_proto_t* proto);

struct uniform_setup_entry_t {
    const char* name;  // not owned: registrations pass literals
    uniform_provider_t provider;
};

// An entry of an equal name (case-sensitive) gets the new provider, so later
// registrations override earlier ones.
void register_uniform(const char* name, uniform_provider_t provider);
// The provider of the name; a name nothing registered logs an error and gets
// the zero provider (four zero vectors).
uniform_provider_t uniform_resolve(const char* name);
const array_t<uniform_setup_entry_t>& uniform_entries();

// Helpers of the providers. The material is null when the prototype has
// none or its data cannot be had.
const material_t* proto_material(const r_proto_t* proto);
const array_t<link_ptr_t<parameter_packet_u>>* proto_packets(const r_proto_t* proto);
// A list that cannot grow keeps what it has: the back end uploads the
// vectors it got, and a bind must never end the program. The back ends keep
// one list for every bind, so it has room nearly always: then the value goes
// straight in, without a call.
void uniform_append_growing(array_t<vec4_t>& out, const vec4_t& value);
inline void uniform_append(array_t<vec4_t>& out, const vec4_t& value)
{
    const uint32_t count = out.count();
    if (count < out.capacity() && out.set_count(count + 1)) {
        out.data()[count] = value;
        return;
    }
    uniform_append_growing(out, value);
}
void uniform_append(array_t<vec4_t>& out, const mat4_t& rows);
void uniform_append_zeros(array_t<vec4_t>& out, uint32_t vectors);

}  // namespace zarel
