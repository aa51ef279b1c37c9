/*
 * Prepares search text for FTS5 and finds the titles that equal it. fts_words cuts text into words
 * for both uses: fts_query keeps quoted prefix terms for the general match and case-folded words
 * for comparing titles. exact_title_rows lets the index narrow the rows by phrase, then same_title
 * decides on each one.
 */
#include "db/fts.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

#include "db/statements.hpp"
#include "model/utf8.hpp"

namespace quillo {

std::vector<std::string> fts_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    // A moved-from string has no promised content, so it is emptied before the next word.
    word.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t ws = unicode_white_space_at(text, i)) {
      flush();
      i += ws;
      continue;
    }
    // A dropped character does not split the word: say"hi" becomes sayhi.
    if (text[i] != '"' && text[i] != '\0') word.push_back(text[i]);
    ++i;
  }
  flush();
  return words;
}

std::vector<std::string> fts_prefix_terms(std::string_view text) {
  std::vector<std::string> terms;
  for (auto& word : fts_words(text)) terms.push_back("\"" + word + "\"*");
  return terms;
}

std::string fts_match_text(std::string_view query) {
  std::string out;
  for (const auto& term : fts_prefix_terms(query)) {
    // FTS5 reads a space between terms as AND, so a row must match them all.
    if (!out.empty()) out.push_back(' ');
    out += term;
  }
  return out;
}

bool FtsQuery::same_title(std::string_view title) const {
  // Without the first test, a title with no words would equal an empty query.
  return !folded_words.empty() && fts_words(fold(title)) == folded_words;
}

FtsQuery fts_query(std::string_view query, FtsQuery::Fold fold) {
  return FtsQuery{.match = fts_match_text(query), .folded_words = fts_words(fold(query)), .fold = fold};
}

Result<std::vector<std::int64_t>> exact_title_rows(Connection& conn, std::string_view fts_table, std::string_view table,
                                                   const FtsQuery& query) {
  std::vector<std::int64_t> rows;
  if (query.folded_words.empty()) return rows;
  // One quoted phrase at the title's start: the words lost their quotes, so none of them is syntax.
  std::string phrase = "title : ^\"";
  // The words buy and milk give title : ^"buy milk".
  for (std::size_t i = 0; i < query.folded_words.size(); ++i) {
    if (i > 0) phrase.push_back(' ');
    phrase += query.folded_words[i];
  }
  phrase.push_back('"');
  std::string fts(fts_table), base(table);
  QTRY(db_run_stmt(conn,
                   Stmt("SELECT b.rowid, b.title FROM " + base + " b WHERE b.rowid IN (SELECT rowid FROM " + fts +
                        " WHERE " + fts + " MATCH ?1) ORDER BY b.rowid")
                       .text(std::move(phrase)),
                   [&](sqlite3_stmt* st) {
                     const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                     std::string_view title = text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(st, 1)))
                                                   : std::string_view();
                     // The phrase also matches longer titles such as "buy milk today"; this
                     // comparison leaves them out.
                     if (query.same_title(title)) rows.push_back(sqlite3_column_int64(st, 0));
                   }));
  return rows;
}

}  // namespace quillo
