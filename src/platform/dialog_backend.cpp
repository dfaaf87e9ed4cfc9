/*
 * Holds the parts of the dialog interface that do not depend on a back end: text comparison,
 * numbers carried as control text, and the pointer to the back end in use. The number methods
 * format or parse here and reach the control through the virtual set_text and get_text. A getter
 * that returns false leaves its output as it was.
 */
#include "platform/dialog_backend.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zarel {

namespace {

dialog_backend_t* current_dialog_backend = nullptr;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}  // namespace

bool dialog_text_less(std::string_view a, std::string_view b)
{
    // tolower is undefined for a negative value other than EOF, so a char goes through unsigned
    // char first.
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&lower](char x, char y) { return lower(x) < lower(y); });
}

bool dialog_text_starts_with(std::string_view text, std::string_view prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool dialog_backend_t::set_int(dialog_handle_t window, int control, int value)
{
    return set_text(window, control, std::to_string(value));
}

bool dialog_backend_t::get_int(dialog_handle_t window, int control, int& out) const
{
    std::string text;
    if (!get_text(window, control, text))
        return false;
    std::string_view number = trimmed(text);
    // from_chars takes a leading minus but no plus, so a plus is dropped here: " +12 " gives 12.
    // "12a" fails below because parsing stops before the end.
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    int value = 0;
    const auto [end, result] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || result != std::errc() || end != number.data() + number.size())
        return false;
    out = value;
    return true;
}

bool dialog_backend_t::set_float(dialog_handle_t window, int control, float value)
{
    char text[64];
    // The largest float has 39 digits before the point; with sign, point, five decimals and the
    // closing zero that makes 47 bytes, so 64 are enough.
    std::snprintf(text, sizeof text, "%#.5f", double(value));
    return set_text(window, control, text);
}

bool dialog_backend_t::get_float(dialog_handle_t window, int control, float& out) const
{
    std::string text;
    if (!get_text(window, control, text))
        return false;
    const std::string number(trimmed(text));
    if (number.empty())
        return false;
    // strtod's own forms (hexadecimal, "inf", "nan") are no numbers a map
    // maker types; only digits, a sign, a point and an exponent are taken.
    for (char c : number)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
            return false;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // The test is made on the float, since 1e39 fits a double but is too large for a float.
    if (end != number.c_str() + number.size() || !std::isfinite(float(value)))
        return false;
    out = float(value);
    return true;
}

dialog_backend_t* dialog_backend()
{
    return current_dialog_backend;
}

dialog_backend_t* set_dialog_backend(dialog_backend_t* backend)
{
    // The former pointer is handed back so that a caller can put it in place again; nothing is
    // deleted here.
    dialog_backend_t* previous = current_dialog_backend;
    current_dialog_backend = backend;
    return previous;
}

}  // namespace zarel
