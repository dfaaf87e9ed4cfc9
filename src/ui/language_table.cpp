/*
 * Turns "key = text" source lines into entries, then into the `.def` text of the table and its
 * scrambled form. The parser does the checking: the writing functions put keys and texts out as
 * they are, so entries built any other way must already obey the same rules.
 */
#include "ui/language_table.h"

#include <unordered_set>

#include "ufs/cipher_stream.h"

namespace zarel {

namespace {
std::string trimmed(const std::string& text)
{
    // Dropping "\r" as well lets a source with CR LF line ends parse the same.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool valid_key(const std::string& key)
{
    if (key.empty())
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}
}  // namespace

// On false, out still holds the entries read before the fault.
bool parse_language_source(const std::string& source, std::vector<language_entry_t>& out, std::string& error)
{
    out.clear();
    std::unordered_set<std::string> keys;
    size_t start = 0;
    // With <=, a source ending in a newline gives one last empty line, which is skipped: "a=1\n"
    // has size 4, so start 4 is read and start 5 ends the loop.
    for (uint32_t number = 1; start <= source.size(); ++number) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        const std::string line = trimmed(source.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // The first '=' splits the line: "a = b = c" gives the key "a" and the text "b = c". An
        // empty text is accepted.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error = "line " + std::to_string(number) + ": no '=' after the key";
            return false;
        }
        language_entry_t entry{trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))};
        if (!valid_key(entry.key)) {
            error = "line " + std::to_string(number) + ": the key '" + entry.key +
                    "' is not made of lower-case letters, digits and '_'";
            return false;
        }
        if (entry.text.find('"') != std::string::npos) {
            error = "line " + std::to_string(number) + ": a text cannot hold a double quote";
            return false;
        }
        if (!keys.insert(entry.key).second) {
            error = "line " + std::to_string(number) + ": the key '" + entry.key + "' is given twice";
            return false;
        }
        out.push_back(std::move(entry));
    }
    return true;
}

// An entry with key "play" and text "Play" becomes a tab, then play: "Play".
std::string language_table_text(const std::vector<language_entry_t>& entries)
{
    std::string text = std::string("def ") + language_table_object + "\n{\n";
    for (const language_entry_t& entry : entries)
        text += "\t" + entry.key + ": \"" + entry.text + "\"\n";
    text += "}\n";
    return text;
}

std::string encode_language_table(const std::vector<language_entry_t>& entries)
{
    return cipher_scramble(language_table_text(entries), language_table_cipher_parameter);
}

}  // namespace zarel
