// Circular doubly linked list through a sentinel. Nodes come from the list's
// own allocator in chunks of 16, 32, 64 ... nodes, which live until the list
// is destroyed; clear() only hands nodes back to that allocator.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "system/log.h"
#include "zlcore/collections/allocators/allocator_dynamic.h"

namespace zarel {

template <typename T>
class list_dyn_t {
public:
    struct link_t {
        link_t* next;
        link_t* prev;
    };
    struct node_t : link_t {
        T element;
    };

    list_dyn_t() { sentinel_.next = sentinel_.prev = &sentinel_; }
    list_dyn_t(const list_dyn_t& other) : list_dyn_t()
    {
        for (const node_t* n = other.first(); n; n = other.next(n))
            if (!push_back(n->element))
                ZL_FATAL_AT("collections/lists/lists_dyn", "Failed to append all elements of the list.");
    }
    list_dyn_t& operator=(const list_dyn_t&) = delete;
    virtual ~list_dyn_t()
    {
        clear();
        allocator_.release();
    }

    uint32_t count() const { return count_; }
    bool empty() const { return count_ == 0; }

    node_t* first() const { return as_node(sentinel_.next); }
    node_t* last() const { return as_node(sentinel_.prev); }
    node_t* next(const node_t* node) const { return as_node(node->next); }
    node_t* prev(const node_t* node) const { return as_node(node->prev); }

    node_t* push_back(const T& value) { return link_new(&sentinel_, value); }
    // Before `at`; at the end when `at` is null.
    node_t* insert_before(node_t* at, const T& value) { return link_new(at ? static_cast<link_t*>(at) : &sentinel_, value); }

    // Unlinks and frees the node; the result is the node before it (null when
    // it was the first).
    node_t* erase(node_t* node)
    {
        link_t* before = node->prev;
        before->next = node->next;
        node->next->prev = before;
        --count_;
        node->element.~T();
        free_node(node);
        return as_node(before);
    }

    void clear()
    {
        link_t* link = sentinel_.next;
        while (link != &sentinel_) {
            link_t* next = link->next;
            node_t* node = static_cast<node_t*>(link);
            node->element.~T();
            free_node(node);
            link = next;
        }
        sentinel_.next = sentinel_.prev = &sentinel_;
        count_ = 0;
    }

    size_t chunk_count() const { return allocator_.chunk_count(); }
    size_t next_chunk_count() const { return allocator_.next_count; }

protected:
    virtual node_t* alloc_node() { return static_cast<node_t*>(allocator_.pop(sizeof(node_t))); }
    virtual void free_node(node_t* node) { allocator_.push(node); }

private:
    static_assert(alignof(node_t) <= alignof(std::max_align_t), "node alignment beyond the chunk header");

    node_t* as_node(link_t* link) const { return link == &sentinel_ ? nullptr : static_cast<node_t*>(link); }

    node_t* link_new(link_t* at, const T& value)
    {
        node_t* node = alloc_node();
        if (!node)
            return nullptr;
        new (&node->element) T(value);
        node->next = at;
        node->prev = at->prev;
        at->prev->next = node;
        at->prev = node;
        ++count_;
        return node;
    }

    uint32_t count_ = 0;
    link_t sentinel_;
    chunk_chain_t allocator_{16};
};

}  // namespace zarel
