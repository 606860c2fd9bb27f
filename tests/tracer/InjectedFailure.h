#ifndef TESTS_TRACER_INJECTEDFAILURE_H
#define TESTS_TRACER_INJECTEDFAILURE_H

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"

// Failing system calls injected into a program with strace (its
// -e inject), one call at a time, to see what the program makes of each.

// One kind of system call to make fail, as a test parameter.
struct FailingCall
{
  const char* call;
  // Whether every failure of the call on the output (its temporary file,
  // its name) must end the run. A close of the output check's probe and an
  // open of the old output to read its flags may fail harmlessly.
  bool fatalOnTheOutput;
};

inline void PrintTo(const FailingCall& c, std::ostream* out)
{
  *out << c.call;
}

// Names a test instance after its call.
struct NameOfFailingCall
{
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const
  {
    return info.param.call;
  }
};

// What a program says when the sync of the output's folder after the
// rename failed: the new file then stands under the name.
inline constexpr const char* kFolderNotSynced = "its folder could not be synced to the disk";

// Whether strace is installed and may trace here (a container may forbid
// ptrace); when not, why, for the test's skip message.
bool StraceCanInject(std::string& why);

// The program's calls of `call` (lseek, write, ..., or several as
// "renameat,fsync") in a run with the given
// input, all its threads counted, one line each as strace shows them, with
// the paths of the files their descriptors stand for; empty when strace
// fails.
std::vector<std::string> TraceSystemCalls(const std::string& call,
                                          const std::vector<std::string>& argv,
                                          const std::string& input,
                                          const std::filesystem::path& workDir);

// Whether a traced call's line names `file`: one of its descriptors stands
// for it, or a path argument holds it (the data a call reads or writes does
// not count).
bool CallNamesFile(const std::string& line, const std::string& file);

// The numbers (from 1) of the traced calls to make fail: every call whose
// line names `file` (its descriptor or its path), and every `stride`-th of
// the others (those of the program's start, its input and its printed
// lines). Calls on pipes are left out: the sanitizers' runtime makes them.
std::vector<int> CallsToFail(const std::vector<std::string>& calls, const std::string& file,
                             int stride);

// Runs the program with its `nth` call of `call` failing with `error` (a
// name such as EIO); the calls before and after it run as usual. An `nth`
// of 0 makes every call of `call` fail.
ProcessResult RunWithFailingCall(const std::string& call, int nth, const std::string& error,
                                 const std::vector<std::string>& argv, const std::string& input,
                                 const std::filesystem::path& workDir, int timeoutSeconds);

// Runs the program with every call of `call` delayed by the given time, so
// that what it does around those calls takes long enough for another
// program to run in between.
ProcessResult RunWithSlowCall(const std::string& call, int delayMicroseconds,
                              const std::vector<std::string>& argv, const std::string& input,
                              const std::filesystem::path& workDir, int timeoutSeconds);

// Runs the program, stopped (strace delivers it SIGSTOP) as it first opens
// `file`, named as the program names it; `whilePaused` runs while it stands
// still, then the program goes on. A pause on a call, not a race: what
// `whilePaused` does surely happens between what the program did before
// that open and what it does after. `paused` says whether it ever stopped
// there (when not, `whilePaused` did not run).
ProcessResult RunPausedAtFirstOpen(const std::string& file,
                                   const std::function<void()>& whilePaused, bool& paused,
                                   const std::vector<std::string>& argv, const std::string& input,
                                   const std::filesystem::path& workDir, int timeoutSeconds);

#endif
