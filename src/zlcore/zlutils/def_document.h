// Definition documents: trees of named objects whose members are keys with
// text values, read from and written to `.def` text. The input system keeps
// its key bindings in one process-wide document and the UI looks its
// translations up in the object "translate" of a language document.
//
// Names and keys are normalised (index suffix, 63 characters, lower case)
// before every store and lookup, so lookups ignore case.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zlcore/strings/mstring.h"

namespace zarel {

class c_item_t;
class def_object_t;

constexpr uint32_t def_name_max = 63;
constexpr uint32_t def_max_externals = 8;
// The longest quoted value the scanner keeps whole.
constexpr uint32_t def_value_max = 8191;
// Objects never nest deeper than this many levels, however inheritance
// copies them: the reader opens at most this many blocks at once, so a
// deeper object could be written but not read back.
constexpr uint32_t def_max_object_depth = 32;

// Whether the text reads back as one word token (a key, an object name):
// word characters and inner dots, at most 63 characters, not a keyword.
bool is_def_word(const char* text);

// "%s%02d" of name and index when the index is not -1; cut to 63 characters
// and lower-cased.
std::string normalize_def_name(const char* name, int32_t index = -1);

// One entry of the value-type table: the text conversions of a typed value
// kept as text. Only "bool" and "int" are read by the program.
struct def_value_type_t {
    const char* name;
    uint32_t size;
    const void* default_value;
    // Writes the value's text; false when the buffer is too small.
    bool (*to_text)(const void* value, char* out, size_t capacity);
    // False when the text is no text of this type (the value is then unchanged).
    bool (*from_text)(const char* text, void* value);
};

// "bool", "int", "unsigned", "real", "point", "color" and "rect"; null for
// any other name.
const def_value_type_t* find_def_value_type(const char* name);

class def_document_t {
public:
    explicit def_document_t(bool is_private = false);
    ~def_document_t();
    def_document_t(const def_document_t&) = delete;
    def_document_t& operator=(const def_document_t&) = delete;

    // Removes every object and gives every external file back.
    void clear();

    // A new object with the normalised name, not yet entered in the table.
    def_object_t* create_object(const char* name);
    void insert_object(def_object_t* object);
    // Takes an object out of the table; it is destroyed when that was its
    // last reference.
    void remove_object(def_object_t* object);

    // A dotted path, or a "/" path from the top-level document. With
    // search_externals, the last component missing here is looked up in the
    // external files, the last added first.
    def_object_t* find_object(const char* path, int32_t index = -1, bool search_externals = false) const;

    // The new count of external files, 0 on failure.
    uint32_t load_external(const char* path);

    // Clears the document and parses the text into it; false when the text
    // does not parse or an include it names was not read whole (missing,
    // unreadable, nested too deeply, over the read's budget).
    bool parse_buffer(size_t length, const char* text, const char* directory, const char* file_name);

    // Reads a plain definition file into this document; false (and an empty
    // document) after a message.
    bool load_file(const char* path);
    // Writes the document through a temporary file moved into place; a
    // document with nothing in it removes the file. False after a message,
    // the old file untouched.
    bool save(const char* path) const;
    // The text save writes.
    std::string to_text() const;

    bool is_private() const { return private_; }
    uint32_t object_count() const { return object_count_; }
    uint32_t external_count() const { return uint32_t(externals_.size()); }
    def_document_t* external_document(uint32_t index) const { return externals_[index].document; }
    c_item_t* external_item(uint32_t index) const { return externals_[index].item; }
    def_object_t* owner() const { return owner_; }
    // Entered objects by normalised name.
    const std::map<std::string, def_object_t*>& objects() const { return objects_; }
    const def_document_t* top_level() const;

private:
    friend class def_object_t;
    struct external_t {
        c_item_t* item;
        def_document_t* document;
    };
    struct write_state_t;

    void write(std::string& out, const std::string& indent, int depth_budget, write_state_t& state) const;
    std::vector<const def_object_t*> write_order(write_state_t& state) const;

    bool private_ = false;
    std::map<std::string, def_object_t*> objects_;
    uint32_t object_count_ = 0;
    std::vector<external_t> externals_;
    def_object_t* owner_ = nullptr;
};

class def_object_t {
public:
    const char* get_name() const { return name_; }
    def_document_t* get_document() const { return document_; }
    def_document_t* nested() { return nested_.get(); }
    const def_document_t* nested() const { return nested_.get(); }
    // Direct parent first, then the parent's own list.
    const std::list<std::string>& inheritance() const { return inheritance_; }
    const std::map<std::string, string_dyn_t>& values() const { return values_; }
    int32_t reference_count() const { return references_; }

    string_dyn_t* find_value(const char* key);
    const string_dyn_t* find_value(const char* key) const;
    // A key that is no word, or a value longer than the scanner keeps or
    // holding a double quote, could not be read back from a saved file:
    // refused with a message, the old value kept.
    bool set_value(const char* key, const char* text);
    // The reader's store: its keys are words already.
    void store_value(const std::string& key, const char* text);

    bool get_privileged() const;
    void set_privileged();
    int32_t get_id() const;
    void set_id(int32_t id);

    // Copies the other's values and nested objects (at every depth) into
    // this one and records the other's name as the direct parent. Each value
    // and object copied takes one from the budget, when one is given; false
    // (the copy left partial) when the budget runs out or the copy would
    // nest objects deeper than def_max_object_depth.
    bool inherit(const def_object_t* other, const char* other_name, uint64_t* budget = nullptr);
    // Whether inheriting from the other now would add nothing that this
    // object does not hold: every key and nested object of the other's is here.
    bool covers(const def_object_t* other) const;
    // Objects above this one, 0 at the top level.
    uint32_t depth() const;

    // Drops one reference; the last destroys the object.
    void release();

private:
    friend class def_document_t;
    def_object_t(def_document_t* document, const char* name);
    ~def_object_t();
    def_object_t(const def_object_t&) = delete;
    def_object_t& operator=(const def_object_t&) = delete;

    bool copy_contents(const def_object_t* other, uint32_t depth, uint64_t* budget);
    bool is_written() const;
    const def_object_t* head_parent() const;
    void write(std::string& out, const std::string& indent, int depth_budget,
               def_document_t::write_state_t& state) const;

    char name_[def_name_max + 1] = {};
    def_document_t* document_;
    std::list<std::string> inheritance_;
    std::map<std::string, string_dyn_t> values_;
    std::unique_ptr<def_document_t> nested_;
    int32_t references_ = 0;
};

// The player's key bindings, made by the input system at its start.
extern def_document_t* game_bindings_document;

// The text blocks the reader keeps quoted values in while it parses: made by
// the render library's guard and freed when it ends. Without it the reader
// uses a space of its own for each parse.
void def_reader_create_text_space();
void def_reader_free_text_space();
bool def_reader_has_text_space();

}  // namespace zarel
