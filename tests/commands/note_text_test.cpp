/*
 * Checks the text helpers behind notes and attachments on literal strings, without a harness or
 * database: wiki links, unchecked items, lower-casing and file names.
 */
#include <gtest/gtest.h>

#include "commands/note_attachments.hpp"
#include "commands/note_text.hpp"

namespace quillo {
namespace {

// A link needs at least one character and may hold anything but "]". So "[[]]" gives nothing, "[[
// ]]" gives a space, and "[[[x]]" gives "[x", the third bracket being part of the text.
TEST(NoteText, WikiLinksAreBracketedRunsWithoutAClosingBracket) {
  struct Case {
    const char* content;
    std::vector<std::string_view> links;
  } cases[] = {
      {"[[a]] and [[b c]]", {"a", "b c"}},
      {"[[a]b]]", {}},
      {"[[[x]]", {"[x"}},
      {"[[]] [[ ]]", {" "}},
      {"[[two\nlines]]", {"two\nlines"}},
      {"[[a]] [[a]]", {"a", "a"}},
      {"[[open", {}},
      {"[[a]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wiki_link_texts(c.content), c.links) << c.content;
}

// White space after the box may include line breaks. In "- [ ]\n- [ ] b" the empty first box
// therefore takes the whole second line as its text.
TEST(NoteText, UncheckedItemsMayFollowWhiteSpaceAcrossLines) {
  EXPECT_EQ(unchecked_todo_items("- [ ]  \n"), std::vector<std::string>{" "});
  EXPECT_EQ(unchecked_todo_items("- [\u3000] wide box"), std::vector<std::string>{"wide box"});
  EXPECT_EQ(unchecked_todo_items("-\n[ ] x"), std::vector<std::string>{"x"});
  EXPECT_EQ(unchecked_todo_items("- [ ]\n\n"), std::vector<std::string>{});
  EXPECT_EQ(unchecked_todo_items("- [ ]\n- [ ] b"), std::vector<std::string>{"- [ ] b"});
  EXPECT_EQ(unchecked_todo_items(""), std::vector<std::string>{});
}

TEST(NoteText, LowerCasingIsUnicodeWide) {
  EXPECT_EQ(unicode_lower("\u00c9T\u00c9 Plan"), "\u00e9t\u00e9 plan");
  EXPECT_EQ(unicode_lower("\u0394\u0399\u039a"), "\u03b4\u03b9\u03ba");
  EXPECT_EQ(attachment_mime_type("IMAGE.PNG"), "image/png");
  // Two characters, of two and four bytes, give two underscores.
  EXPECT_EQ(sanitize_attachment_name("a\u00e9\U0001F600b"), "a__b");
}

}  // namespace
}  // namespace quillo
