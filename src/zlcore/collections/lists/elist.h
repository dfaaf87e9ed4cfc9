// Intrusive doubly linked list. Every element carries its own link pairs and
// picks one by index; the list object is its own head and tail sentinel, so
// linking and unlinking never test for the ends.
#pragma once

namespace zarel {

template <typename T>
struct elist_node_t {
    elist_node_t* next = nullptr;
    elist_node_t* prev = nullptr;
    T* owner = nullptr;

    bool is_linked() const { return next != nullptr; }
    void unlink()
    {
        if (!next)
            return;
        next->prev = prev;
        prev->next = next;
        next = prev = nullptr;
    }
};

// I: which link pair of T (T::links[I]) the list threads.
template <typename T, unsigned I>
class elist_t {
public:
    using node_t = elist_node_t<T>;

    elist_t() { head_.next = head_.prev = &head_; }
    elist_t(const elist_t&) = delete;
    elist_t& operator=(const elist_t&) = delete;
    // Leaves the elements unlinked.
    ~elist_t() { clear(); }

    bool empty() const { return head_.next == &head_; }
    T* first() const { return head_.next->owner; }
    T* last() const { return head_.prev->owner; }
    // Null after the last element.
    static T* next_of(T* element) { return element->links[I].next->owner; }

    void push_back(T* element)
    {
        node_t& node = element->links[I];
        node.owner = element;
        node.prev = head_.prev;
        node.next = &head_;
        head_.prev->next = &node;
        head_.prev = &node;
    }
    // Moves an element that may be linked (in this list or not) to the front.
    void push_front(T* element)
    {
        node_t& node = element->links[I];
        node.unlink();
        node.owner = element;
        node.next = head_.next;
        node.prev = &head_;
        head_.next->prev = &node;
        head_.next = &node;
    }
    static void remove(T* element) { element->links[I].unlink(); }
    static bool contains_node(const T* element) { return element->links[I].is_linked(); }

    void clear()
    {
        while (!empty())
            head_.next->unlink();
    }

private:
    node_t head_;
};

}  // namespace zarel
