// The process entry: the command line, the pipe-name prefix and the pipe
// name, and the serving loop that waits for the peer's render request.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravlin {

// Capacity of the pipe-number field, terminator included.
constexpr size_t kPipeNumberCapacity = 20;
// Capacity of a pipe name: the prefix, "xps", a 32-bit number and "pipe".
constexpr size_t kPipeNameCapacity = 80;
// Serving attempts before the program gives up on the peer.
constexpr int kMaxServingAttempts = 10;

// The job's fields from the command line: `input` and `info` take paths
// (platform::kPathCapacity units each), `number` the pipe-number field
// (kPipeNumberCapacity units); every field is cut to its capacity - 1.
// Three or more arguments give the fields one each (a fourth is the sheet
// plan's, further ones are ignored); a single argument is split on its first two "/", the number
// being all that follows the second. False, with the fields undefined, when
// the command line names no job: no argument, two arguments, or a single one
// with fewer than two "/".
bool split_command_line(int argc, const char16_t* const* argv, char16_t* input, char16_t* info,
                        char16_t* number);

// The pipe number in `field` by the rules of atoi: leading white space, one
// optional sign, then decimal digits up to the first other unit; 0 without
// digits. Values beyond the 32-bit range are held at its ends.
int32_t parse_pipe_number(const char16_t* field);

// The pipe-name prefix for a program at `exe_path`: the path loses its last 7
// units (the length of "dravlin"), and of the rest the part after the last
// "/" is kept, cut to kPrefixCapacity - 1 units; empty when no "/" remains.
void build_prefix(const char16_t* exe_path, char16_t* prefix_out);

// "<prefix>xps<number>pipe" into `name` (kPipeNameCapacity units).
void build_pipe_name(const char16_t* prefix_text, int32_t number, char16_t* name);

// Serves the pipe `pipe_name` for at most kMaxServingAttempts connections:
// refused first messages begin a new attempt, a render request hands the job
// to the renderer and ends the loop.
void serve_pipe(const char16_t* pipe_name);

// The process entry: sets g_szInputFileName, g_szInfoFileName and prefix from
// the command line and the program's own path, and g_szSheetPlanFileName
// from a fourth argument (`dravlin XPS INFO NUMBER SHEETS`), then serves the
// pipe. Always 0.
int wmain(int argc, const char16_t* const* argv);

}  // namespace dravlin
