#pragma once
// Reading notes' Markdown: wiki links, unchecked to-do items, and the Unicode case folding that
// links are matched by.
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// The texts of the wiki links "[[text]]" of a note, left to right and without overlap. The text
// is one or more characters none of which is "]" (line breaks allowed).
std::vector<std::string_view> wiki_link_texts(std::string_view content);

// The items of the unchecked to-do lines of a note: a line that starts with "-" or "*", then any
// white space, "[", exactly one white-space character, "]", any white space, and at least one
// character up to the end of the line. The white space may run over line breaks; the item keeps
// its trailing white space (a carriage return included).
std::vector<std::string> unchecked_todo_items(std::string_view content);

// Full Unicode lower-casing of UTF-8 text.
std::string unicode_lower(std::string_view text);

}  // namespace quillo
