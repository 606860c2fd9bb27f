#include "InjectedFailure.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace
{
const char* const kStrace = "/usr/bin/strace";
const char* const kSetarch = "/usr/bin/setarch";

// Whether programs can be run with a fixed address layout here.
bool FixedLayoutPossible()
{
  static const bool possible =
      std::filesystem::exists(kSetarch) &&
      std::system((std::string(kSetarch) + " -R /bin/true 2>/dev/null").c_str()) == 0;
  return possible;
}

std::vector<std::string> Traced(const std::vector<std::string>& options,
                                const std::vector<std::string>& argv)
{
  // A fixed address layout (setarch -R): the sanitizers' runtime reads
  // /proc/self/maps, whose length follows the layout, so without it the
  // calls of the traced run and of the injected run could be numbered apart.
  std::vector<std::string> traced;
  if (FixedLayoutPossible())
    traced = {kSetarch, "-R"};
  traced.insert(traced.end(), {kStrace, "-f", "-qq", "--seccomp-bpf"});
  traced.insert(traced.end(), options.begin(), options.end());
  traced.insert(traced.end(), argv.begin(), argv.end());
  return traced;
}
} // namespace

bool StraceCanInject(std::string& why)
{
  if (!std::filesystem::exists(kStrace))
  {
    why = "strace is not installed";
    return false;
  }
  const ProcessResult probe =
      RunProgram(Traced({"-o", "/dev/null", "-e", "inject=getpid:error=EIO"}, {"/bin/true"}), "",
                 std::filesystem::temp_directory_path(), 30);
  if (!probe.exited || probe.status != 0)
  {
    why = "strace cannot trace here: " + probe.err;
    return false;
  }
  return true;
}

std::vector<std::string> TraceSystemCalls(const std::string& call,
                                          const std::vector<std::string>& argv,
                                          const std::string& input,
                                          const std::filesystem::path& workDir)
{
  const std::filesystem::path log = workDir / ".strace-calls";
  const ProcessResult run =
      RunProgram(Traced({"-y", "-o", log.string(), "-e", "trace=" + call}, argv), input, workDir, 300);
  std::vector<std::string> calls;
  if (!run.exited)
    return calls;
  // A call that another thread interrupts shows as "call(... <unfinished
  // ...>" and a later "<... call resumed>": the first line counts it.
  std::vector<std::string> names;
  std::stringstream list(call);
  for (std::string name; std::getline(list, name, ',');)
    names.push_back(name + "(");
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    for (const std::string& name : names)
      if (line.find(name) != std::string::npos)
      {
        calls.push_back(line);
        break;
      }
  std::filesystem::remove(log);
  return calls;
}

bool CallNamesFile(const std::string& line, const std::string& file)
{
  // "pid call(fd</path>, ...": the paths of descriptors are in angle
  // brackets; the quoted arguments are paths too, except the data of reads
  // and writes.
  const std::size_t open = line.find('(');
  if (open == std::string::npos)
    return false;
  const std::string call = line.substr(line.rfind(' ', open) + 1, open - line.rfind(' ', open) - 1);
  const bool carriesData = call == "write" || call == "read";
  bool quoted = false;
  std::string named;
  for (std::size_t i = open; i < line.size(); ++i)
  {
    if (line[i] == '"' && line[i - 1] != '\\')
      quoted = !quoted;
    else if (line[i] == '<' && !quoted)
    {
      const std::size_t end = line.find('>', i);
      named += line.substr(i, end - i) + "\n";
      i = end == std::string::npos ? line.size() : end;
    }
    else if (quoted && !carriesData)
      named += line[i];
  }
  return named.find(file) != std::string::npos;
}

namespace
{
// The sanitizers' runtime reads the process's own environment, command line
// and memory map from /proc at start; a failed read there makes it drop its
// options (leak checks come back on and end the run with status 1 under
// strace): that tests the runtime, not the program. The programs under test
// read none of these files.
bool ReadByTheRuntime(const std::string& call)
{
  const std::size_t proc = call.find("</proc/");
  if (proc == std::string::npos)
    return false;
  const std::size_t end = call.find('>', proc);
  const std::string path = call.substr(proc + 1, end == std::string::npos ? end : end - proc - 1);
  for (const char* own : {"/environ", "/cmdline", "/maps"})
    if (path.size() > std::string(own).size() &&
        path.compare(path.size() - std::string(own).size(), std::string::npos, own) == 0)
      return true;
  return false;
}
} // namespace

std::vector<int> CallsToFail(const std::vector<std::string>& calls, const std::string& file,
                             int stride)
{
  std::vector<int> chosen;
  int others = 0;
  for (std::size_t i = 0; i < calls.size(); ++i)
  {
    // The sanitizers' runtime probes memory by writing it to a pipe of its
    // own, and ends the process with status 0 when such a write fails in
    // another way than it expects: that tests the runtime, not the program.
    // The programs under test write no pipe (their output goes to files).
    if (calls[i].find("<pipe:") != std::string::npos || ReadByTheRuntime(calls[i]))
      continue;
    if (CallNamesFile(calls[i], file) || others++ % stride == 0)
      chosen.push_back(static_cast<int>(i) + 1);
  }
  return chosen;
}

ProcessResult RunWithFailingCall(const std::string& call, int nth, const std::string& error,
                                 const std::vector<std::string>& argv, const std::string& input,
                                 const std::filesystem::path& workDir, int timeoutSeconds)
{
  const std::string when = nth > 0 ? std::to_string(nth) : std::string("1+");
  const std::string inject = "inject=" + call + ":error=" + error + ":when=" + when;
  return RunProgram(Traced({"-o", "/dev/null", "-e", "trace=" + call, "-e", inject}, argv), input,
                    workDir, timeoutSeconds);
}

ProcessResult RunWithSlowCall(const std::string& call, int delayMicroseconds,
                              const std::vector<std::string>& argv, const std::string& input,
                              const std::filesystem::path& workDir, int timeoutSeconds)
{
  const std::string inject = "inject=" + call + ":delay_enter=" + std::to_string(delayMicroseconds);
  return RunProgram(Traced({"-o", "/dev/null", "-e", "trace=" + call, "-e", inject}, argv), input,
                    workDir, timeoutSeconds);
}

namespace
{
// The process id strace names in its line "PID --- stopped by SIGSTOP ---"
// of the log at `log`; 0 while there is none.
pid_t StoppedProcess(const std::string& log)
{
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find("--- stopped by SIGSTOP ---") != std::string::npos)
      return static_cast<pid_t>(std::atol(line.c_str()));
  return 0;
}
} // namespace

ProcessResult RunPausedAtFirstOpen(const std::string& file,
                                   const std::function<void()>& whilePaused, bool& paused,
                                   const std::vector<std::string>& argv, const std::string& input,
                                   const std::filesystem::path& workDir, int timeoutSeconds)
{
  // The log lives outside the work folder, whose names the tests compare.
  std::string log = (std::filesystem::temp_directory_path() / "pause-XXXXXX").string();
  const int made = mkstemp(log.data());
  if (made >= 0)
    close(made);
  // The calls are told by their path as the program gives it; strace's note
  // of where that path leads would otherwise go to the program's standard
  // error. The seccomp filter is left out: with it, a call picked by its
  // path is not stopped.
  std::vector<std::string> traced = {
      kStrace, "-f", "--quiet=attach,personality,exit,path-resolution", "-o", log, "-P", file,
      "-e", "trace=openat", "-e", "inject=openat:signal=SIGSTOP:when=1"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  std::future<ProcessResult> running = std::async(std::launch::async, [&] {
    return RunProgram(traced, input, workDir, timeoutSeconds);
  });
  paused = false;
  while (!paused && running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    const pid_t stopped = StoppedProcess(log);
    if (stopped > 0) {
      paused = true;
      whilePaused();
      kill(stopped, SIGCONT);
    }
  }
  const ProcessResult result = running.get();
  std::filesystem::remove(log);
  return result;
}
