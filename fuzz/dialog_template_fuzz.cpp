// Reads arbitrary bytes as an editor dialog template. A template that reads
// must write a text that reads back to the same template and writes the
// same bytes again, and is then opened on the scripted back end and worked
// as a map maker would: every control filled, clicked, typed into, picked,
// dragged and drawn. A refused template is logged through the editor's
// reader, as the editor reports it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/dialog_template.h"
#include "platform/scripted_dialog_backend.h"

namespace {

using namespace zarel;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "dialog_template: %s\n", what);
    std::abort();
}

// Closes the window from inside its own events now and then, as a dialog's
// OK and Cancel do.
struct worked_dialog_t final : dialog_events_t {
    scripted_dialog_backend_t* backend = nullptr;
    dialog_handle_t window = 0;
    int events = 0;
    void on_init(dialog_handle_t handle) override { window = handle; }
    void on_command(int control, int) override
    {
        if (control == 1 || control == 2) {
            backend->end_modal(window, control);
            backend->destroy(window);
        }
        ++events;
    }
    void on_scroll(int, int) override { ++events; }
    void on_draw_item(const dialog_draw_t& draw) override
    {
        draw.canvas->polyline({{0, 0}, {draw.canvas->width(), draw.canvas->height()}}, 0);
        ++events;
    }
    void on_close() override {}
    void on_activate() override {}
    void on_destroy() override { window = 0; }
};

void work(const dialog_template_t& dialog)
{
    scripted_dialog_backend_t backend;
    worked_dialog_t events;
    events.backend = &backend;
    const dialog_handle_t window = backend.create_modeless(dialog, events, 0, 0);
    if (!window)
        fail("a template that reads does not open");
    for (const dialog_control_t& control : dialog.controls) {
        if (control.id == -1)
            continue;
        backend.add_entry(window, control.id, control.label, control.id);
        backend.add_entry(window, control.id, " None", -1);
        backend.set_check(window, control.id, dialog_check_t::indeterminate);
        backend.set_range(window, control.id, 0, 255);
        backend.redraw(window, control.id);
        backend.type(window, control.id, control.label);
        backend.pick(window, control.id, 1);
        backend.leave(window, control.id);
        backend.drag(window, control.id, 300);
        backend.click(window, control.id);
        float value = 0;
        backend.get_float(window, control.id, value);
        if (backend.find_prefix(window, control.id, control.label) < -1)
            fail("a prefix found before the first entry");
    }
    backend.destroy(window);
    if (backend.window_count() != 0)
        fail("a window left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::quiet_handler_t quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    dialog_template_t dialog;
    if (!load_dialog_template(text, "fuzz.dlg", dialog))
        return 0;
    std::string error;
    const std::string written = write_dialog_template(dialog, error);
    if (written.empty())
        fail("a template that reads does not write");
    dialog_template_t again;
    if (!read_dialog_template(written, again, error) || !(again == dialog))
        fail("a written template reads back otherwise");
    if (write_dialog_template(again, error) != written)
        fail("a template writes other bytes the second time");
    work(dialog);
    return 0;
}
