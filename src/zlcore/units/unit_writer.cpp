/*
 * Gathers the units reachable from a root and writes them out as unit text, one block per unit and
 * one line per value or array size. Adding a unit marks it with a flag kept in the unit itself;
 * the mark stops repeats and cycles, and tells the reference check which targets will be in the
 * file. Writing checks references, prepares the listed units, builds text in a buffer that is
 * flushed in pieces, and then lets the units finish, even after a failed write. Clearing the set
 * takes the marks off again. The tree save at the end runs all this into a temporary file and
 * renames it over the old one only when the write reports success.
 */
#include "zlcore/units/unit_writer.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "system/log.h"
#include "ufs/fs.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_attr_access.h"
#include "zlcore/units/unit_attr_storage.h"
#include "zlcore/units/unit_resource_data.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// The body goes to the file in pieces of this size.
constexpr size_t flush_size = 1u << 18;

// Visits the class's own table first and then each ancestor's, so inherited attributes come last.
// A table ends at its uat_end entry, and a class without one is passed over. The walk can't be
// stopped early; a callback that wants to stop has to ignore the remaining calls.
template <typename F>
void for_each_attribute(const unit_descriptor_t* descriptor, F&& f)
{
    for (const unit_descriptor_t* d = descriptor; d; d = d->parent)
        if (d->attributes)
            for (const unit_attribute_t* a = d->attributes; a->type != uat_end; ++a)
                f(a);
}

// Gives an empty string for null. The result is an owned copy, so its c_str() stays valid to the
// end of the log call it is used in.
std::string name_of(const unit_base_t* unit)
{
    string_dyn_t name;
    if (unit)
        unit->get_name(name);
    return name.c_str();
}

// The getters of references used by the traversal and the check: a failure
// is logged and reads as null (or no elements).
unit_base_t* logged_scalar(const unit_base_t* unit, const unit_attribute_t* a)
{
    unit_base_t* value = nullptr;
    if (!get_attribute_value(unit, a, value)) {
        log_error("[unit] Failed to get scalar '%s' of unit '%s'", a->name, name_of(unit).c_str());
        return nullptr;
    }
    return value;
}

unit_base_t* logged_element(const unit_base_t* unit, const unit_attribute_t* a, uint32_t i)
{
    unit_base_t* value = nullptr;
    if (!get_attribute_element(unit, a, i, value)) {
        log_error("[unit] Failed to get element '%s' @%u of unit '%s'", a->name, i, name_of(unit).c_str());
        return nullptr;
    }
    return value;
}

// On failure the size reads as 0, so a caller's element loop simply doesn't run.
uint32_t logged_size(const unit_base_t* unit, const unit_attribute_t* a)
{
    uint32_t count = 0;
    if (!get_attribute_size(unit, a, count)) {
        log_error("[unit] Failed to get size of '%s' of unit '%s'", a->name, name_of(unit).c_str());
        return 0;
    }
    return count;
}

// Depends on the reference codes being numbered without a gap from uat_owner_ptr to
// uat_link_ptr_array; a code placed between them would count as a reference too.
bool is_reference(uint32_t code) { return code >= uat_owner_ptr && code <= uat_link_ptr_array; }

// A negative index asks for the attribute's single value, any other for that array element. This
// lets one switch in append_value serve both.
template <typename V>
bool get_value(const unit_base_t* unit, const unit_attribute_t* a, int64_t index, V& out)
{
    return index < 0 ? get_attribute_value(unit, a, out) : get_attribute_element(unit, a, uint32_t(index), out);
}

void append_float(std::string& out, float value)
{
    string_local_t<32> text;
    format_unit_float(text, value);
    out += text.c_str();
}

// "(a, b, c)" of n floats.
void append_floats(std::string& out, const float* v, int n)
{
    // The callers pass the address of a vector's first component, so v relies on the components
    // being adjacent floats in memory.
    out += '(';
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ", ";
        append_float(out, v[i]);
    }
    out += ')';
}

// The real part goes first and is set off by a semicolon: "(w; x, y, z)".
void append_quat(std::string& out, const quat_t& q)
{
    out += '(';
    append_float(out, q.w);
    out += "; ";
    append_float(out, q.x);
    out += ", ";
    append_float(out, q.y);
    out += ", ";
    append_float(out, q.z);
    out += ')';
}

// A name between double quotes, escaped as strings are, so that any name
// reads back as it was.
void append_escaped_quoted(std::string& out, const char* text)
{
    string_local_t<8> piece;
    out += '"';
    for (const char* p = text; *p; ++p) {
        // Emptied for every character, so that only the current character's text is appended
        // below.
        piece.assign_at(mstring_t::all_chars, string(""), 0, 0);
        // The cast keeps bytes above 127 from arriving as negative numbers where char is signed.
        escape_unit_char(uint8_t(*p), piece);
        out += piece.c_str();
    }
    out += '"';
}

void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string& out, const char* format, ...)
{
    // Longer output would be cut off here. The formats used hold at most one number, and a 64-bit
    // decimal takes no more than 20 characters; names of any length are appended to the buffer
    // directly instead.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += text;
}

}  // namespace

// The file is only borrowed and must outlive the writing. A null file is accepted here and makes
// the first real flush fail.
unit_save_t::unit_save_t(file_t* file, unit_traversal_t traversal) : file_(file), traversal_(traversal) {}

// Without this, units still listed would keep their mark and be skipped by the next writer.
unit_save_t::~unit_save_t() { clear(); }

// Depth-first pre-order with a work list rather than recursion, so that a
// chain of any length is collected: a unit's children go on the list in
// reverse, and each is tested when it comes off, as a recursive walk would
// test it when it reached it.
void unit_save_t::add(unit_base_t* root)
{
    // The mark belongs to the unit, not to this writer, so a unit can be listed by one writer at a
    // time.
    if (!root || (root->flags() & unit_flag_in_writer_set))
        return;
    // The depth is above zero only when this is entered again during an outer call; the new root
    // must then obey the outer call's restriction.
    if (depth_ > 0 && restriction_ && unit_system_from_index(root->system_index()) != restriction_)
        return;
    // Takes utm_owned_and_linked_all_systems as the highest valid mode, so a mode added after it
    // must move this bound.
    if (traversal_ > utm_owned_and_linked_all_systems)
        ZL_FATAL_AT("units\\unit_save", "unit_save_t::add(): Unknown unit traversal mode.");
    // These two modes stay inside the root's unit system; the all-systems modes follow references
    // across systems. The outermost call alone sets the restriction, and resets it when it leaves.
    const bool restricted = traversal_ == utm_owned || traversal_ == utm_owned_and_linked;
    if (restricted && depth_ == 0)
        restriction_ = unit_system_from_index(root->system_index());
    ++depth_;
    std::vector<unit_base_t*> pending{root};
    std::vector<unit_base_t*> children;
    while (!pending.empty()) {
        unit_base_t* unit = pending.back();
        pending.pop_back();
        // Nulls come from unset or unreadable references. A unit can also wait on the list twice,
        // as when two parents refer to it; the second time it comes off, its mark drops it.
        if (!unit || (unit->flags() & unit_flag_in_writer_set))
            continue;
        // A unit of another system is neither listed nor looked into, so whatever is reachable
        // only through it stays out as well.
        if (unit != root && restriction_ && unit_system_from_index(unit->system_index()) != restriction_)
            continue;
        // Marked before its children are collected, so a reference back to this unit ends here
        // instead of looping.
        unit->set_flag(unit_flag_in_writer_set);
        uint32_t n = set_.count();
        if (!set_.set_count(n + 1)) {
            // The set couldn't grow. The mark is taken back because clear() finds marked units
            // through the set and would miss this one.
            unit->clear_flag(unit_flag_in_writer_set);
            continue;
        }
        set_[n].assign(unit);
        if (traversal_ == utm_unit)
            continue;
        children.clear();
        collect_children(unit, children);
        // Reversed because the list is taken from its end. With children B and C, C is pushed
        // first, so B and everything below it are listed before C.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    if (--depth_ == 0)
        restriction_ = nullptr;
}

// Owned references are always followed, links only in the two linked modes. Children come out in
// attribute and element order, and may include nulls, which add() drops.
void unit_save_t::collect_children(unit_base_t* unit, std::vector<unit_base_t*>& out)
{
    const bool links = traversal_ == utm_owned_and_linked || traversal_ == utm_owned_and_linked_all_systems;
    for_each_attribute(unit->get_descriptor(), [&](const unit_attribute_t* a) {
        if (a->type == uat_owner_ptr || (links && a->type == uat_link_ptr)) {
            out.push_back(logged_scalar(unit, a));
        } else if (a->type == uat_owner_ptr_array || (links && a->type == uat_link_ptr_array)) {
            uint32_t count = logged_size(unit, a);
            for (uint32_t i = 0; i < count; ++i)
                out.push_back(logged_element(unit, a, i));
        }
    });
}

// The marks have to come off before the set shrinks, since the set is the only record of who
// carries them. A second call finds an empty set and does nothing, so an explicit call followed by
// the destructor is fine.
void unit_save_t::clear()
{
    for (uint32_t i = 0; i < set_.count(); ++i)
        if (unit_base_t* unit = set_[i].get())
            unit->clear_flag(unit_flag_in_writer_set);
    // Dead units keep the mark harmlessly; clear it too so a unit killed
    // while listed cannot stay marked for a later writer.
    for (uint32_t i = 0; i < set_.count(); ++i)
        if (unit_base_t* unit = set_[i].stored())
            unit->clear_flag(unit_flag_in_writer_set);
    while (!set_.empty())
        set_.set_count(set_.count() - 1);
}

// A reference is written as its target's name, so a target outside the set must have one. The walk
// goes on after a failure, so that one run logs every offending reference.
bool unit_save_t::check_references()
{
    bool ok = true;
    auto check = [&](const unit_base_t* unit, const unit_attribute_t* a, const unit_base_t* target) {
        if (target && !(target->flags() & unit_flag_in_writer_set) && target->is_nameless()) {
            log_error("[unit] Attempt to serialise nameless unit - attribute '%s' of unit '%s'", a->name,
                      name_of(unit).c_str());
            ok = false;
        }
    };
    for (uint32_t i = 0; i < set_.count(); ++i) {
        unit_base_t* unit = set_[i].get();
        if (!unit)
            continue;
        for_each_attribute(unit->get_descriptor(), [&](const unit_attribute_t* a) {
            if (!is_reference(a->type))
                return;
            if (unit_attr_type_is_array(a->type)) {
                uint32_t count = logged_size(unit, a);
                for (uint32_t k = 0; k < count; ++k)
                    check(unit, a, logged_element(unit, a, k));
            } else {
                check(unit, a, logged_scalar(unit, a));
            }
        });
    }
    return ok;
}

// Without "all", text stays in the buffer until it reaches flush_size, 262144 bytes. A failed
// write is remembered: later calls return false without touching the file, so no text can follow a
// gap.
bool unit_save_t::flush(bool all)
{
    if (write_failed_)
        return false;
    if (out_.empty() || (!all && out_.size() < flush_size))
        return true;
    if (!file_ || !file_->write(out_.data(), out_.size())) {
        write_failed_ = true;
        return false;
    }
    out_.clear();
    return true;
}

bool unit_save_t::write()
{
    // Comes before any unit is prepared, so a failure here has nothing to undo.
    if (!check_references())
        return false;
    for (uint32_t i = 0; i < set_.count(); ++i) {
        unit_base_t* unit = set_[i].get();
        if (!unit || unit->prepare_save())
            continue;
        log_error("[unit] The unit '%s' (of type '%s') failed to prepare itself for saving.", name_of(unit).c_str(),
                  unit->get_descriptor()->type_name());
        // Ends the preparation in reverse, including the unit that failed. If unit 2 of five
        // fails, k starts at 3 and the body sees 2, 1 and 0; units 3 and 4 were not prepared and
        // are left alone.
        for (uint32_t k = i + 1; k-- > 0;)
            if (unit_base_t* prepared = set_[k].get())
                prepared->finish_save();
        return false;
    }
    // State from an earlier write is dropped, so the same set can be written again.
    out_.clear();
    write_failed_ = false;
    unreadable_ = false;
    out_ += "KulNunit\r\n{\r\n";
    bool body = true;
    // Stops at the first failure. A unit that died after it was listed reads as null and is left
    // out.
    for (uint32_t i = 0; i < set_.count() && body; ++i)
        if (unit_base_t* unit = set_[i].get())
            body = write_unit_block(unit) && flush(false);
    if (body) {
        out_ += "}\r\n";
        body = flush(true);
    }
    out_.clear();
    if (!body)
        log_error("[unit] Error while writing units to file '%s'", file_ ? file_->path().c_str() : "");
    bool recovered = true;
    // Runs whether or not the body was written, because the units were prepared either way. One
    // unit's failure doesn't keep the others from finishing.
    for (uint32_t i = 0; i < set_.count(); ++i) {
        unit_base_t* unit = set_[i].get();
        if (unit && !unit->finish_save()) {
            log_error("[unit] The unit '%s' (of type '%s') failed to recover itself for saving.",
                      name_of(unit).c_str(), unit->get_descriptor()->type_name());
            recovered = false;
        }
    }
    if (unreadable_)
        log_error("[unit] The units written to '%s' hold values that can not be read back.",
                  file_ ? file_->path().c_str() : "");
    // Values that can't be read back fail the save even though all the bytes were written, which
    // makes save_unit_tree discard the file.
    return body && recovered && !unreadable_;
}

bool unit_save_t::write_unit_block(unit_base_t* unit)
{
    string_dyn_t name;
    unit->get_name(name);
    out_ += unit->get_descriptor()->type_name();
    out_ += " : ";
    out_ += name.c_str();
    out_ += " {\r\n";
    bool ok = true;
    // The attribute walk can't be broken off, so after a failure ok turns the remaining calls into
    // no-ops.
    for_each_attribute(unit->get_descriptor(), [&](const unit_attribute_t* a) {
        if (ok)
            ok = write_unit_attribute(unit, a);
    });
    if (!ok)
        return false;
    out_ += "}\r\n\r\n";
    return true;
}

bool unit_save_t::write_unit_attribute(unit_base_t* unit, const unit_attribute_t* a)
{
    if (!unit_attr_type_is_valid(a->type)) {
        log_error("[unit] Unknown unit attribute type.");
        return false;
    }
    // The index -1 marks a single value, which gets no brackets after its name.
    if (!unit_attr_type_is_array(a->type))
        return append_value(unit, a, a->type, -1);
    uint32_t count = 0;
    if (!get_attribute_size(unit, a, count))
        return false;
    out_ += ' ';
    out_ += a->name;
    // The size line precedes the elements: an array "a" of two gives " a: 2", then " a[0]: ..."
    // and " a[1]: ...". An empty array still gets its " a: 0".
    append_format(out_, ": %u\r\n", count);
    for (uint32_t i = 0; i < count; ++i)
        if (!append_value(unit, a, a->type - 1, i))
            return false;
    return true;
}

// A value is read through its record, then put to the test the reader will
// put it to: a value the reader refuses is still written, but the write
// fails, so that a save never replaces a good file with one that cannot be
// loaded. Enumerations have their own warning.
template <typename V>
bool unit_save_t::read_value(const unit_base_t* unit, const unit_attribute_t* a, int64_t index, V& out)
{
    // False means the value couldn't be fetched, which ends the write. A value that was fetched
    // but fails the check returns true and sets unreadable_, so the rest is still written and
    // further bad values get logged.
    if (!get_value(unit, a, index, out))
        return false;
    attr_check_result_t result = acr_ok;
    if constexpr (std::is_same_v<V, string_dyn_t>)
        result = check_attribute_value(unit, a, string(out.c_str()));
    else if constexpr (!std::is_same_v<V, bool>)
        result = check_attribute_value(unit, a, out);
    if (result == acr_ok)
        return true;
    unreadable_ = true;
    if (a->type != uat_enum && a->type != uat_enum_array)
        log_error("[unit] Unit '%s' (type '%s') attribute '%s' holds a value that can not be read back.",
                  name_of(unit).c_str(), unit->get_descriptor()->type_name(), a->name);
    return true;
}

// One line of a value: " name: text\r\n" or " name[i]: text\r\n" (a matrix
// puts its four rows on lines of their own).
bool unit_save_t::append_value(const unit_base_t* unit, const unit_attribute_t* a, uint32_t code, int64_t index)
{
    // The name goes out before the value is read, so a failed read leaves half a line in the
    // buffer; every caller passes the failure up until write() drops the buffer.
    out_ += ' ';
    out_ += a->name;
    if (index >= 0)
        append_format(out_, "[%u]", uint32_t(index));
    out_ += code == uat_mat4 ? ":" : ": ";
    switch (code) {
    case uat_string:
    case uat_token: {
        string_dyn_t value;
        if (!read_value(unit, a, index, value))
            return false;
        string_dyn_t quoted_text;
        bool quoted = false;
        // The quoted text is used only when the call says the value needs quotes; otherwise the
        // value goes out as it is.
        quote_unit_string(value.str(), quoted_text, quoted);
        out_ += quoted ? quoted_text.c_str() : value.c_str();
        break;
    }
    case uat_float: {
        float v;
        if (!read_value(unit, a, index, v))
            return false;
        append_float(out_, v);
        break;
    }
    case uat_float2: {
        vec2_t v;
        if (!read_value(unit, a, index, v))
            return false;
        append_floats(out_, &v.x, 2);
        break;
    }
    case uat_float3: {
        vec3_t v;
        if (!read_value(unit, a, index, v))
            return false;
        append_floats(out_, &v.x, 3);
        break;
    }
    case uat_float4: {
        vec4_t v;
        if (!read_value(unit, a, index, v))
            return false;
        append_floats(out_, &v.x, 4);
        break;
    }
    case uat_mat4: {
        mat4_t m;
        if (!read_value(unit, a, index, m))
            return false;
        for (int k = 0; k < 4; ++k) {
            const float row[4] = {m.m[k], m.m[4 + k], m.m[8 + k], m.m[12 + k]};
            out_ += "\r\n  ";
            append_floats(out_, row, 4);
        }
        break;
    }
    case uat_quat: {
        quat_t q;
        if (!read_value(unit, a, index, q))
            return false;
        append_quat(out_, q);
        break;
    }
    case uat_placement: {
        placement_t p;
        if (!read_value(unit, a, index, p))
            return false;
        append_floats(out_, &p.position.x, 3);
        out_ += ' ';
        append_quat(out_, p.orientation);
        break;
    }
    case uat_placement_scale: {
        placement_scale_t p;
        if (!read_value(unit, a, index, p))
            return false;
        append_floats(out_, &p.position.x, 3);
        out_ += ' ';
        // The uniform scale is a bare number between position and orientation; the nonuniform kind
        // below has a bracketed vector in the same place.
        append_float(out_, p.scale);
        out_ += ' ';
        append_quat(out_, p.orientation);
        break;
    }
    case uat_placement_nonuniform: {
        placement_nonuniform_t p;
        if (!read_value(unit, a, index, p))
            return false;
        append_floats(out_, &p.position.x, 3);
        out_ += ' ';
        append_floats(out_, &p.scale.x, 3);
        out_ += ' ';
        append_quat(out_, p.orientation);
        break;
    }
    case uat_plane: {
        plane_t p;
        if (!read_value(unit, a, index, p))
            return false;
        append_floats(out_, &p.normal.x, 3);
        out_ += ' ';
        append_float(out_, p.d);
        break;
    }
    case uat_sphere: {
        sphere_t s;
        if (!read_value(unit, a, index, s))
            return false;
        append_floats(out_, &s.centre.x, 3);
        out_ += ' ';
        append_float(out_, s.radius);
        break;
    }
    case uat_aabox: {
        aabox_t b;
        if (!read_value(unit, a, index, b))
            return false;
        append_floats(out_, &b.minimum.x, 3);
        out_ += ' ';
        append_floats(out_, &b.maximum.x, 3);
        break;
    }
    case uat_int32:
    case uat_int32_b: {
        int32_t v;
        if (!read_value(unit, a, index, v))
            return false;
        append_format(out_, "%" PRId32, v);
        break;
    }
    case uat_uint32:
    case uat_uint32_b: {
        uint32_t v;
        if (!read_value(unit, a, index, v))
            return false;
        // The highest value, 4294967295, is written as the word nil. The 64-bit case below does
        // the same with its own maximum.
        if (v == UINT32_MAX)
            out_ += "nil";
        else
            append_format(out_, "%" PRIu32, v);
        break;
    }
    // Unlike the other unsigned kinds, this one has no nil: 4294967295 is written in digits.
    case uat_uint32_plain: {
        uint32_t v;
        if (!read_value(unit, a, index, v))
            return false;
        append_format(out_, "%" PRIu32, v);
        break;
    }
    case uat_int64: {
        int64_t v;
        if (!read_value(unit, a, index, v))
            return false;
        append_format(out_, "%" PRId64, v);
        break;
    }
    case uat_uint64: {
        uint64_t v;
        if (!read_value(unit, a, index, v))
            return false;
        if (v == UINT64_MAX)
            out_ += "nil";
        else
            append_format(out_, "%" PRIu64, v);
        break;
    }
    case uat_bool: {
        bool v;
        if (!read_value(unit, a, index, v))
            return false;
        out_ += v ? "true" : "false";
        break;
    }
    case uat_enum: {
        int32_t v;
        if (!read_value(unit, a, index, v))
            return false;
        // For enumerations the record's extra field points to the domain, and it may be null. A
        // value without a name is written as a number, with a warning only if there is a domain it
        // falls outside of.
        auto* domain = static_cast<const unit_enum_domain_t*>(a->extra);
        if (const char* name = unit_enum_domain_t::find_name(domain, v)) {
            out_ += name;
        } else {
            if (domain)
                log_warning("[unit] Unit '%s' (type '%s') attribute '%s' value is outside its domain - %d!",
                            name_of(unit).c_str(), unit->get_descriptor()->type_name(), a->name, v);
            append_format(out_, "%" PRId64, int64_t(v));
        }
        break;
    }
    case uat_owner_ptr:
    case uat_link_ptr: {
        unit_base_t* target = nullptr;
        if (!read_value(unit, a, index, target))
            return false;
        // Only the target's name is written, not its content; the target has a block of its own
        // only if it is in the set.
        out_ += target ? name_of(target) : std::string("null");
        break;
    }
    case uat_resource_tie: {
        unit_base_t* resource = nullptr;
        if (!read_value(unit, a, index, resource))
            return false;
        if (!resource) {
            // Resource names are written in quotes, and so is the null here, unlike the bare null
            // of a unit reference.
            out_ += "\"null\"";
            break;
        }
        string_dyn_t name;
        // A resource whose name can't be found ends the whole write.
        if (!unit_storage::resource_ties().get_resource_name(name, resource))
            return false;
        append_escaped_quoted(out_, name.c_str());
        break;
    }
    case uat_resource_data: {
        unit_base_t* data = nullptr;
        if (!read_value(unit, a, index, data))
            return false;
        string_dyn_t name;
        resource_data_file_text(static_cast<const unit_resource_data_u*>(data), name);
        append_escaped_quoted(out_, name.c_str());
        break;
    }
    // An attribute type without a case above makes the whole write fail, so a new type needs its
    // case here.
    default: log_error("[unit] Unknown unit attribute type."); return false;
    }
    out_ += "\r\n";
    return true;
}

// Returns true only once the new file is in place. The path must start with '/'. A null root is
// not an error: it lists nothing and yields a file with an empty body.
bool save_unit_tree(const char* path, unit_base_t* root)
{
    if (!path || path[0] != '/') {
        // The open reports the path it refuses.
        fs_open_create(path ? path : "");
        return false;
    }
    fs_device_t* device = fs_root_device();
    // Placed beside the target under the same path, so that the final rename works within one
    // directory.
    const std::string temporary = std::string(path) + ".tmp";
    std::unique_ptr<file_t> file = fs_open_create(temporary.c_str());
    if (!file || !device)
        return false;
    bool written;
    {
        // Owned units of every system are saved, while linked ones appear by name only. The inner
        // scope ends the saver, which holds the raw file pointer, before the file is released.
        unit_save_t saver(file.get(), utm_owned_all_systems);
        saver.add(root);
        written = saver.write();
        saver.clear();
    }
    // Released before the remove or rename below, so neither acts on a file this function still
    // holds open.
    file.reset();
    if (!written) {
        device->remove(temporary.c_str());
        log_error("[unit] Saving units to '%s' failed; the old file is kept.", path);
        return false;
    }
    // The old file stays untouched up to this point; if the rename fails, only the temporary is
    // removed.
    if (!device->rename(temporary.c_str(), path)) {
        device->remove(temporary.c_str());
        log_error("[unit] Could not put the saved units in place of '%s'; the old file is kept.", path);
        return false;
    }
    return true;
}

}  // namespace zarel
