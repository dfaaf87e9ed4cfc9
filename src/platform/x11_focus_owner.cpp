// Whose window took the keyboard focus, asked of the X server. A dialog of
// our own that takes the focus leaves the program in front, where another
// program's window does not; SDL's focus events tell the two apart by
// nothing, so the window that holds the focus is found and its process read
// from "_NET_WM_PID", which the toolkits (SDL and GTK among them) set on
// every top-level window they make.
#include <X11/Xatom.h>
#include <unistd.h>

#include <optional>

#include "platform/native_window.h"
#include "platform/x11_window.h"

namespace zarel {

namespace {

std::optional<long> process_of(Display* display, Window window, Atom pid_atom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1 && data)
        pid = *reinterpret_cast<const long*>(data);
    if (data)
        XFree(data);
    return pid;
}

// The focus often rests on a child of a top-level window (toolkits keep an
// input window inside their own): the first window up the tree that names
// its process answers.
bool focus_in_process(Display* display, Atom pid_atom)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // A malformed tree must not hold the frame: a desktop nests a few deep.
    constexpr int deepest = 32;
    for (int depth = 0; focus != None && focus != PointerRoot && depth < deepest; ++depth) {
        if (std::optional<long> pid = process_of(display, focus, pid_atom))
            return *pid == long(getpid());
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == root)
            return false;
        focus = parent;
    }
    return false;
}

}  // namespace

bool platform_focus_went_to_own_window(const native_window_t* window)
{
    const std::optional<x11_window_t> x11 = x11_window_of(window);
    if (!x11)
        return false;
    const Atom pid_atom = XInternAtom(x11->display, "_NET_WM_PID", True);
    if (pid_atom == None)
        return false;
    // The focus window can go between two questions about it.
    const x11_error_trap_t trap(x11->display);
    return focus_in_process(x11->display, pid_atom);
}

}  // namespace zarel
