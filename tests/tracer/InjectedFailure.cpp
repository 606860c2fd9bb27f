#include "InjectedFailure.h"

#include <fstream>
#include <sstream>

namespace
{
const char* const kStrace = "/usr/bin/strace";

std::vector<std::string> Traced(const std::vector<std::string>& options,
                                const std::vector<std::string>& argv)
{
  std::vector<std::string> traced{kStrace, "-f", "-qq", "--seccomp-bpf"};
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
    if (calls[i].find("<pipe:") != std::string::npos)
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
