/*
 * Keeps a definition file's parsed document as the data of its resource item. load() reads the
 * text through cipher_read_file, parses it and hangs the document on the item; unload() deletes it
 * again. reload() goes through load() too, but keeps the previous document until the new one has
 * parsed. The data pointer and the resident flag change together in all three.
 */
#include "render/def_unit.h"

#include <string>

#include "render/render_library_guard.h"
#include "system/resource_item.h"
#include "ufs/cipher.h"
#include "zlcore/zlutils/def_document.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(def_u, "def")

namespace {

// The folder of a file name: up to its last separator, empty when it has
// none or only a leading one.
std::string directory_of(const std::string& name)
{
    const size_t separator = name.find_last_of("/\\");
    if (separator == std::string::npos || separator == 0)
        return std::string();
    return name.substr(0, separator);
}

}  // namespace

void def_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    vprocess::add_dependant_chain(render_library_guard());
    bound->flags |= item_lru_disallowed;
}

void def_u::unbind_item(c_item_t* bound)
{
    vprocess::release_dependant_chain(render_library_guard());
    resource_unit_u::unbind_item(bound);
}

bool def_u::load()
{
    if (!item)
        return false;
    const std::string name = item->name().c_str();
    cipher_text_t text = cipher_read_file(name.c_str());
    if (!text)
        return false;
    auto* document = new def_document_t(item->has_flag(item_private));
    if (!document->parse_buffer(cipher_text_length(text.get()), cipher_text_data(text.get()),
                                directory_of(name).c_str(), name.c_str())) {
        delete document;
        return false;
    }
    item->data = document;
    item->flags |= item_memory_valid;
    return true;
}

void def_u::unload()
{
    if (!item)
        return;
    delete static_cast<def_document_t*>(item->data);
    item->data = nullptr;
    item->flags &= ~uint32_t(item_memory_valid);
}

int32_t def_u::reload()
{
    if (!item || !item->has_flag(item_memory_valid))
        return reload_done;
    // A fix means somebody holds the data pointer, and the swap below would delete the document
    // under them.
    if (item->fix_count > 0)
        return reload_locked;
    auto* old = static_cast<def_document_t*>(item->data);
    item->data = nullptr;
    item->flags &= ~uint32_t(item_memory_valid);
    // load() writes to the item only after a full parse, so after a failure the old pointer and
    // flag go back as they were.
    if (!load()) {
        item->data = old;
        item->flags |= item_memory_valid;
        return reload_failed;
    }
    delete old;
    return reload_done;
}

}  // namespace zarel
