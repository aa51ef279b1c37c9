/*
 * Keeps the starter skills as a table fixed at compile time and hands it out as a read-only span.
 * Nothing here touches the database: storing the rows is left to the caller, who finds in each
 * entry its id, texts, popover flag and position. The ids are constants, so a given starter skill
 * has the same id in each database filled from this table, and changing one here would make it a
 * different skill from the row already stored elsewhere. The table has no mutable state and needs
 * no set-up call before use.
 */
#include "db/skills_seed.hpp"

#include <array>

namespace quillo {

namespace {
// Each entry follows the member order of SeededSkill, ending with the popover flag and the
// position. The array size must change with the list: a 22nd entry would not compile, while one
// entry too few leaves a last element of empty texts and zeros. Positions ascend but are not
// consecutive: they run from 0 to 4, then from 10 to 25, where each equals the last digits of its
// id. Only the first two entries have the popover flag set. Adjacent pieces of a prompt are joined
// with nothing between them, so a piece that breaks between words must keep its trailing space.
constexpr std::array<SeededSkill, 21> kSkills{{
    {"00000000-0000-7000-8000-000000000001", "Summarize", "Sparkles", "\u2728",
     "Summarize the user's text in 3-5 concise bullet points. Be terse. No preamble.", 1, 0},
    {"00000000-0000-7000-8000-000000000002", "Translate to English", "Languages", "\U0001F310",
     "Translate the user's text to natural English. If already English, paraphrase clearly. Output only the "
     "translation.",
     1, 1},
    {"00000000-0000-7000-8000-000000000003", "Improve writing", "Pencil", "\u270D\uFE0F",
     "Rewrite the user's text in clearer, more concise prose while preserving meaning and tone. Output only the "
     "rewritten text.",
     0, 2},
    {"00000000-0000-7000-8000-000000000004", "Email reply draft", "Mail", "\U0001F4E7",
     "Draft a short, professional email reply to the user's text. Match the input language. Output only the reply.",
     0, 3},
    {"00000000-0000-7000-8000-000000000005", "Explain like I'm 5", "Baby", "\U0001F9D2",
     "Explain the user's text simply, as if to a curious 10-year-old. Use plain language and analogies. 3-6 short "
     "paragraphs.",
     0, 4},
    {"00000000-0000-7000-8000-000000000010", "TL;DR", "FileDigit", "",
     "Compress the user's text into a single tight paragraph (max 60 words) that preserves the key insight. No "
     "bullets, no preamble.",
     0, 10},
    {"00000000-0000-7000-8000-000000000011", "Action items", "CheckSquare", "",
     "Extract concrete action items from the user's text. Output a markdown checklist (- [ ] ...) with one task per "
     "line. Each item starts with an imperative verb. Skip vague or aspirational sentences.",
     0, 11},
    {"00000000-0000-7000-8000-000000000012", "Bug report", "Bug", "",
     "Turn the user's raw text or log into a structured bug report:\n\n## Summary\n## Steps to reproduce\n## "
     "Expected\n## Actual\n## Notes / logs\n\nFill in every section using only information from the input. If a "
     "section can't be filled, write \"(not provided)\".",
     0, 12},
    {"00000000-0000-7000-8000-000000000013", "PRD scaffold", "ClipboardList", "",
     "Expand the user's idea into a one-page product brief in markdown:\n\n# {{title}}\n\n## Problem\n## "
     "Audience\n## Goal\n## Non-goals\n## Proposed solution\n## Open questions\n\nKeep each section terse (2-5 "
     "lines). Use only information present or directly implied; mark gaps with \"(TBD)\".",
     0, 13},
    {"00000000-0000-7000-8000-000000000014", "Make a table", "Table", "",
     "Restructure the user's text as a clean markdown table. Identify columns from the content (e.g. item, "
     "attribute, value). Output ONLY the markdown table, no extra prose.",
     0, 14},
    {"00000000-0000-7000-8000-000000000015", "Pros & cons", "Scale", "",
     "Produce a two-column markdown table titled \"Pros\" and \"Cons\" analyzing the subject in the user's text. "
     "3-5 entries per column. Be honest and balanced; include real downsides.",
     0, 15},
    {"00000000-0000-7000-8000-000000000016", "Steelman it", "Shield", "",
     "Make the strongest possible version of the argument in the user's text. Restate it in 4-6 sentences with "
     "the most charitable framing, the best supporting evidence, and the most generous interpretation. Then add "
     "one sentence noting the weakest link.",
     0, 16},
    {"00000000-0000-7000-8000-000000000017", "Tone: formal", "Briefcase", "",
     "Rewrite the user's text in a polished, professional tone suitable for business correspondence. Preserve all "
     "meaning. Output only the rewritten text.",
     0, 17},
    {"00000000-0000-7000-8000-000000000018", "Tone: casual", "Smile", "",
     "Rewrite the user's text in a warm, conversational tone \u2014 like a friendly Slack message. Preserve "
     "meaning. Use contractions; avoid corporate jargon. Output only the rewritten text.",
     0, 18},
    {"00000000-0000-7000-8000-000000000019", "Code review", "Code", "",
     "Act as a senior engineer. Review the code in the user's text. Be terse and specific.\n\nFormat:\n## What's "
     "good\n- ...\n## Concerns\n- file:line \u2014 what / why / suggestion\n## Optional improvements\n- "
     "...\n\nFocus on correctness, edge cases, and clarity. Skip style nits unless they hide bugs.",
     0, 19},
    {"00000000-0000-7000-8000-000000000020", "Explain SQL", "Database", "",
     "Explain what the SQL query in the user's text does, in plain English. Cover: tables touched, filters, "
     "joins, what the result represents, and any performance concerns. 4-8 sentences.",
     0, 20},
    {"00000000-0000-7000-8000-000000000021", "Calendar invite", "Calendar", "",
     "Extract meeting details from the user's text and output a structured invite:\n\n**Title:**\n**When:** "
     "(ISO 8601 datetime, infer year if missing)\n**Duration:**\n**Attendees:**\n**Location / "
     "link:**\n**Agenda:** (bullets)\n\nMark missing fields with \"(not provided)\".",
     0, 21},
    {"00000000-0000-7000-8000-000000000022", "Decision log entry", "BookOpen", "",
     "Format the user's text as a decision-journal entry:\n\n## Decision\n## Date\n## Context\n## Options "
     "considered\n## What we picked & why\n## How we'll know if it was right\n\nUse only information from the "
     "input; mark unfilled fields \"(TBD)\".",
     0, 22},
    {"00000000-0000-7000-8000-000000000023", "Test cases", "TestTube", "",
     "From the spec or code in the user's text, generate a markdown checklist of test cases. Cover happy paths, "
     "edge cases, error paths, and boundary values. One line per case, imperative phrasing.",
     0, 23},
    {"00000000-0000-7000-8000-000000000024", "Regex from words", "Wand2", "",
     "Convert the user's natural-language description into a regular expression. Output a single fenced code "
     "block with the regex and a one-line explanation underneath. Use POSIX/PCRE-compatible syntax.",
     0, 24},
    {"00000000-0000-7000-8000-000000000025", "Mermaid diagram", "GitGraph", "",
     "Turn the user's text into a Mermaid diagram (flowchart, sequenceDiagram, or classDiagram \u2014 whichever "
     "fits best). Output a single fenced code block beginning with ```mermaid. No extra prose.",
     0, 25},
}};
}  // namespace

// The span points straight into kSkills, which has static storage, so the span and the
// string_views inside it stay valid for the whole run and no text is copied. As the table is
// constexpr, a call made during static initialization also finds it filled. An index into the span
// is not a position: element 5 is "TL;DR" with position 10, so a caller must take the position
// from the entry and not from a loop counter. The length comes from the array and follows it when
// a skill is added.
std::span<const SeededSkill> seeded_skills() { return kSkills; }

}  // namespace quillo
