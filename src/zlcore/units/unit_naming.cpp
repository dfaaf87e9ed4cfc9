/*
 * Keeps dotted unit names in a tree of directory nodes with the named units as leaves. A name is
 * split into tokens, which are followed level by level through the index; registration adds the
 * levels that are absent, and giving a name up prunes the directories left empty. Rings show
 * whether a directory still has children while the index answers look-ups, so a change to one goes
 * with a change to the other. The tree hangs from one shared root, and init_unit_naming has to run
 * before a name can be registered.
 */
#include "zlcore/units/unit_naming.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <chrono>

#include "zlcore/collections/allocators/allocator_dynamic.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_name_index.h"

namespace zarel {

namespace {
using dir_node_pool_t = allocator_dynamic_t<sizeof(unit_dir_node_t)>;

// Every ring member is also indexed by (parent directory, token), so a
// lookup does not walk rings of thousands of siblings (a file's nameless
// references share their directories). Directory keys carry bit 63, which no
// valid token has.
struct name_key_t {
    const void* parent;
    uint64_t token;
};
// Lets a directory and a unit share a token under one parent: with units "a" and "a.b", the top
// level has two keys for a that differ in this bit alone.
constexpr uint64_t directory_key_bit = token_t::flag_bit;

// Holds the rings of the top level, whose members have a null parent. Pool and index are null
// before init and after shutdown; node_count leaves units out.
struct directory_t {
    unit_dir_node_t* dirs = nullptr;
    unit_name_node_t* units = nullptr;
    dir_node_pool_t* pool = nullptr;
    unit_name_index_t* index = nullptr;
    uint32_t node_count = 0;
} root;

// Differs from run to run: see unit_name_index.h.
uint64_t naming_seed()
{
    int local = 0;
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           uint64_t(reinterpret_cast<uintptr_t>(&local)) * 0x9E3779B97F4A7C15ull;
}

name_key_t dir_key(const unit_dir_node_t* parent, token_t token) { return {parent, token.value | directory_key_bit}; }
// A dead unit's token carries the flag bit; its key is that of its name.
name_key_t unit_key(const unit_dir_node_t* parent, token_t token) { return {parent, token.value & ~token_t::flag_bit}; }

void* index_find(const name_key_t& key, unit_name_slot_hint_t* hint = nullptr)
{
    return root.index->find(key.parent, key.token, hint);
}
bool index_set(const name_key_t& key, void* node, unit_name_slot_hint_t* hint = nullptr)
{
    return root.index->set(key.parent, key.token, node, hint);
}

unit_dir_node_t* find_dir(const unit_dir_node_t* parent, token_t token)
{
    return static_cast<unit_dir_node_t*>(index_find(dir_key(parent, token)));
}

// A dead unit keeps its place in the ring until it is deleted, but its
// flagged token equals no name: it is never found.
unit_name_node_t* find_unit_node(const unit_dir_node_t* parent, token_t token, unit_name_slot_hint_t* hint = nullptr)
{
    // The key drops the flag, so a dead unit's entry can still be hit; comparing whole tokens
    // turns it away.
    auto* node = static_cast<unit_name_node_t*>(index_find(unit_key(parent, token), hint));
    return node && node->token == token ? node : nullptr;
}

// A new unit may have taken over a dead one's entry under the same name. Passing the node makes
// erase leave the entry alone when it leads to another unit.
void unindex_unit(const unit_name_node_t* node, token_t token)
{
    const name_key_t key = unit_key(node->parent, token);
    root.index->erase(key.parent, key.token, node);
}

// Rings are circular and doubly linked; the head is null when empty.
template <typename N>
void ring_insert_head(N*& head, N* node)
{
    if (!head) {
        node->next = node->prev = node;
    } else {
        node->next = head;
        node->prev = head->prev;
        head->prev->next = node;
        head->prev = node;
    }
    // The place before the old head is also the place after the tail; moving the head is what
    // makes the node first.
    head = node;
}

// True when the ring became empty.
template <typename N>
bool ring_remove(N*& head, N* node)
{
    if (node->next == node) {
        head = nullptr;
    } else {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        if (head == node)
            head = node->next;
    }
    node->next = node->prev = nullptr;
    return head == nullptr;
}

// Returns the head pointer by reference, so that ring changes write through to the parent, or to
// root for a null parent.
unit_dir_node_t*& dir_ring_of(unit_dir_node_t* parent) { return parent ? parent->dirs : root.dirs; }
unit_name_node_t*& unit_ring_of(unit_dir_node_t* parent) { return parent ? parent->units : root.units; }

using split_name_t = unit_name_parts_t;

// Splits a dotted name (the characters up to end) into tokens. A component
// longer than 12 characters or with a character outside the token set fails
// the whole name.
bool split_name(const char* p, const char* end, split_name_t& out)
{
    static const token_t nameless = [] {
        token_t t;
        token_t::from_string("_nameless", t);
        return t;
    }();
    // Dots at either end and repeated dots are skipped: "..a..b." gives the tokens a and b, with a
    // count of 2.
    while (p < end) {
        while (p < end && *p == '.')
            ++p;
        if (p == end)
            break;
        const char* component = p;
        while (p < end && *p != '.')
            ++p;
        // The count is tested first, so a 65th component fails before anything is written past
        // tokens[63].
        if (out.count == split_name_t::max_components ||
            !token_t::from_chars(component, size_t(p - component), out.tokens[out.count]))
            return false;
        if (out.count == 0 && out.tokens[0] == nameless)
            out.first_is_nameless = true;
        ++out.count;
    }
    // An empty name, or one of dots alone, has no component and fails.
    return out.count > 0;
}

bool split_name(const char* name, split_name_t& out)
{
    return name && split_name(name, name + std::strlen(name), out);
}

bool append_name_text(mstring_t& out, const char* text)
{
    return out.assign_at(mstring_t::all_chars, string(text), uint32_t(out.length()), 0);
}

void free_dir_node(unit_dir_node_t* node)
{
    // The key is built from the node's own fields, so the entry goes before the node returns to
    // the pool. The caller has already taken the node out of its ring.
    const name_key_t key = dir_key(node->parent, node->token);
    root.index->erase(key.parent, key.token);
    root.pool->free(node);
    --root.node_count;
}
}  // namespace

void init_unit_naming()
{
    root.dirs = nullptr;
    root.units = nullptr;
    // Deleting null does nothing, so a first call and a repeated one take the same path.
    delete root.pool;
    root.pool = new dir_node_pool_t(256);
    delete root.index;
    root.index = new unit_name_index_t(naming_seed());
    root.node_count = 0;
}

void shutdown_unit_naming()
{
    root.dirs = nullptr;
    root.units = nullptr;
    delete root.pool;
    root.pool = nullptr;
    delete root.index;
    root.index = nullptr;
    root.node_count = 0;
}

uint32_t unit_directory_node_count() { return root.node_count; }

bool validate_unit_name(const char* name, bool refuse_nameless)
{
    split_name_t split;
    if (!split_name(name, split))
        return false;
    return !(refuse_nameless && split.first_is_nameless);
}

// Climbs while a directory has neither subdirectories nor units. If a.b.c is the only name,
// unlinking c frees b and then a; if a also held a unit d, the loop test would stop at a. A null
// node, the top level, ends it at once.
void prune_unit_directories(unit_dir_node_t* node)
{
    while (node && !node->dirs && !node->units) {
        unit_dir_node_t* parent = node->parent;
        bool emptied = ring_remove(dir_ring_of(parent), node);
        free_dir_node(node);
        if (!emptied)
            break;
        node = parent;
    }
}

void unit_name_node_t::unlink()
{
    if (!is_linked())
        return;
    // The entry is found through parent and token, so it has to go before either is cleared.
    unindex_unit(this, token);
    token = token_t{};
    unit_dir_node_t* dir = parent;
    bool emptied = ring_remove(unit_ring_of(dir), this);
    parent = nullptr;
    if (emptied)
        prune_unit_directories(dir);
}

bool unit_name_node_t::get_full_name(mstring_t& out) const
{
    // The components from the top down, collected bottom up.
    const unit_dir_node_t* chain[split_name_t::max_components];
    uint32_t depth = 0;
    // A registered name has at most 63 directories above its last token, so the bound cuts nothing
    // off.
    for (const unit_dir_node_t* d = parent; d && depth < split_name_t::max_components; d = d->parent)
        chain[depth++] = d;
    bool fitted = true;
    for (uint32_t i = depth; i > 0; --i) {
        char text[token_t::text_capacity];
        token_t::to_string(chain[i - 1]->token, text);
        // The appends stand before fitted so that later components are still written after one has
        // failed; the result stays false.
        fitted = append_name_text(out, text) && append_name_text(out, ".") && fitted;
    }
    char text[token_t::text_capacity];
    token_t::to_string(token_t{token.value & ~token_t::flag_bit}, text);
    return append_name_text(out, text) && fitted;
}

namespace {
bool register_split_name(const split_name_t& split, unit_name_node_t& node, unit_name_slot_hint_t* hint = nullptr);
}  // namespace

bool register_unit_name(bool refuse_nameless, const char* name, unit_name_node_t& node)
{
    split_name_t split;
    if (!split_name(name, split) || (refuse_nameless && split.first_is_nameless))
        return false;
    // A holder settles the call without any change: true when it is this very node, false for
    // another unit. A dead holder is not found, so its name can be taken.
    if (unit_t* holder = find_unit_by_name(name))
        return &holder->name_node == &node;
    return register_split_name(split, node);
}

// The name must really be free: the index entry of a live holder would be redirected to this node
// without a check.
bool register_free_unit_name(const char* name, unit_name_node_t& node)
{
    split_name_t split;
    return split_name(name, split) && register_split_name(split, node);
}

namespace {
bool register_split_name(const split_name_t& split, unit_name_node_t& node, unit_name_slot_hint_t* hint)
{
    if (!root.pool)
        return false;
    // Has to come before the walk: renaming a.b to a.c afterwards could prune the directory a that
    // the walk had just reached. A failure further down therefore leaves the node with no name.
    node.unlink();
    unit_dir_node_t* level = nullptr;
    for (uint32_t i = 0; i + 1 < split.count; ++i) {
        unit_dir_node_t* dir = find_dir(level, split.tokens[i]);
        if (!dir) {
            dir = static_cast<unit_dir_node_t*>(root.pool->alloc());
            if (!dir) {
                // Directories added earlier in this call are still empty, so pruning from the last
                // level reached takes them away again and stops at the first one in use.
                prune_unit_directories(level);
                return false;
            }
            *dir = unit_dir_node_t{level, nullptr, nullptr, split.tokens[i], nullptr, nullptr};
            // The index comes before the ring because it can fail; at this point only the new node
            // has to be given back.
            if (!index_set(dir_key(level, dir->token), dir)) {
                root.pool->free(dir);
                prune_unit_directories(level);
                return false;
            }
            ++root.node_count;
            ring_insert_head(dir_ring_of(level), dir);
        }
        level = dir;
    }
    // A dead unit of the same name loses its entry here but keeps its place in the ring.
    if (!index_set(unit_key(level, split.tokens[split.count - 1]), &node, hint)) {
        prune_unit_directories(level);
        return false;
    }
    node.token = split.tokens[split.count - 1];
    node.parent = level;
    ring_insert_head(unit_ring_of(level), &node);
    return true;
}
}  // namespace

namespace {
// The hint is written only when the walk gets as far as the last token; an absent directory leaves
// it as it was.
unit_t* find_split_name(const split_name_t& split, unit_name_slot_hint_t* hint = nullptr)
{
    if (!root.index)
        return nullptr;
    unit_dir_node_t* level = nullptr;
    for (uint32_t i = 0; i + 1 < split.count; ++i) {
        level = find_dir(level, split.tokens[i]);
        if (!level)
            return nullptr;
    }
    unit_name_node_t* node = find_unit_node(level, split.tokens[split.count - 1], hint);
    return node ? unit_t::from_name_node(node) : nullptr;
}
}  // namespace

unit_t* find_unit_by_name(const char* name)
{
    split_name_t split;
    return split_name(name, split) ? find_split_name(split) : nullptr;
}

// The split fills parts_ while valid_ is being initialised, so parts_ must stay declared first;
// otherwise its own initialiser would set count back to 0 afterwards.
unit_name_query_t::unit_name_query_t(const char* name) : valid_(split_name(name, parts_)) {}

unit_name_query_t::unit_name_query_t(const char* name, size_t length) : valid_(split_name(name, name + length, parts_))
{
}

// Null covers an invalid name as well as a free one; is_valid tells them apart.
unit_t* unit_name_query_t::find(unit_name_slot_hint_t* hint) const
{
    return valid_ ? find_split_name(parts_, hint) : nullptr;
}

bool unit_name_query_t::register_free(unit_name_node_t& node, unit_name_slot_hint_t* hint) const
{
    return valid_ && register_split_name(parts_, node, hint);
}

void prefetch_unit_name(const unit_name_node_t& node)
{
    if (root.index && node.is_linked()) {
        const name_key_t key = unit_key(node.parent, node.token);
        root.index->prefetch(key.parent, key.token);
    }
}

void transfer_unit_name(unit_name_node_t& source, unit_name_node_t& target, const unit_name_slot_hint_t* hint)
{
    // Without the self test, target.unlink() would strip the unit of the very name it should keep.
    if (&source == &target || !source.is_linked())
        return;
    // This cannot prune the source's directory, since the source still stands in its ring.
    target.unlink();
    unit_dir_node_t* dir = source.parent;
    unit_name_node_t*& ring = unit_ring_of(dir);
    target.token = source.token;
    target.parent = dir;
    // The key stays the same: only the node it leads to changes.
    // Replacing an entry that exists never needs room.
    const name_key_t key = unit_key(dir, source.token);
    // If target.unlink() erased an entry, the index layout has changed; replace notices and falls
    // back to a look-up, so an older hint still works.
    if (hint)
        root.index->replace(*hint, key.parent, key.token, &target);
    else
        index_set(key, &target);
    source.token = token_t{};
    source.parent = nullptr;
    // The target takes the source's place in the ring, as its head.
    if (source.next == &source) {
        target.next = target.prev = &target;
    } else {
        target.next = source.next;
        target.prev = source.prev;
        source.prev->next = &target;
        source.next->prev = &target;
    }
    source.next = source.prev = nullptr;
    // The head moves here even when the source stood elsewhere; the ring is circular, so it merely
    // starts at another member.
    ring = &target;
}

bool format_nameless_name(mstring_t& out, uintptr_t address)
{
    char digits[2 * sizeof(uintptr_t) + 1];
    std::snprintf(digits, sizeof digits, "%0*" PRIXPTR, int(2 * sizeof(uintptr_t)), address);
    size_t length = std::strlen(digits);
    // A remainder would go into the first group. The 16 digits 00007FF612345678 leave none, so the
    // groups are four each: _nameless.0000.7FF6.1234.5678.
    size_t first = length % 4 ? length % 4 : 4;
    string_local_t<64> text("_nameless");
    for (size_t at = 0; at < length; at = at == 0 ? first : at + 4) {
        size_t group = at == 0 ? first : 4;
        text.append_char('.');
        for (size_t i = 0; i < group; ++i)
            text.append_char(digits[at + i]);
    }
    out.assign_at(mstring_t::all_chars, string(""), 0, 0);
    return append_name_text(out, text.c_str());
}

bool make_nameless_unit_name(mstring_t& out, const unit_base_t* unit)
{
    return format_nameless_name(out, reinterpret_cast<uintptr_t>(unit));
}

// Gives the last component of the nameless name, 5678 for the address 0x00007FF612345678.
// Addresses with the same low 16 bits share it, so it is no unique key by itself.
token_t nameless_token_of(uintptr_t address)
{
    string_local_t<64> text;
    format_nameless_name(text, address);
    const char* full = text.c_str();
    size_t length = std::strlen(full);
    token_t token;
    token_t::from_string(length > 4 ? full + length - 4 : full, token);
    return token;
}

token_t nameless_unit_token(const unit_base_t* unit) { return nameless_token_of(reinterpret_cast<uintptr_t>(unit)); }

}  // namespace zarel
