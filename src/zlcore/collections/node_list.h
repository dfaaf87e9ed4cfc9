// Doubly linked list whose nodes come from a node_pool_t, usually one shared by
// every list of its kind (the process list, the hash tables' value lists).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "system/log.h"
#include "zlcore/collections/node_pool.h"

namespace zarel {

template <typename T>
struct list_node_t {
    list_node_t* prev;
    list_node_t* next;
    T value;
};

// The process list and other small lists of plain values share this pool.
node_pool_t& shared_list_node_pool();

template <typename T>
class node_list_t {
public:
    using node_t = list_node_t<T>;

    explicit node_list_t(node_pool_t* pool = &shared_list_node_pool()) : pool_(pool) {}
    ~node_list_t() { list_clear(); }

    node_list_t(const node_list_t&) = delete;
    node_list_t& operator=(const node_list_t&) = delete;

    node_t* head() const { return head_; }
    node_t* tail() const { return tail_; }
    uint32_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    node_pool_t* pool() const { return pool_; }

    node_t* push_back(const T& value) { return insert_before(nullptr, value); }
    node_t* push_front(const T& value) { return insert_after(nullptr, value); }

    node_t* insert_before(node_t* at, const T& value)
    {
        node_t* node = make_node(value);
        link_before(node, at);
        return node;
    }

    node_t* insert_after(node_t* at, const T& value)
    {
        node_t* node = make_node(value);
        link_after(node, at);
        return node;
    }

    // Links node before `at`; at the tail when `at` is null.
    void link_before(node_t* node, node_t* at)
    {
        if (!at) {
            node->prev = tail_;
            node->next = nullptr;
            if (tail_)
                tail_->next = node;
            else
                head_ = node;
            tail_ = node;
        } else {
            node->next = at;
            node->prev = at->prev;
            if (at->prev)
                at->prev->next = node;
            else
                head_ = node;
            at->prev = node;
        }
        ++count_;
    }

    // Links node after `at`; at the head when `at` is null.
    void link_after(node_t* node, node_t* at)
    {
        if (!at) {
            node->next = head_;
            node->prev = nullptr;
            if (head_)
                head_->prev = node;
            else
                tail_ = node;
            head_ = node;
        } else {
            node->prev = at;
            node->next = at->next;
            if (at->next)
                at->next->prev = node;
            else
                tail_ = node;
            at->next = node;
        }
        ++count_;
    }

    void unlink(node_t* node)
    {
        if (node->prev)
            node->prev->next = node->next;
        else
            head_ = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            tail_ = node->prev;
        node->prev = node->next = nullptr;
        --count_;
    }

    T erase(node_t* node)
    {
        unlink(node);
        T value = std::move(node->value);
        release_node(node);
        return value;
    }

    // Relinks the list in the order that starts at `first` and follows
    // `next_of`; that sequence must hold exactly the nodes of the list.
    template <typename F>
    void relink_in_order(node_t* first, F&& next_of)
    {
        node_t* prev = nullptr;
        for (node_t* n = first; n; n = next_of(n)) {
            n->prev = prev;
            if (prev)
                prev->next = n;
            else
                head_ = n;
            prev = n;
        }
        if (prev)
            prev->next = nullptr;
        else
            head_ = nullptr;
        tail_ = prev;
    }

    // The nodes go back to the pool as one chain, taking its lock once.
    void list_clear()
    {
        node_t* node = head_;
        while (node) {
            node_t* next = node->next;
            node->~node_t();
            *reinterpret_cast<void**>(node) = next;
            node = next;
        }
        if (head_)
            pool_->free_chain(head_, tail_);
        head_ = tail_ = nullptr;
        count_ = 0;
    }

    // Sorts the values in place; the nodes keep their places. The order of
    // equal values is not kept. The scratch array lives on the heap so a long
    // list cannot overflow the stack.
    void list_sort(int (*compare)(const void* a, const void* b))
    {
        if (count_ < 2)
            return;
        std::vector<node_t*> nodes;
        nodes.reserve(count_);
        for (node_t* n = head_; n; n = n->next)
            nodes.push_back(n);
        std::qsort(nodes.data(), nodes.size(), sizeof(node_t*), compare);
        std::vector<T> values;
        values.reserve(count_);
        for (node_t* n : nodes)
            values.push_back(std::move(n->value));
        size_t i = 0;
        for (node_t* n = head_; n; n = n->next)
            n->value = std::move(values[i++]);
    }

    template <typename F>
    void for_each(F&& f) const
    {
        for (node_t* n = head_; n; n = n->next)
            f(n->value);
    }

private:
    node_t* make_node(const T& value)
    {
        void* raw = pool_->alloc_fitting(sizeof(node_t), 16);
        if (!raw)
            ZL_FATAL("List node larger than the nodes of its pool.");
        return new (raw) node_t{nullptr, nullptr, value};
    }

    void release_node(node_t* node)
    {
        node->~node_t();
        pool_->free(node);
    }

    node_t* tail_ = nullptr;
    node_t* head_ = nullptr;
    node_pool_t* pool_;
    uint32_t count_ = 0;
};

}  // namespace zarel
