#pragma once
// Argument objects many commands share, read whole by read_call_args and named on their rows.
#include <string>

#include "model/record_description.hpp"

namespace quillo {

struct IdArgs {
  std::string id;
};
QUILLO_DESCRIBE_CALL(IdArgs, QUILLO_ARG(IdArgs, id, "id"));

struct NoteRefArgs {
  std::string note_id;
};
QUILLO_DESCRIBE_CALL(NoteRefArgs, QUILLO_ARG(NoteRefArgs, note_id, "noteId"));

// Two days, "YYYY-MM-DD", the first read first.
struct DayRangeArgs {
  std::string start;
  std::string end;
};
QUILLO_DESCRIBE_CALL(DayRangeArgs, QUILLO_ARG(DayRangeArgs, start, "start"), QUILLO_ARG(DayRangeArgs, end, "end"));

struct TextArgs {
  std::string text;
};
QUILLO_DESCRIBE_CALL(TextArgs, QUILLO_ARG(TextArgs, text, "text"));

// A new record's input, or a stored one's id and patch: each area describes the ones it reads
// (QUILLO_DESCRIBE_INPUT, QUILLO_DESCRIBE_PATCH).
template <class I>
struct InputArgs {
  I input;
};
template <class P>
struct PatchArgs {
  std::string id;
  P patch;
};
#define QUILLO_DESCRIBE_INPUT(I) QUILLO_DESCRIBE_CALL(InputArgs<I>, QUILLO_ARG(InputArgs<I>, input, "input"))
#define QUILLO_DESCRIBE_PATCH(P) \
  QUILLO_DESCRIBE_CALL(PatchArgs<P>, QUILLO_ARG(PatchArgs<P>, id, "id"), QUILLO_ARG(PatchArgs<P>, patch, "patch"))

}  // namespace quillo
