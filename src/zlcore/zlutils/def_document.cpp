#include "zlcore/zlutils/def_document.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "render/def_unit.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

def_document_t* game_bindings_document = nullptr;

std::string normalize_def_name(const char* name, int32_t index)
{
    std::string text;
    if (index != -1) {
        char formatted[def_name_max + 1];
        std::snprintf(formatted, sizeof formatted, "%s%02d", name, index);
        text = formatted;
    } else {
        text.assign(name, strnlen(name, def_name_max));
    }
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace {
bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '(' || c == ')';
}
}  // namespace

bool is_def_word(const char* text)
{
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    if (length == 0 || length > def_name_max || !std::strcmp(text, "def") || !std::strcmp(text, "extdefs"))
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '.') {
            if (i == 0 || i + 1 == length || !is_word_char(text[i - 1]) || !is_word_char(text[i + 1]))
                return false;
        } else if (!is_word_char(text[i])) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Value types

namespace {

bool bool_to_text(const void* value, char* out, size_t capacity)
{
    return std::snprintf(out, capacity, "%s", *static_cast<const uint8_t*>(value) ? "true" : "false") < int(capacity);
}
bool bool_from_text(const char* text, void* value)
{
    if (!std::strcmp(text, "true") || !std::strcmp(text, "1") || !std::strcmp(text, "TRUE")) {
        *static_cast<uint8_t*>(value) = 1;
        return true;
    }
    if (!std::strcmp(text, "false") || !std::strcmp(text, "0") || !std::strcmp(text, "FALSE")) {
        *static_cast<uint8_t*>(value) = 0;
        return true;
    }
    return false;
}
bool int_to_text(const void* value, char* out, size_t capacity)
{
    return std::snprintf(out, capacity, "%d", *static_cast<const int32_t*>(value)) < int(capacity);
}
bool int_from_text(const char* text, void* value)
{
    *static_cast<int32_t*>(value) = int32_t(std::strtol(text, nullptr, 0));
    return true;
}
bool unsigned_to_text(const void* value, char* out, size_t capacity)
{
    return std::snprintf(out, capacity, "%u", *static_cast<const uint32_t*>(value)) < int(capacity);
}
bool unsigned_from_text(const char* text, void* value)
{
    *static_cast<uint32_t*>(value) = uint32_t(std::strtoul(text, nullptr, 0));
    return true;
}
bool real_to_text(const void* value, char* out, size_t capacity)
{
    return std::snprintf(out, capacity, "%.5f", double(*static_cast<const float*>(value))) < int(capacity);
}
bool real_from_text(const char* text, void* value)
{
    *static_cast<float*>(value) = float(std::strtod(text, nullptr));
    return true;
}
bool point_to_text(const void* value, char* out, size_t capacity)
{
    const float* v = static_cast<const float*>(value);
    return std::snprintf(out, capacity, "< %g %g %g >", double(v[0]), double(v[1]), double(v[2])) < int(capacity);
}
bool point_from_text(const char* text, void* value)
{
    char open = 0, close = 0;
    float v[3];
    if (std::sscanf(text, "%c %f %f %f %c", &open, &v[0], &v[1], &v[2], &close) != 5 || open != '<' || close != '>')
        return false;
    std::memcpy(value, v, sizeof v);
    return true;
}
bool rect_to_text(const void* value, char* out, size_t capacity)
{
    const float* v = static_cast<const float*>(value);
    return std::snprintf(out, capacity, "%f %f %f %f", double(v[0]), double(v[2]), double(v[1]), double(v[3])) <
           int(capacity);
}
bool rect_from_text(const char* text, void* value)
{
    float left, top, right, bottom;
    if (std::sscanf(text, "%f %f %f %f", &left, &top, &right, &bottom) != 4)
        return false;
    float* v = static_cast<float*>(value);
    v[0] = left;
    v[1] = right;
    v[2] = top;
    v[3] = bottom;
    return true;
}

const uint8_t bool_default = 0;
const int32_t int_default = 0;
const uint32_t unsigned_default = 0;
const float float_defaults[4] = {};

const def_value_type_t value_types[] = {
    {"bool", 1, &bool_default, bool_to_text, bool_from_text},
    {"int", 4, &int_default, int_to_text, int_from_text},
    {"unsigned", 4, &unsigned_default, unsigned_to_text, unsigned_from_text},
    {"real", 4, float_defaults, real_to_text, real_from_text},
    {"point", 12, float_defaults, point_to_text, point_from_text},
    // A colour's text carries three of its four floats; reading leaves the
    // fourth as it was.
    {"color", 16, float_defaults, point_to_text, point_from_text},
    {"rect", 16, float_defaults, rect_to_text, rect_from_text},
};

}  // namespace

const def_value_type_t* find_def_value_type(const char* name)
{
    for (const def_value_type_t& type : value_types)
        if (name && !std::strcmp(type.name, name))
            return &type;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Document

def_document_t::def_document_t(bool is_private) : private_(is_private) {}

def_document_t::~def_document_t() { clear(); }

void def_document_t::clear()
{
    std::map<std::string, def_object_t*> objects;
    objects.swap(objects_);
    for (auto& entry : objects)
        entry.second->release();
    while (!externals_.empty()) {
        c_item_t* item = externals_.back().item;
        externals_.pop_back();
        item->unlock_data();
        item->release_reference();
    }
}

def_object_t* def_document_t::create_object(const char* name)
{
    ++object_count_;
    return new def_object_t(this, name);
}

void def_document_t::insert_object(def_object_t* object)
{
    ++object->references_;
    def_object_t*& slot = objects_[object->name_];
    def_object_t* old = slot;
    slot = object;
    if (old && old != object)
        old->release();
}

void def_document_t::remove_object(def_object_t* object)
{
    auto found = objects_.find(object->name_);
    if (found == objects_.end() || found->second != object)
        return;
    objects_.erase(found);
    object->release();
}

const def_document_t* def_document_t::top_level() const
{
    const def_document_t* document = this;
    while (document->owner_)
        document = document->owner_->document_;
    return document;
}

def_object_t* def_document_t::find_object(const char* path, int32_t index, bool search_externals) const
{
    if (!path)
        return nullptr;
    if (path[0] == '/')
        return top_level()->find_object(path + 1, index, search_externals);
    const std::string name = normalize_def_name(path, index);
    const def_document_t* document = this;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        const bool last = dot == std::string::npos;
        const std::string component = name.substr(start, last ? std::string::npos : dot - start);
        auto found = document->objects_.find(component);
        if (found == document->objects_.end()) {
            if (!search_externals || !last)
                return nullptr;
            for (auto external = document->externals_.rbegin(); external != document->externals_.rend(); ++external)
                if (def_object_t* object = external->document->find_object(component.c_str(), -1, true))
                    return object;
            return nullptr;
        }
        if (last)
            return found->second;
        document = found->second->nested_.get();
        start = dot + 1;
    }
}

uint32_t def_document_t::load_external(const char* path)
{
    if (externals_.size() >= def_max_externals)
        return 0;
    memory_manager_t* manager = current_memory_manager();
    if (!manager)
        return 0;
    resource_request_t request;
    request.mode = 3;
    request.name = path;
    // The item's data is taken for a document: a name that leads to an
    // image or a plain file must not be read as one.
    request.expected_class = &def_u::descriptor;
    request.flags = private_ ? uint32_t(item_private | item_immediate_destroy) : 0u;
    c_item_t* item = manager->get_resource(request);
    if (!item)
        return 0;
    item->add_reference();
    auto* document = static_cast<def_document_t*>(item->lock_data());
    if (!document) {
        item->release_reference();
        return 0;
    }
    externals_.push_back({item, document});
    return uint32_t(externals_.size());
}

bool def_document_t::load_file(const char* path)
{
    clear();
    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file) {
        log_error("Can not open file '%s'.", path);
        return false;
    }
    const uint64_t size = file->get_size();
    if (size == 0) {
        log_error("The file '%s' is malformed - it has zero size.", path);
        return false;
    }
    std::unique_ptr<char[]> buffer(size < 0xFFFFFFFFu ? new (std::nothrow) char[size] : nullptr);
    if (!buffer || !read_at_position(file.get(), buffer.get(), size, 0)) {
        log_error("Failed to read the complete file '%s'.", path);
        return false;
    }
    file.reset();
    if (!parse_buffer(size_t(size), buffer.get(), "", "(mem buffer)")) {
        log_error("Malformed definition file '%s'.", path);
        clear();
        return false;
    }
    return true;
}

// The new text goes to a file beside the old one and replaces it only when
// it was written whole: a failed write leaves the player's old bindings.
bool def_document_t::save(const char* path) const
{
    const std::string text = to_text();
    fs_device_t* root = fs_root_device();
    if (!root) {
        log_error("Can not open file '%s'.", path);
        return false;
    }
    if (text.empty()) {
        // A document without objects and externals leaves no file.
        fs_stat_t stat;
        if (root->stat(path, &stat) && !root->remove(path)) {
            log_error("Can not remove the empty definition file '%s'.", path);
            return false;
        }
        return true;
    }
    const std::string temporary = std::string(path) + ".tmp";
    std::unique_ptr<file_t> file = fs_open_create(temporary.c_str());
    if (!file) {
        log_error("Can not open file '%s'.", path);
        return false;
    }
    const bool written = file->write(text.data(), text.size());
    file.reset();
    if (!written) {
        log_error("Failed to write the definition file '%s'.", path);
        root->remove(temporary.c_str());
        return false;
    }
    if (!root->rename(temporary.c_str(), path)) {
        log_error("Can not replace the definition file '%s'.", path);
        root->remove(temporary.c_str());
        return false;
    }
    return true;
}

// What a write has put out so far: the objects whose heads are written,
// which a later head may name as its parent.
struct def_document_t::write_state_t {
    // Objects whose heads are written, which a later head may name.
    std::unordered_set<const def_object_t*> declared;
    // Objects whose heads are left out to break a ring of parents.
    std::unordered_set<const def_object_t*> dropped;
};

namespace {

// A parent name reads back as a word or as "/" and a word.
bool is_def_parent_name(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name.size() <= def_name_max && is_def_word(name.c_str() + 1);
    return is_def_word(name.c_str());
}

// The object that the head of the object names as its parent, found as the
// reader will look for it; null when it has none or none can be found.
const def_object_t* written_parent(const def_object_t* object)
{
    if (object->inheritance().empty() || !is_def_parent_name(object->inheritance().front()))
        return nullptr;
    return object->get_document()->find_object(object->inheritance().front().c_str(), -1, true);
}

// The object itself or its ancestor that is an object of the document.
const def_object_t* ancestor_in(const def_object_t* object, const def_document_t* document)
{
    for (const def_object_t* at = object; at; at = at->get_document()->owner())
        if (at->get_document() == document)
            return at;
    return nullptr;
}

template <typename F>
void for_each_in_tree(const def_object_t* object, F&& f)
{
    f(object);
    for (const auto& entry : object->nested()->objects())
        for_each_in_tree(entry.second, f);
}

}  // namespace

std::string def_document_t::to_text() const
{
    std::string out;
    write_state_t state;
    write(out, "", 43, state);
    return out;
}

// The objects in writing order. An object goes after every object of this
// document that a head in its tree names: by name, but each first when
// nothing it needs is still to come. A ring of parents is broken by leaving
// out the heads of the first object by name (in its tree) that name objects
// still to come, and the order is worked out again without them, so that
// the text written reads back into the same order.
std::vector<const def_object_t*> def_document_t::write_order(write_state_t& state) const
{
    // Names are stored lower-case, so the table's order is the order that
    // ignores case.
    std::vector<const def_object_t*> sorted;
    std::unordered_map<const def_object_t*, size_t> position;
    for (const auto& entry : objects_) {
        position[entry.second] = sorted.size();
        sorted.push_back(entry.second);
    }
    const size_t n = sorted.size();
    // An object named with dots reads back as itself only while its name
    // leads to no object by path: it goes before the object its first
    // component names, when that one holds the path.
    std::vector<std::set<size_t>> fixed_needs(n);
    for (size_t i = 0; i < n; ++i) {
        const char* name = sorted[i]->get_name();
        if (const char* dot = std::strchr(name, '.')) {
            const def_object_t* by_path = find_object(name);
            auto first = objects_.find(std::string(name, dot));
            if (by_path && by_path != sorted[i] && first != objects_.end())
                fixed_needs[position[first->second]].insert(i);
        }
    }
    // heads[i]: the heads in i's tree that name another object of this
    // document's trees, and that object's position.
    std::vector<std::vector<std::pair<const def_object_t*, size_t>>> heads(n);
    for (size_t i = 0; i < n; ++i) {
        for_each_in_tree(sorted[i], [&](const def_object_t* object) {
            if (const def_object_t* parent = object->head_parent())
                if (const def_object_t* holder = ancestor_in(parent, this); holder && holder != sorted[i])
                    heads[i].push_back({object, position[holder]});
        });
    }
    for (;;) {
        // needs[i]: the objects that go before i.
        std::vector<std::set<size_t>> needs = fixed_needs;
        for (size_t i = 0; i < n; ++i)
            for (const auto& [object, holder] : heads[i])
                if (!state.dropped.count(object))
                    needs[i].insert(holder);
        std::vector<std::vector<size_t>> followers(n);
        std::vector<size_t> waiting_for(n, 0);
        std::set<size_t> ready, left;
        for (size_t i = 0; i < n; ++i) {
            for (size_t need : needs[i])
                followers[need].push_back(i);
            waiting_for[i] = needs[i].size();
            left.insert(i);
            if (!waiting_for[i])
                ready.insert(i);
        }
        std::vector<const def_object_t*> order;
        while (!ready.empty()) {
            const size_t next = *ready.begin();
            ready.erase(next);
            left.erase(next);
            order.push_back(sorted[next]);
            for (size_t follower : followers[next])
                if (--waiting_for[follower] == 0)
                    ready.insert(follower);
        }
        if (left.empty())
            return order;
        // A ring: the first object by name whose heads name objects still
        // to come loses those heads.
        bool broken = false;
        for (size_t i : left) {
            for (const auto& [object, holder] : heads[i]) {
                if (left.count(holder) && !state.dropped.count(object)) {
                    state.dropped.insert(object);
                    broken = true;
                }
            }
            if (broken)
                break;
        }
        if (!broken) {
            // Cannot happen: rings of dotted names alone do not exist. The
            // rest goes by name rather than not at all.
            for (size_t i : left)
                order.push_back(sorted[i]);
            return order;
        }
    }
}

void def_document_t::write(std::string& out, const std::string& indent, int depth_budget,
                           write_state_t& state) const
{
    for (const external_t& external : externals_) {
        out += "extdefs\"";
        out += external.item->name().c_str();
        out += "\"\r\n";
    }
    for (const def_object_t* object : write_order(state))
        object->write(out, indent, depth_budget, state);
}

// ---------------------------------------------------------------------------
// Object

def_object_t::def_object_t(def_document_t* document, const char* name)
    : document_(document), nested_(std::make_unique<def_document_t>(document->private_))
{
    const std::string normalised = normalize_def_name(name);
    std::memcpy(name_, normalised.c_str(), normalised.size() + 1);
    nested_->owner_ = this;
}

def_object_t::~def_object_t()
{
    values_.clear();
    inheritance_.clear();
    nested_->clear();
    --document_->object_count_;
}

void def_object_t::release()
{
    if (--references_ <= 0)
        delete this;
}

string_dyn_t* def_object_t::find_value(const char* key)
{
    auto found = values_.find(normalize_def_name(key));
    return found == values_.end() ? nullptr : &found->second;
}

const string_dyn_t* def_object_t::find_value(const char* key) const
{
    auto found = values_.find(normalize_def_name(key));
    return found == values_.end() ? nullptr : &found->second;
}

bool def_object_t::set_value(const char* key, const char* text)
{
    const std::string name = normalize_def_name(key ? key : "");
    if (!is_def_word(name.c_str())) {
        log_error("[def] The key '%s' can not be written to a definition file; it is refused.", key ? key : "");
        return false;
    }
    if (std::strlen(text ? text : "") > def_value_max) {
        log_error("[def] The value of '%s' is longer than %u characters; it is refused.", name.c_str(), def_value_max);
        return false;
    }
    // A quoted value ends at the next double quote and the scanner knows no
    // escapes: such a value would be saved as some other text.
    if (text && std::strchr(text, '"')) {
        log_error("[def] The value of '%s' holds a double quote, which a definition file can not hold; it is refused.",
                  name.c_str());
        return false;
    }
    values_[name] = string_dyn_t(text ? text : "");
    return true;
}

void def_object_t::store_value(const std::string& key, const char* text) { values_[key] = string_dyn_t(text); }

bool def_object_t::get_privileged() const
{
    uint8_t value = 0;
    const string_dyn_t* text = find_value("privileged");
    if (text && !find_def_value_type("bool")->from_text(text->c_str(), &value))
        return false;
    return value != 0;
}

void def_object_t::set_privileged() { set_value("privileged", "true"); }

int32_t def_object_t::get_id() const
{
    int32_t value = 0;
    if (const string_dyn_t* text = find_value("id"))
        find_def_value_type("int")->from_text(text->c_str(), &value);
    return value;
}

void def_object_t::set_id(int32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", id);
    set_value("id", text);
}

namespace {

// Whether the object is the target or encloses it.
bool encloses(const def_object_t* object, const def_object_t* target)
{
    for (const def_object_t* at = target; at; at = at->get_document()->owner())
        if (at == object)
            return true;
    return false;
}

// The object of the nested document that a copy of the named object lands
// in. A dotted name stored as one object cannot be reached by the path
// lookup; it is looked up by its stored name first.
def_object_t* nested_target(def_document_t* nested, const std::string& name)
{
    auto stored = nested->objects().find(name);
    return stored != nested->objects().end() ? stored->second : nested->find_object(name.c_str());
}

bool take_from(uint64_t* budget, uint64_t amount)
{
    if (!budget)
        return true;
    if (*budget < amount)
        return false;
    *budget -= amount;
    return true;
}

}  // namespace

uint32_t def_object_t::depth() const
{
    uint32_t n = 0;
    for (const def_object_t* at = document_->owner(); at; at = at->document_->owner())
        ++n;
    return n;
}

// An object that encloses the target is not copied into it: the copy would
// hold the target again, and copying that would never end.
bool def_object_t::copy_contents(const def_object_t* other, uint32_t depth, uint64_t* budget)
{
    if (other == this)
        return true;
    for (const auto& value : other->values_) {
        if (!take_from(budget, 1))
            return false;
        values_[value.first] = value.second;
    }
    for (const auto& entry : other->nested_->objects_) {
        if (encloses(entry.second, this))
            continue;
        if (depth + 1 >= def_max_object_depth || !take_from(budget, 1))
            return false;
        def_object_t* target = nested_target(nested_.get(), entry.first);
        if (!target) {
            target = nested_->create_object(entry.first.c_str());
            nested_->insert_object(target);
        }
        if (!target->copy_contents(entry.second, depth + 1, budget))
            return false;
    }
    return true;
}

bool def_object_t::inherit(const def_object_t* other, const char* other_name, uint64_t* budget)
{
    // The names are copied too: a long chain of heirs costs its square.
    if (!take_from(budget, other->inheritance_.size() + 1) || !copy_contents(other, depth(), budget))
        return false;
    std::list<std::string> names(other->inheritance_);
    names.push_front(other_name ? other_name : other->name_);
    inheritance_.splice(inheritance_.begin(), names);
    return true;
}

bool def_object_t::covers(const def_object_t* other) const
{
    if (other == this)
        return true;
    for (const auto& value : other->values_)
        if (!values_.count(value.first))
            return false;
    for (const auto& entry : other->nested_->objects_) {
        if (encloses(entry.second, this))
            continue;
        const def_object_t* target = nested_target(nested_.get(), entry.first);
        if (!target || !target->covers(entry.second))
            return false;
    }
    return true;
}

namespace {

// No escapes exist in the scanner, so the writer writes a value's bytes as
// they are: a backslash stays one backslash across any number of saves. A
// double quote cannot stand inside a quoted value at all (set_value refuses
// it); should one come in by another way it is written as a single quote so
// that the rest of the file stays readable.
void append_value(std::string& out, const char* key, const char* value)
{
    for (const char* c = value; *c; ++c) {
        if (*c == '"') {
            log_warning("[def] The value of '%s' holds a double quote; it is written as a single quote.", key);
            break;
        }
    }
    for (const char* c = value; *c; ++c)
        out += *c == '"' ? '\'' : *c;
}

}  // namespace

// Whether the writer writes the object: every object on its way from the
// top has a word for a name, and it lies no deeper than the reader opens.
bool def_object_t::is_written() const
{
    uint32_t levels = 0;
    for (const def_object_t* at = this; at; at = at->document_->owner()) {
        if (!is_def_word(at->name_) || ++levels > def_max_object_depth)
            return false;
    }
    return true;
}

// The parent the head may name: reading the head back must give this object
// again, so the parent must be found when the head is read (written in the
// same text, or in an external file the reader loads first) and must hold
// nothing this object lacks, as the reader copies the parent as it is then.
// Whether it is written before the head is the order's business.
const def_object_t* def_object_t::head_parent() const
{
    const def_object_t* parent = written_parent(this);
    if (!parent || parent == this || !covers(parent))
        return nullptr;
    if (parent->document_->top_level() == document_->top_level())
        return parent->is_written() ? parent : nullptr;
    // In an external file: only a one-word name is looked up there whatever
    // has been read so far.
    return inheritance_.front().find('.') == std::string::npos ? parent : nullptr;
}

void def_object_t::write(std::string& out, const std::string& indent, int depth_budget,
                         def_document_t::write_state_t& state) const
{
    if (!is_def_word(name_)) {
        log_warning("[def] The object '%s' can not be written to a definition file; it is left out.", name_);
        return;
    }
    if (depth() >= def_max_object_depth) {
        log_warning("[def] The object '%s' nests deeper than %u levels; it is left out.", name_, def_max_object_depth);
        return;
    }
    std::string inner = indent;
    if (depth_budget > 0) {
        inner += '\t';
        --depth_budget;
    }
    out += indent;
    out += "def ";
    out += name_;
    const def_object_t* parent = state.dropped.count(this) ? nullptr : head_parent();
    if (parent && (parent->document_->top_level() != document_->top_level() || state.declared.count(parent))) {
        out += ':';
        out += inheritance_.front();
    }
    state.declared.insert(this);
    out += " {\r\n";
    for (const auto& value : values_) {
        if (!is_def_word(value.first.c_str())) {
            log_warning("[def] The key '%s' of '%s' can not be written to a definition file; it is left out.",
                        value.first.c_str(), name_);
            continue;
        }
        out += inner;
        out += value.first;
        out += ":\"";
        append_value(out, value.first.c_str(), value.second.c_str());
        out += "\"\r\n";
    }
    nested_->write(out, inner, depth_budget, state);
    out += indent;
    out += "}\r\n";
}

}  // namespace zarel
