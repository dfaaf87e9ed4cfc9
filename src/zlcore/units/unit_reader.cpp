#include "zlcore/units/unit_reader.h"


#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "system/log.h"
#include "ufs/cipher_stream.h"
#include "ufs/fs.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_attr_access.h"
#include "zlcore/units/unit_attr_storage.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_proxy.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/units/unit_text_scanner.h"

namespace zarel {

using namespace unit_storage;

namespace {

constexpr uint64_t four_gib = uint64_t(1) << 32;
constexpr size_t magic_length = 8;
// A count entry only reserves room. Every element needs a few bytes of text,
// so one read reserves at most as many elements as its text has bytes (and
// no more than this per entry); beyond that arrays grow as elements arrive,
// and a hostile count cannot ask for gigabytes up front.
constexpr uint32_t reserve_limit = 1u << 16;

std::string unit_name_of(const unit_base_t* unit)
{
    string_dyn_t name;
    if (unit)
        unit->get_name(name);
    return name.c_str();
}

const char* type_name_of(const unit_base_t* unit) { return unit ? unit->get_descriptor()->type_name() : ""; }

// Whether a placeholder's name lies in the nameless name space: its first
// component is "_nameless".
bool has_nameless_name(const unit_t* unit)
{
    static const token_t nameless = [] {
        token_t t;
        token_t::from_string("_nameless", t);
        return t;
    }();
    const unit_dir_node_t* top = unit->name_node.parent;
    if (!top)
        return unit->name_node.token == nameless;
    while (top->parent)
        top = top->parent;
    return top->token == nameless;
}

unit_proxy_u* as_proxy(unit_base_t* unit)
{
    return unit && unit->is_proxy() ? static_cast<unit_proxy_u*>(unit) : nullptr;
}

// The passes after parsing visit every unit and placeholder of the file in
// turn, wherever the pools put them: each starts loading the ones a few
// steps ahead, and the name slot a placeholder will hand on.
constexpr size_t prefetch_distance = 8;

void prefetch_ahead(const std::vector<unit_base_t*>& units, size_t i)
{
    if (i + prefetch_distance < units.size())
        __builtin_prefetch(units[i + prefetch_distance]);
}

void prefetch_ahead(const link_array_t<unit_base_t>& proxies, size_t i)
{
    if (i + prefetch_distance < proxies.count()) {
        const unit_base_t* ahead = proxies[uint32_t(i + prefetch_distance)].stored();
        __builtin_prefetch(ahead);
        __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
    }
    if (i + prefetch_distance / 2 < proxies.count()) {
        const unit_base_t* near = proxies[uint32_t(i + prefetch_distance / 2)].stored();
        if (near && near->is_proxy()) {
            const auto* proxy = static_cast<const unit_proxy_u*>(near);
            prefetch_unit_name(proxy->name_node);
            __builtin_prefetch(proxy->target.stored());
        }
    }
}

// The link or owner records of a class and its parents, own class first.
// The passes after parsing visit them for every unit of the file; a file
// holds few classes, so the lists are kept for the read.
class reference_records_t {
public:
    const std::vector<const unit_attribute_t*>& of(const unit_descriptor_t* descriptor, uint32_t single_code)
    {
        for (const entry_t& e : entries_)
            if (e.descriptor == descriptor && e.code == single_code)
                return e.records;
        entry_t& e = entries_.emplace_back();
        e.descriptor = descriptor;
        e.code = single_code;
        for (const unit_descriptor_t* d = descriptor; d; d = d->parent)
            if (d->attributes)
                for (const unit_attribute_t* a = d->attributes; a->type != uat_end; ++a)
                    if (a->type == single_code || a->type == single_code + 1)
                        e.records.push_back(a);
        return e.records;
    }

private:
    struct entry_t {
        const unit_descriptor_t* descriptor;
        uint32_t code;
        std::vector<const unit_attribute_t*> records;
    };
    std::deque<entry_t> entries_;
};


// A class's attribute records in the order files list them (own table
// first, then each parent's), each with its name ready for the scanner to
// expect. Made once per class a read meets.
class attribute_plan_t {
public:
    struct entry_t {
        const unit_attribute_t* attribute;
        unit_text_name_guess_t guess;
        const entry_t* next;  // null after the last
        // Whether the next record has this one's name (a class may repeat
        // a parent's): this one is then taken first, as the search would.
        bool next_is_namesake;
    };

    explicit attribute_plan_t(const unit_descriptor_t* descriptor) : descriptor_(descriptor)
    {
        for (const unit_descriptor_t* d = descriptor; d; d = d->parent)
            for (const unit_attribute_t* a = d->attributes; a && a->type != uat_end; ++a)
                entries_.push_back({a, unit_text_name_guess_t(a->name), nullptr, false});
        for (size_t i = 0; i + 1 < entries_.size(); ++i) {
            entries_[i].next = &entries_[i + 1];
            entries_[i].next_is_namesake =
                std::strcmp(entries_[i].attribute->name, entries_[i + 1].attribute->name) == 0;
        }
    }
    attribute_plan_t(const attribute_plan_t&) = delete;
    attribute_plan_t& operator=(const attribute_plan_t&) = delete;

    const unit_descriptor_t* descriptor() const { return descriptor_; }
    const entry_t* first() const { return entries_.empty() ? nullptr : entries_.data(); }
    const entry_t* entry_of(const unit_attribute_t* attribute) const
    {
        for (const entry_t& e : entries_)
            if (e.attribute == attribute)
                return &e;
        return nullptr;
    }

private:
    const unit_descriptor_t* descriptor_;
    std::vector<entry_t> entries_;
};

// The parser of one read; its state lives in the context and the scanner.
class unit_parser_t {
public:
    unit_parser_t(unit_load_context_t& c, size_t text_length)
        : c_(c), s_(*c.scanner), reserve_budget_(uint32_t(std::min<size_t>(text_length, UINT32_MAX)))
    {
    }

    bool read_blocks();
    // The classes of the units the read made.
    const std::vector<const unit_descriptor_t*>& classes() const { return classes_; }

private:
    // Inlined at every call, where the kind is fixed: the call goes straight
    // to that kind's reader.
    __attribute__((always_inline)) bool next(unit_token_kind_t kind)
    {
        s_.expected = kind;
        return unit_text_parse(s_);
    }
    bool read_block();
    const attribute_plan_t* plan_of(const unit_descriptor_t* descriptor)
    {
        for (const auto& plan : plans_)
            if (plan->descriptor() == descriptor)
                return plan.get();
        plans_.push_back(std::make_unique<attribute_plan_t>(descriptor));
        return plans_.back().get();
    }
    bool read_attribute_entry();
    bool read_value();
    // The name as the file writes it, at the scanner's token.
    unit_base_t* bind_unit_name(unit_base_t* unit, const char* as_read, size_t length);
    unit_base_t* bind_full_unit_name(unit_base_t* unit, const char* name, size_t length);
    void remove_created(unit_base_t* unit);

    const char* attribute_name() const { return c_.current_attribute->name; }
    const char* unit_name() const { return c_.current_unit_name.c_str(); }
    const char* unit_type() const { return type_name_of(c_.current_unit); }

    // "[unit] The requested value <value> of the attribute ..." with the value
    // text already in its form ("'%g'", "%lld", ...); none for the types
    // whose message names no value.
    bool domain_error(const char* value_text)
    {
        unit_text_error_prefix(s_);
        if (value_text)
            log_error("[unit] The requested value %s of the attribute '%s' of unit '%s' (of type '%s') is out of the "
                      "attribute domain.",
                      value_text, attribute_name(), unit_name(), unit_type());
        else
            log_error("[unit] The requested value of the attribute '%s' of unit '%s' (of type '%s') is out of the "
                      "attribute domain.",
                      attribute_name(), unit_name(), unit_type());
        return false;
    }
    bool store_error()
    {
        unit_text_error_prefix(s_);
        if (c_.current_is_array)
            log_error("[unit] The unit '%s' (of type '%s') could not set the value of attribute '%s[%u].", unit_name(),
                      unit_type(), attribute_name(), c_.current_index);
        else
            log_error("[unit] The unit '%s' (of type '%s') could not set the value of attribute '%s'.", unit_name(),
                      unit_type(), attribute_name());
        return false;
    }

    // Tests, then stores as a scalar or appends as an element. The value's
    // text for the message is made only when the test fails.
    template <typename V, typename F>
    bool check_and_store(const V& value, F&& describe)
    {
        if (check_own_attribute_value(c_.current_unit, c_.current_attribute, value) != acr_ok) {
            char text[256];
            return domain_error(describe(text, sizeof text));
        }
        return store(value);
    }
    template <typename V>
    bool check_and_store(const V& value, std::nullptr_t)
    {
        return check_and_store(value, [](char*, size_t) -> const char* { return nullptr; });
    }
    template <typename V>
    bool store(const V& value)
    {
        bool stored = c_.current_is_array ? append_own_attribute_value(c_.current_unit, c_.current_attribute, value)
                                          : set_own_attribute_value(c_.current_unit, c_.current_attribute, value);
        return stored || store_error();
    }

    // A string or token value, from where the scanner left it.
    bool store_text()
    {
        const char* text = s_.string_text;
        size_t length = s_.string_length;
        // The value ends at its first NUL byte, as a C text would.
        if (const void* nul = std::memchr(text, 0, length))
            length = size_t(static_cast<const char*>(nul) - text);
        if (check_own_attribute_text(c_.current_unit, c_.current_attribute, text, length) != acr_ok) {
            char message[256];
            std::snprintf(message, sizeof message, "'%.*s'", int(std::min<size_t>(length, sizeof message)), text);
            return domain_error(message);
        }
        const bool stored = c_.current_is_array
                                ? append_own_attribute_text(c_.current_unit, c_.current_attribute, text, length)
                                : set_own_attribute_text(c_.current_unit, c_.current_attribute, text, length);
        return stored || store_error();
    }
    bool read_reference();
    bool read_resource_tie();
    bool read_resource_data();
    bool read_enum();

    unit_load_context_t& c_;
    unit_text_scanner_t& s_;
    // Files list attributes mostly in table order (the writer does): the
    // record after the last one found is tried before the tables are searched.
    uint32_t reserve_budget_;
    std::string last_type_name_;
    const unit_descriptor_t* last_descriptor_ = nullptr;
    std::vector<const unit_descriptor_t*> classes_;
    std::vector<std::unique_ptr<attribute_plan_t>> plans_;
    const attribute_plan_t* plan_ = nullptr;  // the current unit's
    const attribute_plan_t::entry_t* last_attribute_ = nullptr;
    const attribute_plan_t::entry_t* next_attribute_ = nullptr;
};

// Whether the attribute's name is the token's `length` characters.
bool attribute_is_named(const unit_attribute_t* attribute, const char* name, size_t length)
{
    if (!attribute)
        return false;
    size_t i = 0;
    while (i < length && attribute->name[i] == name[i])
        ++i;
    return i == length && attribute->name[i] == 0;
}

// find_unit_attribute on the token itself: an entry out of the file's order
// then costs no copy of its name.
const unit_attribute_t* find_attribute_named(const unit_descriptor_t* descriptor, const char* name, size_t length)
{
    for (const unit_descriptor_t* d = descriptor; d; d = d->parent)
        for (const unit_attribute_t* a = d->attributes; a && a->type != uat_end; ++a)
            if (attribute_is_named(a, name, length))
                return a;
    return nullptr;
}

void unit_parser_t::remove_created(unit_base_t* unit)
{
    if (!c_.created_units.empty() && c_.created_units.back() == unit)
        c_.created_units.pop_back();
    destroy_unit(unit);
}

bool unit_parser_t::read_blocks()
{
    for (;;) {
        if (!next(utk_type_name_or_close))
            return false;
        if (s_.closed)
            return true;
        if (!read_block())
            return false;
    }
}

bool unit_parser_t::read_block()
{
    // Blocks of one type tend to come in runs; the registry is searched
    // only when the type changes.
    if (last_type_name_.size() != s_.token_length ||
        std::memcmp(last_type_name_.data(), s_.token, s_.token_length) != 0) {
        last_type_name_.assign(s_.token, s_.token_length);
        last_descriptor_ = c_.system->bank().find(last_type_name_.c_str());
        if (last_descriptor_ &&
            std::find(classes_.begin(), classes_.end(), last_descriptor_) == classes_.end())
            classes_.push_back(last_descriptor_);
    }
    const unit_descriptor_t* descriptor = last_descriptor_;
    // Placeholders are the reader's own: a file cannot make one.
    if (!descriptor || descriptor == &unit_proxy_u::descriptor) {
        unit_text_error_prefix(s_);
        log_error("[unit] The '%s' is not a unit type name.", last_type_name_.c_str());
        return false;
    }
    if (!descriptor->create) {
        unit_text_error_prefix(s_);
        log_error("[unit] The '%s' is not an abstract unit type name.", last_type_name_.c_str());
        return false;
    }
    unit_base_t* unit = unit_system_t::create_unit(c_.system, descriptor);
    if (!unit) {
        unit_text_error_prefix(s_);
        log_error("[unit] Creation of unit instance of type '%s' failed.", last_type_name_.c_str());
        return false;
    }
    c_.created_units.push_back(unit);
    unit->after_creation();
    c_.current_unit = unit;
    if (!next(utk_colon) || !next(utk_unit_name)) {
        remove_created(unit);
        c_.current_unit = nullptr;
        return false;
    }
    if (!bind_unit_name(unit, s_.token, s_.token_length)) {
        remove_created(unit);
        c_.current_unit = nullptr;
        return false;
    }
    c_.current_unit_name.assign(s_.token, s_.token_length);
    if (!plan_ || plan_->descriptor() != unit->get_descriptor())
        plan_ = plan_of(unit->get_descriptor());
    last_attribute_ = nullptr;
    next_attribute_ = plan_->first();
    if (!next(utk_open))
        return false;
    for (;;) {
        // The next record is the likelier; the last one goes first only
        // when both have one name.
        const bool namesakes = last_attribute_ && last_attribute_->next_is_namesake;
        s_.guesses[0] = next_attribute_ && !namesakes ? &next_attribute_->guess : nullptr;
        s_.guesses[1] = last_attribute_ ? &last_attribute_->guess : nullptr;
        if (!next(utk_attribute_name_or_close))
            return false;
        if (s_.closed)
            break;
        if (!read_attribute_entry())
            return false;
    }
    c_.current_unit = nullptr;
    return true;
}

unit_base_t* unit_parser_t::bind_unit_name(unit_base_t* unit, const char* as_read, size_t length)
{
    // A name that starts with a dot lies in the nameless name space.
    if (length > 0 && as_read[0] == '.') {
        const std::string name = "_nameless" + std::string(as_read, length);
        return bind_full_unit_name(unit, name.data(), name.size());
    }
    return bind_full_unit_name(unit, as_read, length);
}

// The name's text is made only for a message: most names are bound without it.
unit_base_t* unit_parser_t::bind_full_unit_name(unit_base_t* unit, const char* text, size_t length)
{
    // Split once for the look-up and, when the name is free, its
    // registration.
    const unit_name_query_t query(text, length);
    auto name_text = [&] { return std::string(text, length); };
    // A malformed name is found nowhere; registering it below tells why.
    unit_name_slot_hint_t hint;
    unit_t* found = query.find(&hint);
    // A dead unit waiting for deletion no longer holds its name.
    if (found && !found->is_live()) {
        found->name_node.unlink();
        found = nullptr;
    }
    if (found) {
        if (!unit)
            return found;
        unit_proxy_u* proxy = as_proxy(found);
        if (proxy && !proxy->owned.get() && !proxy->target.stored()) {
            proxy->owned.assign(unit);
            proxy->target.assign(unit);
            proxy->name_hint = hint;
            return proxy;
        }
        const unit_base_t* holder = proxy ? proxy->target.get() : found;
        unit_text_error_prefix(s_);
        log_error("[unit] The unit name '%s' is already taken by an existing unit (of type '%s').",
                  name_text().c_str(), type_name_of(holder ? holder : found));
        return nullptr;
    }
    auto* proxy = static_cast<unit_proxy_u*>(unit_system_t::create_unit(c_.system, &unit_proxy_u::descriptor));
    if (!proxy || !query.register_free(proxy->name_node, &proxy->name_hint)) {
        destroy_unit(proxy);
        unit_text_error_prefix(s_);
        const std::string name = name_text();
        if (!validate_unit_name(name.c_str(), false))
            log_error("[unit] The unit name '%s' is in wrong format.", name.c_str());
        else
            log_error("[unit] Failed to set the name '%s' to proxy.", name.c_str());
        return nullptr;
    }
    if (unit) {
        proxy->owned.assign(unit);
        proxy->target.assign(unit);
    }
    uint32_t n = c_.proxies.count();
    if (!c_.proxies.set_count(n + 1)) {
        if (unit) {
            proxy->target.reset();
            proxy->owned.release();
        }
        proxy->name_node.unlink();
        destroy_unit(proxy);
        return nullptr;
    }
    c_.proxies[n].assign(proxy);
    return proxy;
}

bool unit_parser_t::read_attribute_entry()
{
    // Array elements repeat their attribute; other entries tend to follow it.
    // The scanner tried both where the name stands; names it cannot expect
    // are compared here in the same order.
    const attribute_plan_t::entry_t* entry = s_.guessed == 0   ? next_attribute_
                                             : s_.guessed == 1 ? last_attribute_
                                                               : nullptr;
    if (!entry) {
        const char* name = s_.token;
        const size_t length = s_.token_length;
        if (last_attribute_ && attribute_is_named(last_attribute_->attribute, name, length)) {
            entry = last_attribute_;
        } else if (next_attribute_ && attribute_is_named(next_attribute_->attribute, name, length)) {
            entry = next_attribute_;
        } else {
            const unit_attribute_t* found = find_attribute_named(plan_->descriptor(), name, length);
            if (!found) {
                const std::string text(name, length);
                unit_text_error_prefix(s_);
                log_error("[unit] The unit '%s' of type '%s' has no attribute named '%s'.", unit_name(), unit_type(),
                          text.c_str());
                return false;
            }
            entry = plan_->entry_of(found);
        }
    }
    const unit_attribute_t* attribute = entry->attribute;
    if (!unit_attr_type_is_valid(attribute->type)) {
        log_error("[unit] Unknown unit attribute type.");
        return false;
    }
    if (entry != last_attribute_) {
        last_attribute_ = entry;
        next_attribute_ = entry->next;
    }
    c_.current_attribute = attribute;
    c_.current_is_array = unit_attr_type_is_array(attribute->type);
    c_.current_index = UINT32_MAX;
    bool count_entry = false;
    if (c_.current_is_array) {
        if (!next(utk_index))
            return false;
        if (s_.index_given) {
            uint32_t size = 0;
            if (!get_own_attribute_size(c_.current_unit, attribute, size)) {
                log_error("[unit] Failed to get the size of array attribute '%s' of unit '%s' (of type '%s').",
                          attribute_name(), unit_name(), unit_type());
                return false;
            }
            if (s_.index != size) {
                unit_text_error_prefix(s_);
                log_error("[unit] The values in array attribute '%s' of unit '%s' (of type '%s') must be specified in "
                          "order - trying to set the element %llu of array of size %u.",
                          attribute_name(), unit_name(), unit_type(), (unsigned long long)s_.index, size);
                return false;
            }
            c_.current_index = size;
        } else if (!s_.index_append) {
            count_entry = true;
        }
    }
    if (!next(utk_colon))
        return false;
    if (count_entry) {
        if (!next(utk_unsigned_value))
            return false;
        if (!fits_in_uint32(s_.unsigned_value)) {
            unit_text_error_prefix(s_);
            log_error("[unit] The requested length of the array attribute '%s' of unit '%s' (of type '%s') is too "
                      "large.",
                      attribute_name(), unit_name(), unit_type());
            return false;
        }
        uint32_t count = uint32_t(s_.unsigned_value);
        uint32_t granted = std::min({count, reserve_limit, reserve_budget_});
        reserve_budget_ -= granted;
        if (!request_attribute_capacity(c_.current_unit, attribute, granted)) {
            unit_text_error_prefix(s_);
            log_error("[unit] Failed to set the requested length of the array attribute '%s' of unit '%s' (of type "
                      "'%s').",
                      attribute_name(), unit_name(), unit_type());
            return false;
        }
        return true;
    }
    return read_value();
}

bool unit_parser_t::read_value()
{
    const uint32_t code = c_.current_is_array ? c_.current_attribute->type - 1 : c_.current_attribute->type;
    switch (code) {
    case uat_string:
    case uat_token: {
        if (!next(utk_string_value))
            return false;
        return store_text();
    }
    case uat_float:
        if (!next(utk_real_number))
            return false;
        return check_and_store(s_.real, [&](char* t, size_t n) {
            std::snprintf(t, n, "'%g'", double(s_.real));
            return t;
        });
    case uat_float2: {
        if (!next(utk_vector2))
            return false;
        const vec2_t& v = s_.vector2;
        return check_and_store(v, [&](char* t, size_t n) {
            std::snprintf(t, n, "'(%g, %g)'", double(v.x), double(v.y));
            return t;
        });
    }
    case uat_float3: {
        if (!next(utk_vector3))
            return false;
        const vec3_t& v = s_.vector3;
        return check_and_store(v, [&](char* t, size_t n) {
            std::snprintf(t, n, "'(%g, %g, %g)'", double(v.x), double(v.y), double(v.z));
            return t;
        });
    }
    case uat_float4: {
        if (!next(utk_vector4))
            return false;
        const vec4_t& v = s_.vector4;
        return check_and_store(v, [&](char* t, size_t n) {
            std::snprintf(t, n, "'(%g, %g, %g, %g)'", double(v.x), double(v.y), double(v.z), double(v.w));
            return t;
        });
    }
    case uat_mat4: {
        // Line k holds the stored elements k, 4+k, 8+k and 12+k.
        mat4_t m{};
        for (int k = 0; k < 4; ++k) {
            if (!next(utk_vector4))
                return false;
            m.m[k] = s_.vector4.x;
            m.m[4 + k] = s_.vector4.y;
            m.m[8 + k] = s_.vector4.z;
            m.m[12 + k] = s_.vector4.w;
        }
        return check_and_store(m, nullptr);
    }
    case uat_quat: {
        if (!next(utk_quaternion))
            return false;
        const quat_t& q = s_.quaternion;
        return check_and_store(q, [&](char* t, size_t n) {
            std::snprintf(t, n, "'(%g; %g, %g, %g)'", double(q.w), double(q.x), double(q.y), double(q.z));
            return t;
        });
    }
    case uat_placement: {
        placement_t p;
        if (!next(utk_vector3))
            return false;
        p.position = s_.vector3;
        if (!next(utk_quaternion))
            return false;
        p.orientation = s_.quaternion;
        return check_and_store(p, nullptr);
    }
    case uat_placement_scale: {
        placement_scale_t p;
        if (!next(utk_vector3))
            return false;
        p.position = s_.vector3;
        if (!next(utk_real_number))
            return false;
        p.scale = s_.real;
        if (!next(utk_quaternion))
            return false;
        p.orientation = s_.quaternion;
        return check_and_store(p, nullptr);
    }
    case uat_placement_nonuniform: {
        placement_nonuniform_t p;
        if (!next(utk_vector3))
            return false;
        p.position = s_.vector3;
        if (!next(utk_vector3))
            return false;
        p.scale = s_.vector3;
        if (!next(utk_quaternion))
            return false;
        p.orientation = s_.quaternion;
        return check_and_store(p, nullptr);
    }
    case uat_plane: {
        if (!next(utk_vector3))
            return false;
        vec3_t normal = s_.vector3;
        if (!next(utk_real_number))
            return false;
        return check_and_store(plane_from_normal_distance(normal, s_.real), nullptr);
    }
    case uat_sphere: {
        sphere_t sphere{};
        if (!next(utk_vector3))
            return false;
        sphere.centre = s_.vector3;
        if (!next(utk_real_number))
            return false;
        sphere.radius = s_.real;
        return check_and_store(sphere, nullptr);
    }
    case uat_aabox: {
        aabox_t box;
        if (!next(utk_vector3))
            return false;
        box.minimum = s_.vector3;
        if (!next(utk_vector3))
            return false;
        box.maximum = s_.vector3;
        return check_and_store(box, nullptr);
    }
    case uat_int32:
    case uat_int32_b:
    case uat_int64: {
        if (!next(utk_integral_value))
            return false;
        const int64_t v = s_.signed_value;
        if (check_own_attribute_value(c_.current_unit, c_.current_attribute, v) != acr_ok) {
            char text[32];
            std::snprintf(text, sizeof text, "%lld", (long long)v);
            return domain_error(text);
        }
        return code == uat_int64 ? store(v) : store(int32_t(v));
    }
    case uat_uint32:
    case uat_uint32_b:
    case uat_uint32_plain:
    case uat_uint64: {
        if (!next(utk_unsigned_value))
            return false;
        const uint64_t v = s_.unsigned_value;
        if (check_own_attribute_value(c_.current_unit, c_.current_attribute, v) != acr_ok) {
            char text[32];
            std::snprintf(text, sizeof text, "%llu", (unsigned long long)v);
            return domain_error(text);
        }
        if (code == uat_uint64)
            return store(v);
        // nil is stored with all 32 bits set.
        return store(uint32_t(v == UINT64_MAX ? UINT32_MAX : v));
    }
    case uat_bool:
        if (!next(utk_boolean_value))
            return false;
        return store(s_.boolean);
    case uat_enum: return read_enum();
    case uat_owner_ptr:
    case uat_link_ptr: return read_reference();
    case uat_resource_tie: return read_resource_tie();
    case uat_resource_data: return read_resource_data();
    default: log_error("[unit] Unknown unit attribute type."); return false;
    }
}

bool unit_parser_t::read_enum()
{
    if (!next(utk_enum_value))
        return false;
    auto* domain = static_cast<const unit_enum_domain_t*>(c_.current_attribute->extra);
    int32_t value = 0;
    if (s_.enum_is_name) {
        if (!unit_enum_domain_t::find_value(domain, s_.text.c_str(), value)) {
            unit_text_error_prefix(s_);
            log_error("[unit] The requested value '%s' is outside the domain of the attribute '%s' of unit '%s' (of "
                      "type '%s').",
                      s_.text.c_str(), attribute_name(), unit_name(), unit_type());
            return false;
        }
    } else {
        const int64_t number = s_.signed_value;
        if (number < INT32_MIN || number > INT32_MAX) {
            unit_text_error_prefix(s_);
            log_error("[unit] The requested value %lld of the attribute '%s' of unit '%s' (of type '%s') is too large.",
                      (long long)number, attribute_name(), unit_name(), unit_type());
            return false;
        }
        value = int32_t(number);
        if (check_own_attribute_value(c_.current_unit, c_.current_attribute, int64_t(value)) != acr_ok) {
            unit_text_error_prefix(s_);
            log_error("[unit] The requested value '%d' is outside the domain of the attribute '%s' of unit '%s' (of "
                      "type '%s').",
                      value, attribute_name(), unit_name(), unit_type());
            return false;
        }
    }
    return store(value);
}

bool unit_parser_t::read_reference()
{
    if (!next(utk_unit_name))
        return false;
    const bool owner = c_.current_attribute->type == uat_owner_ptr || c_.current_attribute->type == uat_owner_ptr_array;
    // The name stays at the token: its text is made only for a message.
    const char* const as_read = s_.token;
    const size_t length = s_.token_length;
    auto name = [&] { return std::string(as_read, length); };
    if (!s_.quoted && length == 4 && std::memcmp(as_read, "null", 4) == 0) {
        if (check_own_attribute_value(c_.current_unit, c_.current_attribute, static_cast<const unit_base_t*>(nullptr)) !=
            acr_ok)
            return domain_error("'null'");
        return store(static_cast<unit_base_t*>(nullptr));
    }
    unit_base_t* target = bind_unit_name(nullptr, as_read, length);
    if (!target)
        return false;
    if (owner) {
        // An owner can only take a unit of this file, and only one owner can.
        if (!target->is_proxy()) {
            unit_text_error_prefix(s_);
            log_error("[unit] The unit name '%s', referenced in the attribute '%s' of unit '%s' (of type '%s') is "
                      "already taken.",
                      name().c_str(), attribute_name(), unit_name(), unit_type());
            return false;
        }
        if (target->is_owned()) {
            unit_text_error_prefix(s_);
            log_error("[unit] The unit '%s', referenced in the attribute '%s' of unit '%s' (of type '%s') is already "
                      "owned by something else.",
                      name().c_str(), attribute_name(), unit_name(), unit_type());
            return false;
        }
        return store(target);
    }
    if (!target->is_proxy() && check_own_attribute_value(c_.current_unit, c_.current_attribute,
                                                     static_cast<const unit_base_t*>(target)) != acr_ok) {
        const std::string text = "'" + name() + "'";
        return domain_error(text.c_str());
    }
    return store(target);
}

bool unit_parser_t::read_resource_tie()
{
    if (!next(utk_string_value))
        return false;
    const std::string value(s_.string_text, s_.string_length);
    unit_resource_tie_t& ties = resource_ties();
    unit_base_t* resource = nullptr;
    if (value != "null")
        resource = ties.obtain_resource(value.c_str(), c_.current_unit, c_.current_attribute);
    char text[256];
    std::snprintf(text, sizeof text, "'%s'", value.c_str());
    if (check_own_attribute_value(c_.current_unit, c_.current_attribute, static_cast<const unit_base_t*>(resource)) !=
        acr_ok) {
        domain_error(text);
        if (resource)
            ties.reclaim_resource(resource, c_.current_unit, c_.current_attribute);
        return false;
    }
    if (!store(resource)) {
        if (resource)
            ties.reclaim_resource(resource, c_.current_unit, c_.current_attribute);
        return false;
    }
    return true;
}

bool unit_parser_t::read_resource_data()
{
    if (!next(utk_string_value))
        return false;
    auto* constraint = static_cast<const unit_ref_constraint_t*>(c_.current_attribute->extra);
    if (!constraint || !constraint->create)
        return false;
    const std::string value(s_.string_text, s_.string_length);
    unit_base_t* data = value == "null" ? nullptr : constraint->create(value.c_str());
    char text[256];
    std::snprintf(text, sizeof text, "'%s'", value.c_str());
    if (check_own_attribute_value(c_.current_unit, c_.current_attribute, static_cast<const unit_base_t*>(data)) != acr_ok) {
        domain_error(text);
        // The reader made this unit; nobody else has it to hand back.
        destroy_unit(data);
        return false;
    }
    if (!store(data)) {
        destroy_unit(data);
        return false;
    }
    return true;
}

// Resolution, step 1: links to placeholders become links to their units, and
// each unit takes its block's name.
bool resolve_links(unit_load_context_t& c, reference_records_t& records)
{
    bool ok = true;
    auto resolve = [&](unit_base_t* unit, const unit_attribute_t* attribute, link_t& link) {
        unit_proxy_u* proxy = as_proxy(link.stored());
        if (!proxy)
            return;
        unit_base_t* target = proxy->target.get();
        if (!target) {
            log_error("[unit] The unit '%s' of type '%s' has dangling pointer (to '%s') in the attribute named '%s'.",
                      unit_name_of(unit).c_str(), type_name_of(unit), unit_name_of(proxy).c_str(), attribute->name);
            ok = false;
            return;
        }
        // Forward references passed every class test as placeholders: the
        // real unit must pass it now, or a typed link would read a wrong class.
        if (check_own_attribute_value(unit, attribute, static_cast<const unit_base_t*>(target)) != acr_ok) {
            log_error("[unit] The requested value '%s' of the attribute '%s' of unit '%s' (of type '%s') is out of the "
                      "attribute domain.",
                      unit_name_of(target).c_str(), attribute->name, unit_name_of(unit).c_str(), type_name_of(unit));
            ok = false;
            return;
        }
        link.assign(target);
    };
    for (uint32_t i = 0; i < c.proxies.count(); ++i) {
        prefetch_ahead(c.proxies, i);
        unit_proxy_u* proxy = as_proxy(c.proxies[i].get());
        if (!proxy)
            continue;
        unit_base_t* unit = proxy->target.get();
        if (!unit) {
            log_warning("[unit] The pointer to '%s' looks like dangling pointer.", unit_name_of(proxy).c_str());
            continue;
        }
        if (!unit->is_nameless_kind() && !has_nameless_name(proxy))
            transfer_unit_name(proxy->name_node, static_cast<unit_t*>(unit)->name_node, &proxy->name_hint);
        for (const unit_attribute_t* a : records.of(unit->get_descriptor(), uat_link_ptr)) {
            if (a->type == uat_link_ptr) {
                resolve(unit, a, member_at<link_t>(unit, a));
            } else {
                array_t<link_t>& links = array_at<link_t>(unit, a);
                for (uint32_t k = 0; k < links.count(); ++k)
                    resolve(unit, a, links[k]);
            }
        }
    }
    return ok;
}

// Step 2: owner attributes take the units out of the placeholders they hold.
bool resolve_owners(unit_load_context_t& c, reference_records_t& records, uint32_t& moved)
{
    bool ok = true;
    moved = 0;
    auto resolve = [&](unit_base_t* unit, const unit_attribute_t* attribute, owner_t& owner) {
        unit_proxy_u* proxy = as_proxy(owner.get());
        if (!proxy)
            return;
        unit_base_t* target = proxy->owned.get();
        if (!target || !target->is_live()) {
            log_error("[unit] The unit '%s' of type '%s' has dangling pointer (to '%s') in the attribute named '%s'.",
                      unit_name_of(unit).c_str(), type_name_of(unit), unit_name_of(proxy).c_str(), attribute->name);
            ok = false;
            return;
        }
        if (check_own_attribute_value(unit, attribute, static_cast<const unit_base_t*>(target)) != acr_ok) {
            log_error("[unit] The requested value '%s' of the attribute '%s' of unit '%s' (of type '%s') is out of the "
                      "attribute domain.",
                      unit_name_of(target).c_str(), attribute->name, unit_name_of(unit).c_str(), type_name_of(unit));
            ok = false;
            return;
        }
        // The placeholder's link goes first: were it the last reference to
        // drop, the unit would be queued for deletion while owned.
        proxy->target.reset();
        // Storing lets go of the placeholder.
        owner.assign(proxy->owned.release());
        ++moved;
    };
    for (size_t i = 0; i < c.created_units.size(); ++i) {
        prefetch_ahead(c.created_units, i);
        unit_base_t* unit = c.created_units[i];
        if (!unit->is_live())
            continue;
        for (const unit_attribute_t* a : records.of(unit->get_descriptor(), uat_owner_ptr)) {
            if (a->type == uat_owner_ptr) {
                resolve(unit, a, member_at<owner_t>(unit, a));
            } else {
                array_t<owner_t>& owners = array_at<owner_t>(unit, a);
                for (uint32_t k = 0; k < owners.count(); ++k)
                    resolve(unit, a, owners[k]);
            }
        }
    }
    return ok;
}

// Step 3: the units still held by placeholders are owned by nothing in the file.
bool collect_roots(unit_load_context_t& c)
{
    bool ok = true;
    for (uint32_t i = 0; i < c.proxies.count(); ++i) {
        prefetch_ahead(c.proxies, i);
        unit_proxy_u* proxy = as_proxy(c.proxies[i].get());
        if (!proxy || !proxy->owned.get())
            continue;
        unit_base_t* unit = proxy->owned.release();
        uint32_t n = c.roots.count();
        if (!c.roots.set_count(n + 1)) {
            destroy_unit(unit);
            ok = false;
            continue;
        }
        c.roots[n].assign(unit);
    }
    return ok;
}

// Everything the unit owns, at any depth, joins reached. A work list, not
// recursion: a file may hold a chain of owners as long as it likes.
void mark_owned_tree(unit_base_t* root, reference_records_t& records, std::unordered_set<unit_base_t*>& reached)
{
    std::vector<unit_base_t*> pending{root};
    while (!pending.empty()) {
        unit_base_t* unit = pending.back();
        pending.pop_back();
        if (!unit || !reached.insert(unit).second)
            continue;
        for (const unit_attribute_t* a : records.of(unit->get_descriptor(), uat_owner_ptr)) {
            if (a->type == uat_owner_ptr) {
                pending.push_back(member_at<owner_t>(unit, a).get());
            } else {
                array_t<owner_t>& owners = array_at<owner_t>(unit, a);
                for (uint32_t k = 0; k < owners.count(); ++k)
                    pending.push_back(owners[k].get());
            }
        }
    }
}

// Units that own each other in a ring are reached from no root: nothing
// would ever destroy them, so such a file is refused.
bool check_ownership_rings(unit_load_context_t& c, reference_records_t& records)
{
    std::unordered_set<unit_base_t*> reached;
    for (uint32_t i = 0; i < c.roots.count(); ++i)
        mark_owned_tree(c.roots[i].get(), records, reached);
    for (unit_base_t* unit : c.created_units) {
        if (unit->is_live() && !reached.count(unit)) {
            log_error("[unit] The unit '%s' of type '%s' is owned through a ring of owner attributes.",
                      unit_name_of(unit).c_str(), type_name_of(unit));
            return false;
        }
    }
    return true;
}

// Step 4.
bool run_post_load_hooks(unit_load_context_t& c)
{
    for (size_t i = 0; i < c.created_units.size(); ++i) {
        prefetch_ahead(c.created_units, i);
        unit_base_t* unit = c.created_units[i];
        if (unit->is_live() && !unit->on_loaded()) {
            log_error("[unit] The unit '%s' of type '%s' failed in its post-load hook.", unit_name_of(unit).c_str(),
                      type_name_of(unit));
            return false;
        }
    }
    return true;
}

void unlink_name(unit_base_t* unit)
{
    if (unit && !unit->is_nameless_kind())
        static_cast<unit_t*>(unit)->name_node.unlink();
}

// The end of every read: placeholders nothing holds are destroyed and their
// names freed.
void release_read(unit_load_context_t& c)
{
    c.scanner.reset();
    c.created_units.clear();
    for (uint32_t i = 0; i < c.proxies.count(); ++i) {
        unit_base_t* proxy = c.proxies[i].stored();
        if (proxy->is_live() && !proxy->is_owned())
            proxy->destroy_attributes();
        unlink_name(proxy);
    }
    c.proxies.clear();
    c.current_unit = nullptr;
}

// A failed read: everything it made goes, rings of owners included, and every
// name it gave is free at once rather than when the units are deleted.
void destroy_read(unit_load_context_t& c)
{
    c.scanner.reset();
    c.roots.clear();
    for (uint32_t i = 0; i < c.proxies.count(); ++i) {
        unit_base_t* proxy = c.proxies[i].stored();
        if (proxy->is_live())
            proxy->destroy_attributes();
    }
    for (unit_base_t* unit : c.created_units)
        if (unit->is_live())
            unit->destroy_attributes();
    for (unit_base_t* unit : c.created_units)
        unlink_name(unit);
    c.created_units.clear();
    for (uint32_t i = 0; i < c.proxies.count(); ++i)
        unlink_name(c.proxies[i].stored());
    c.proxies.clear();
    c.current_unit = nullptr;
}

}  // namespace

unit_load_context_t::unit_load_context_t(file_t* f, unit_system_t* s, const char* name)
    : file(f),
      system(s),
      file_name(name ? name : f ? f->path() : ""),
      include_file_limit(unit_text_scanner_t::default_include_file_limit),
      include_byte_limit(unit_text_scanner_t::default_include_byte_limit)
{
}

unit_load_context_t::~unit_load_context_t()
{
    if (!proxies.empty() || !created_units.empty())
        destroy_read(*this);
    scanner.reset();
}

// The hook where the enciphered-file layer turns a scrambled file into text:
// it tells a scrambled buffer by its header and replaces the buffer by the
// plain text and its length, again followed by two NUL bytes. Until that
// layer exists every file is taken as plain text.
// A scrambled file is turned back into its text in place; any other file is
// plain text already.
static bool unscramble_unit_file_text(std::vector<char>& text, size_t& length)
{
    cipher_header_t header;
    uint32_t skip = cipher_check_header(text.data(), length, &header);
    if (skip == 0)
        return true;
    length -= skip;
    std::memmove(text.data(), text.data() + skip, length);
    if (header.mode == CIPHER_MODE_SCRAMBLED)
        cipher_apply(reinterpret_cast<uint8_t*>(text.data()), length, header.parameter);
    text[length] = text[length + 1] = '\0';
    return true;
}

bool read_unit_file_text(file_t* file, const char* name, std::vector<char>& out, size_t& length)
{
    uint64_t size = file->get_size();
    if (size >= four_gib) {
        log_error("[unit] The file '%s' is larger than we can handle. (reported size %llu)", name,
                  (unsigned long long)size);
        return false;
    }
    if (size < magic_length) {
        log_error("[unit] The file '%s' does not contain serialised units. (reported size %zu < 8)", name,
                  size_t(size));
        return false;
    }
    // Only the two NUL bytes need setting: the read fills the rest.
    out.resize(size_t(size) + 2);
    out[size_t(size)] = out[size_t(size) + 1] = '\0';
    if (!read_at_position(file, out.data(), size, 0)) {
        log_error("[unit] Error while reading units from file '%s'", name);
        return false;
    }
    length = size_t(size);
    if (!unscramble_unit_file_text(out, length))
        return false;
    return true;
}

namespace {

// The text buffer of the last read, kept for the next one: fresh memory for a
// large file costs a page fault per page, which can cost more than parsing
// it. A read that starts while another holds the buffer (a post-load hook
// reading a file) gets a buffer of its own.
struct spare_text_buffer_t {
    std::vector<char> buffer;
    bool busy = false;
};
constinit spare_text_buffer_t spare_text;

class text_buffer_lease_t {
public:
    text_buffer_lease_t() : leased_(!spare_text.busy)
    {
        if (leased_) {
            spare_text.busy = true;
            text.swap(spare_text.buffer);
        }
    }
    ~text_buffer_lease_t()
    {
        if (leased_) {
            text.swap(spare_text.buffer);
            spare_text.busy = false;
        }
    }
    text_buffer_lease_t(const text_buffer_lease_t&) = delete;
    text_buffer_lease_t& operator=(const text_buffer_lease_t&) = delete;

    std::vector<char> text;

private:
    bool leased_;
};

}  // namespace

bool read_unit_file(unit_load_context_t& c)
{
    const char* name = c.file_name.c_str();
    text_buffer_lease_t lease;
    std::vector<char>& text = lease.text;
    size_t length = 0;
    if (!c.file || !read_unit_file_text(c.file, name, text, length))
        return false;
    if (length < magic_length || std::memcmp(text.data(), "KulNunit", magic_length) != 0) {
        log_error("[unit] The file '%s' does not contain serialised units - missing magic mark.", name);
        return false;
    }
    c.scanner = std::make_unique<unit_text_scanner_t>(name, c.file->device_type(), text.data(), length);
    unit_text_scanner_t& s = *c.scanner;
    s.include_file_limit = c.include_file_limit;
    s.include_byte_limit = c.include_byte_limit;
    s.expected = utk_file_magic;
    if (!unit_text_parse(s)) {
        log_error("[unit] The file '%s' does not contain serialised units. (scan_file_magic)", name);
        c.scanner.reset();
        return false;
    }
    s.expected = utk_open;
    if (!unit_text_parse(s)) {
        log_error("[unit] The file '%s' does not contain serialised units. (scan_open)", name);
        c.scanner.reset();
        return false;
    }
    unit_parser_t parser(c, length);
    if (!parser.read_blocks()) {
        destroy_read(c);
        return false;
    }
    // Trailing text is reported and forgiven.
    s.expected = utk_end_of_file;
    unit_text_parse(s);
    uint32_t owned_units = 0;
    reference_records_t records;
    bool ok = resolve_links(c, records);
    // Units of classes without owner attributes own nothing: the pass over
    // them is left out when every class of the file is such a class.
    const bool owners = std::any_of(parser.classes().begin(), parser.classes().end(),
                                    [&](const unit_descriptor_t* d) { return !records.of(d, uat_owner_ptr).empty(); });
    ok = ok && (!owners || resolve_owners(c, records, owned_units));
    ok = ok && collect_roots(c);
    // Without owned units there is no ring to look for.
    ok = ok && (owned_units == 0 || check_ownership_rings(c, records));
    ok = ok && run_post_load_hooks(c);
    if (!ok) {
        destroy_read(c);
        return false;
    }
    release_read(c);
    return true;
}

owner_ptr_ret_t<unit_base_t> check_unit_tree(unit_load_context_t& c)
{
    if (!read_unit_file(c))
        return owner_ptr_ret_t<unit_base_t>();
    if (c.roots.count() != 1) {
        if (c.roots.empty())
            log_error("[unit] There were no units in the file '%s'.", c.file_name.c_str());
        else
            log_error("[unit] There are multiple unit trees in the file '%s'.", c.file_name.c_str());
        c.roots.clear();
        return owner_ptr_ret_t<unit_base_t>();
    }
    unit_base_t* root = c.roots[0].release();
    c.roots.clear();
    return owner_ptr_ret_t<unit_base_t>(root);
}

void check_loaded_unit_type(const unit_base_t* unit, const unit_load_context_t& c, const char* expected_type)
{
    log_error("[unit] The unit '%s' in file '%s' has type '%s', but the code expected '%s' type.",
              unit_name_of(unit).c_str(), c.file_name.c_str(), type_name_of(unit), expected_type);
}

owner_ptr_ret_t<unit_base_t> read_root_unit(unit_load_context_t& c, const unit_descriptor_t* descriptor)
{
    owner_ptr_ret_t<unit_base_t> unit = check_unit_tree(c);
    if (unit.get() && !unit_is_kind_of(unit.get(), descriptor)) {
        check_loaded_unit_type(unit.get(), c, descriptor->type_name());
        return owner_ptr_ret_t<unit_base_t>();  // the unit read goes with its wrapper
    }
    return unit;
}

owner_ptr_ret_t<unit_base_t> load_unit_tree_of(const char* path, const unit_descriptor_t* descriptor)
{
    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file) {
        log_error("load_unit_tree() - Failed to open file (%s)", path);
        return owner_ptr_ret_t<unit_base_t>();
    }
    unit_load_context_t context(file.get(), get_default_unit_system(), path);
    // A root of another class counts as missing: the caller hears of it as
    // of any file it could not use.
    owner_ptr_ret_t<unit_base_t> unit = read_root_unit(context, descriptor);
    if (!unit.get() || !unit.get()->is_live()) {
        log_error("load_unit_tree() - Failed to load unit tree from file (%s)", path);
        return owner_ptr_ret_t<unit_base_t>();  // a dead root goes with its wrapper
    }
    return unit;
}

bool load_filtered_units_of(const char* path, const unit_descriptor_t* descriptor,
                            array_t<owner_ptr_t<unit_base_t>>& out)
{
    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file) {
        log_error("load_filtered_unit_array() - Failed to open file (%s)", path);
        return false;
    }
    unit_load_context_t context(file.get(), get_default_unit_system(), path);
    if (!read_unit_file(context)) {
        log_error("load_filtered_unit_array() - Failed to load units from file (%s)", path);
        return false;
    }
    append_filtered_units(context.roots, descriptor, out);
    return true;
}

bool append_filtered_units(array_t<owner_ptr_t<unit_base_t>>& units, const unit_descriptor_t* descriptor,
                           array_t<owner_ptr_t<unit_base_t>>& destination)
{
    uint32_t passing = 0;
    for (uint32_t i = 0; i < units.count(); ++i)
        if (unit_is_kind_of(units[i].get(), descriptor))
            ++passing;
    const uint32_t first = destination.count();
    if (uint64_t(first) + passing > UINT32_MAX || !destination.reserve(first + passing))
        return false;
    for (uint32_t i = 0; i < units.count(); ++i) {
        if (!unit_is_kind_of(units[i].get(), descriptor))
            continue;
        const uint32_t n = destination.count();
        if (!destination.set_count(n + 1))
            return false;
        units[i].move_to(destination[n]);
    }
    return true;
}

}  // namespace zarel
