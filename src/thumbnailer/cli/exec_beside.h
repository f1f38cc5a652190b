#pragma once

namespace mtn {

// The programs mtn is made of, all in one folder: mtn hands a call to the sheet maker, or first to the
// skip pass when it asks for --skip-existing, each by exec, so the process stays the one that was started.
inline constexpr char kMakerName[] = "mtn-maker";
inline constexpr char kSkipPassName[] = "mtn-skip";

// Replaces this process by the program of that name beside this one (links followed: tarnwick-mtn on
// the PATH is a link to mtn), with these arguments; argv[0] stays, so the program names itself as it
// was called. Returns only when it cannot, having said why on stderr: the exit status then.
int ExecBeside(const char* name, char** argv);

} // namespace mtn
