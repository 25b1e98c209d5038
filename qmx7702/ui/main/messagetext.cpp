/*
 * Replaces the placeholders in one pass from left to right, without checking that "%s" or "%d"
 * suits the value.
 */
#include "ui/main/messagetext.h"

std::string FillMessage(std::string text, const std::vector<std::string>& values) {
    std::size_t from = 0;
    for (const std::string& value : values) {
        std::size_t at = text.find('%', from);
        while (at != std::string::npos && at + 1 < text.size() && text[at + 1] != 's' && text[at + 1] != 'd')
            at = text.find('%', at + 1);
        if (at == std::string::npos || at + 1 >= text.size())
            break;
        text.replace(at, 2, value);
        // Searching on behind the inserted value keeps a "%s" inside a path from being filled.
        from = at + value.size();
    }
    return text;
}
