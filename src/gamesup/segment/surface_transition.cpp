/*
 * Builds the materials used where two surfaces meet, and the mirror versions of water materials. A
 * surface's kind is found from the path of its effect file; in create_surface_transition that kind
 * picks the blend effect, and a new material gets textures from both sides, averaged colours and
 * one side's substance. Terrain blends and water materials are looked up in shared linear lists
 * before being made, while create_surface_transition keeps no cache. Water also records the way
 * back from mirror to source, so the two water lists must change together.
 */
#include "gamesup/segment/surface_transition.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "render/effect.h"
#include "render/effect_file.h"
#include "render/effect_manager.h"
#include "system/log.h"
#include "system/memory_server.h"

namespace zarel {

namespace {

// These five are compared as whole paths in surface_effect_of, so each must match the effect
// file's name exactly.
constexpr const char* plain_effect = "/effect/ryn/dif_spec/ryn.dif_spec.rfx";
constexpr const char* weighted_effect = "/effect/ryn/dif_spec_weight/ryn.dif_spec.weight.rfx";
constexpr const char* weighted_tg0_effect = "/effect/ryn/dif_spec_weight/ryn.dif_spec.weight.tg0.rfx";
constexpr const char* overlay_effect = "/effect/ryn/dif_spec_over/ryn.dif_spec_over.rfx";
constexpr const char* overlay_tg0_effect = "/effect/ryn/dif_spec_over/ryn.dif_spec_over.tg0.rfx";
constexpr const char* plain_mask_blend = "ryn.dif_spec.mask.dif_spec.fx";
constexpr const char* weighted_mask_blend = "ryn.dif_spec.weight.mask.dif_spec.weight.fx";
// A stem only: create_surface_transition adds overlay_suffix and then ".fx".
constexpr const char* overlay_blend = "ryn.dif_spec_over.weight.dif_spec.weight";
constexpr const char* terrain_blend_tg0 = "ryn.dif_spec.weight.weight.dif_spec.weight.tg0.tg1.fx";
constexpr const char* terrain_blend = "ryn.dif_spec.weight.weight.dif_spec.weight.tg1.fx";
constexpr const char* water_mirror_effect = "ryn.water.mirror.fx";
constexpr const char* water_effect = "/effect/ryn/water/ryn.water.rfx";
constexpr const char* water_texture_prefix = "/procedural/precise_water";

// Slot i's texture parameters are the material's auxiliary vector i (the
// generated coordinates of slot i read it).
vec4_t& slot_parameters(material_t& material, uint32_t slot) { return material.colours[material_colour_aux0 + slot]; }

// Order counts: (first, second) and (second, first) are different keys, because the blend takes
// its base texture from first and its substance from second.
struct terrain_key_t {
    const material_u* first;
    const material_u* second;
    bool texgen;
    bool operator==(const terrain_key_t&) const = default;
};

struct terrain_entry_t {
    // Plain addresses: the entry holds on to the blend but not to the two sources.
    terrain_key_t key;
    resource_tie_t<material_u> material;
};

struct water_entry_t {
    const material_u* source;
    int32_t number;
    resource_tie_t<material_u> material;
    // The mirror texture's name, which the level's drawable is known by.
    std::string mirror_name;
};

// Ties the source, not the mirror, so a water material's source stays held as long as its entry
// does.
struct reverse_entry_t {
    const material_u* mirror;
    resource_tie_t<material_u> source;
};

// Linear lists: a map holds a handful of combinations. Made on first use
// and kept for the run; emptied with the map.
struct caches_t {
    std::vector<terrain_entry_t> terrain;
    // water and reverse grow in pairs: entry i of both belongs to the same mirror material.
    std::vector<water_entry_t> water;
    std::vector<reverse_entry_t> reverse;
};

caches_t& caches()
{
    // Allocated and not deleted, so the ties inside are not released by static destruction at
    // program exit.
    static caches_t* made = new caches_t;
    return *made;
}

const char* material_name(const material_u* material)
{
    const c_item_t* item = material ? material->get_item() : nullptr;
    return item ? item->name().c_str() : "";
}

// A named material whose record cannot be had is said; a side with no
// material at all makes no blend without a word, as before.
void report_unloadable(const char* what, const resource_tie_t<material_u>& first, const material_t* a,
                       const resource_tie_t<material_u>& second, const material_t* b)
{
    if ((first && !a) || (second && !b))
        log_error("Can not create %s between '%s' and '%s': a material can not be loaded.", what,
                  material_name(first.get()), material_name(second.get()));
}

// Logs when the effect is missing; the material keeps none then.
void set_effect(material_t& material, const char* name, bool report)
{
    effect_u* effect = effect_manager_get(name);
    if (!effect || !effect->is_live()) {
        if (report)
            log_error("Can not create the effect '%s'", name);
        // An effect that exists but is not live counts as missing; the null also clears an effect
        // the record got by copying another material.
        effect = nullptr;
    }
    material.effect.assign(effect);
}

void set_slot(material_t& material, uint32_t slot, c_item_t* texture, const char* name)
{
    material.textures[slot].assign(texture);
    material.texture_names[slot].assign_at(mstring_t::all_chars, name, 0, 0);
}

void average_colours(material_t& out, const material_t& a, const material_t& b)
{
    const auto half = [](const vec4_t& x, const vec4_t& y) {
        return vec4_t{0.5f * x.x + 0.5f * y.x, 0.5f * x.y + 0.5f * y.y, 0.5f * x.z + 0.5f * y.z,
                      0.5f * x.w + 0.5f * y.w};
    };
    out.ambient = half(a.ambient, b.ambient);
    out.diffuse = half(a.diffuse, b.diffuse);
    out.specular = half(a.specular, b.specular);
    out.emission = half(a.emission, b.emission);
    out.shininess = 0.5f * a.shininess + 0.5f * b.shininess;
}

// A new material with the defaults and the effect; empty when none can be
// made.
resource_tie_t<material_u> new_material(const char* effect, material_t*& record)
{
    resource_tie_t<material_u> made = create_material();
    // record points into the material that made holds, so callers must keep the returned tie while
    // they fill it in. A missing effect still yields a material.
    record = made ? made->material() : nullptr;
    if (!record)
        return {};
    set_effect(*record, effect, true);
    return made;
}

resource_tie_t<material_u> mask_blend(const char* effect, const material_t& a, const material_t& b, c_item_t* mask)
{
    material_t* record = nullptr;
    resource_tie_t<material_u> made = new_material(effect, record);
    if (!record)
        return {};
    record->substance = a.substance;
    // b is the base and a lies over it through the mask. When b has no texture, a's is used for
    // the base too, and both layers then show the same image.
    set_slot(*record, 0, b.textures[0].get() ? b.textures[0].get() : a.textures[0].get(), "texture_base");
    set_slot(*record, 1, mask, "texture_mask");
    set_slot(*record, 2, a.textures[0].get(), "texture_over");
    average_colours(*record, a, b);
    return made;
}

resource_tie_t<material_u> overlay(const std::string& effect, const material_t& w, const material_t& o, c_item_t* map)
{
    material_t* record = nullptr;
    resource_tie_t<material_u> made = new_material(effect.c_str(), record);
    if (!record)
        return {};
    record->substance = w.substance;
    set_slot(*record, 0, w.textures[0].get(), "texture_base");
    set_slot(*record, 1, map, "transition_map");
    set_slot(*record, 2, o.textures[0].get(), "texture_over");
    set_slot(*record, 3, o.textures[1].get(), "specular_map");
    // Both surfaces keep their base texture, and the coordinate parameters for it, in slot 0 of
    // their own material. The overlay's texture sits in slot 2 of the blend, so its vector 0 moves
    // to vector 2.
    slot_parameters(*record, 0) = w.colours[material_colour_aux0];
    slot_parameters(*record, 2) = o.colours[material_colour_aux0];
    average_colours(*record, w, o);
    return made;
}

bool is_weighted(surface_effect_t e) { return e == SURFACE_weighted || e == SURFACE_weighted_tg0; }
bool is_overlay(surface_effect_t e) { return e == SURFACE_overlay || e == SURFACE_overlay_tg0; }

// The suffix of the overlay blend for the overlay's and the weighted
// surface's generated coordinates.
const char* overlay_suffix(surface_effect_t over, surface_effect_t weighted)
{
    // The suffix numbers are slots of the blend: the weighted texture is in slot 0 and the
    // overlay's in slot 2, so an overlay's own tg0 becomes tg2. With both generated the result is
    // ".tg0.tg2".
    const bool over_tg = over == SURFACE_overlay_tg0;
    const bool weighted_tg = weighted == SURFACE_weighted_tg0;
    if (over_tg && weighted_tg)
        return ".tg0.tg2";
    if (over_tg)
        return ".tg2";
    if (weighted_tg)
        return ".tg0";
    return "";
}

c_item_t* load_texture(const char* name)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager)
        return nullptr;
    resource_request_t request;
    request.mode = 6;
    request.name = name;
    // The caller owns the reference returned here and has to release it, as get_water_material
    // does.
    return manager->get_resource(request);
}

}  // namespace

const char* material_effect_file(const material_u* material)
{
    const material_t* record = material ? material->resident_material() : nullptr;
    const effect_u* effect = record ? record->effect.get() : nullptr;
    const rfx_u* source = effect ? effect->source() : nullptr;
    const c_item_t* item = source ? source->get_item() : nullptr;
    // A gap anywhere between the material and its effect's source item gives an empty string, so
    // callers can compare the result without a null test.
    return item ? item->name().c_str() : "";
}

surface_effect_t surface_effect_of(const material_u* material)
{
    const char* file = material_effect_file(material);
    const struct {
        const char* name;
        surface_effect_t effect;
    } known[] = {{plain_effect, SURFACE_plain},
                 {weighted_effect, SURFACE_weighted},
                 {weighted_tg0_effect, SURFACE_weighted_tg0},
                 {overlay_effect, SURFACE_overlay},
                 {overlay_tg0_effect, SURFACE_overlay_tg0}};
    // Exact matches only; an unknown path, or the empty string of a material without an effect,
    // ends as SURFACE_other.
    for (const auto& k : known)
        if (std::strcmp(file, k.name) == 0)
            return k.effect;
    return SURFACE_other;
}

bool is_water_surface(const material_u* material)
{
    const material_t* record = material ? material->resident_material() : nullptr;
    // The effect alone is not enough: a material with the water effect but 0 in the first
    // component of auxiliary vector 0 is no water surface.
    return record && std::strcmp(material_effect_file(material), water_effect) == 0 && record->aux(0).x > 0.0f;
}

resource_tie_t<material_u> create_surface_transition(const resource_tie_t<material_u>& first,
                                                     const resource_tie_t<material_u>& second,
                                                     c_item_t* transition_texture, bool& swapped)
{
    // Set first so that the early returns leave a defined answer. It turns true only when first is
    // the overlay and second the weighted surface, since overlay() takes the weighted one first.
    swapped = false;
    const material_t* a = first ? first->resident_material() : nullptr;
    const material_t* b = second ? second->resident_material() : nullptr;
    if (!a || !b) {
        report_unloadable("transition", first, a, second, b);
        return {};
    }
    const surface_effect_t ea = surface_effect_of(first.get());
    const surface_effect_t eb = surface_effect_of(second.get());
    if (ea == SURFACE_plain && eb == SURFACE_plain)
        return mask_blend(plain_mask_blend, *a, *b, transition_texture);
    // Both must be exactly SURFACE_weighted: a weighted pair with generated coordinates on either
    // side goes on to the fallback at the end.
    if (ea == SURFACE_weighted && eb == SURFACE_weighted)
        return mask_blend(weighted_mask_blend, *a, *b, transition_texture);
    if (is_overlay(ea) && is_weighted(eb)) {
        swapped = true;
        return overlay(std::string(overlay_blend) + overlay_suffix(ea, eb) + ".fx", *b, *a, transition_texture);
    }
    if (is_weighted(ea) && is_overlay(eb))
        return overlay(std::string(overlay_blend) + overlay_suffix(eb, ea) + ".fx", *a, *b, transition_texture);
    log_error("Attempt to create transition between unsupported effects: %s (%s) and %s (%s).",
              material_effect_file(first.get()), material_name(first.get()), material_effect_file(second.get()),
              material_name(second.get()));
    // An unsupported pair still gets a blend after the log line, so the result is empty only when
    // no material can be made.
    return mask_blend(plain_mask_blend, *a, *b, transition_texture);
}

resource_tie_t<material_u> get_terrain_transition(const resource_tie_t<material_u>& first,
                                                  const resource_tie_t<material_u>& second, bool texgen)
{
    // texgen is part of the key because it picks a different effect for the same two surfaces.
    const terrain_key_t key{first.get(), second.get(), texgen};
    for (const terrain_entry_t& entry : caches().terrain)
        if (entry.key == key)
            return entry.material;
    // A list's materials are not loaded until something asks: read as
    // missing, the blend would leave the road's side strips with no material
    // at all, and the sky would show through them.
    const material_t* a = first ? first->resident_material() : nullptr;
    const material_t* b = second ? second->resident_material() : nullptr;
    if (!a || !b) {
        report_unloadable("terrain transition", first, a, second, b);
        return {};
    }
    if (!is_weighted(surface_effect_of(first.get())) || !is_weighted(surface_effect_of(second.get())))
        log_error("Attempt to create terrain transition between unsupported effects: %s (%s) and %s (%s).",
                  material_effect_file(first.get()), material_name(first.get()), material_effect_file(second.get()),
                  material_name(second.get()));
    material_t* record = nullptr;
    resource_tie_t<material_u> made = new_material(texgen ? terrain_blend_tg0 : terrain_blend, record);
    if (!record)
        return {};
    record->substance = b->substance;
    set_slot(*record, 0, a->textures[0].get(), "texture_base");
    slot_parameters(*record, 0) = a->colours[material_colour_aux0];
    // Texture and coordinate vector are taken from the same side; second's vector on first's
    // texture would map it with the wrong parameters.
    const material_t& over = b->textures[0].get() ? *b : *a;
    set_slot(*record, 1, over.textures[0].get(), "texture_over");
    slot_parameters(*record, 1) = over.colours[material_colour_aux0];
    average_colours(*record, *a, *b);
    // Only finished blends are stored, so a pair that failed above is tried again at the next
    // call.
    caches().terrain.push_back({key, made});
    return made;
}

int32_t water_texture_number(const char* texture_name)
{
    const size_t prefix = std::strlen(water_texture_prefix);
    if (!texture_name || std::strncmp(texture_name, water_texture_prefix, prefix) != 0)
        return 0;
    const std::string rest = texture_name + prefix;
    // "/procedural/precise_water12.x" leaves "12" and gives 12. Base 0 also reads prefixes: "0x10"
    // is 16 and "010" is 8. Without digits the result is 0, the same as for a name with another
    // prefix.
    return int32_t(std::strtol(rest.substr(0, rest.find('.')).c_str(), nullptr, 0));
}

resource_tie_t<material_u> get_water_material(const resource_tie_t<material_u>& source, core_ctrl_u& controller,
                                              uint32_t water_level)
{
    if (water_level >= controller.water_levels.size())
        ZL_FATAL("Index outside array boundaries.");
    const std::string& mirror_name = controller.water_levels[water_level]->texture_name;
    const int32_t number = water_texture_number(mirror_name.c_str());
    // Levels whose texture names yield the same number share one material per source.
    for (const water_entry_t& entry : caches().water)
        if (entry.source == source.get() && entry.number == number)
            return entry.material;
    const material_t* s = source ? source->resident_material() : nullptr;
    if (!s)
        return {};
    resource_tie_t<material_u> made = create_material();
    material_t* record = made ? made->material() : nullptr;
    if (!record)
        return {};
    *record = *s;
    // Comes after the whole record is copied, so it replaces the source's effect while the other
    // copied settings remain.
    set_effect(*record, water_mirror_effect, false);
    c_item_t* mirror = load_texture(mirror_name.c_str());
    set_slot(*record, 2, mirror, "texture_mirror");
    // Gives back the reference from load_texture once the slot has been assigned; released
    // earlier, the texture could go before the slot holds it.
    if (mirror)
        mirror->release_reference();
    caches().water.push_back({source.get(), number, made, mirror_name});
    caches().reverse.push_back({made.get(), source});
    return made;
}

material_u* get_water_source_material(const material_u* mirror)
{
    // The result is a plain pointer, held by the entry's tie: the cache vouches for it only until
    // the entry is forgotten or the caches are cleared.
    for (const reverse_entry_t& entry : caches().reverse)
        if (entry.mirror == mirror)
            return entry.source.get();
    return nullptr;
}

c_item_t* get_water_source_item(c_item_t* mirror)
{
    // Without this test a mirror material that has no item would match a null argument.
    if (!mirror)
        return nullptr;
    for (const reverse_entry_t& entry : caches().reverse)
        if (entry.mirror && entry.mirror->get_item() == mirror)
            return entry.source ? entry.source->get_item() : nullptr;
    return nullptr;
}

void forget_water_materials(const char* mirror_texture_name)
{
    std::vector<water_entry_t>& water = caches().water;
    std::vector<reverse_entry_t>& reverse = caches().reverse;
    for (size_t i = 0; i < water.size(); ++i) {
        if (water[i].mirror_name != (mirror_texture_name ? mirror_texture_name : ""))
            continue;
        // Both lists lose the same index so that later pairs stay matched: removing entry 1 of
        // three moves entry 2 to 1 in each.
        water.erase(water.begin() + std::ptrdiff_t(i));
        if (i < reverse.size())
            reverse.erase(reverse.begin() + std::ptrdiff_t(i));
        return;
    }
}

void clear_surface_material_caches()
{
    caches().terrain.clear();
    // Emptied together with reverse: a leftover entry in either list would put later pairs out of
    // step.
    caches().water.clear();
    caches().reverse.clear();
}

void surface_material_cache_counts(uint32_t& terrain, uint32_t& water, uint32_t& reverse)
{
    terrain = uint32_t(caches().terrain.size());
    water = uint32_t(caches().water.size());
    reverse = uint32_t(caches().reverse.size());
}

}  // namespace zarel
