/*
 * Runs a program in a forked child whose standard input, output and error are files in the work
 * folder, waits for it by polling against a deadline, then reads the captured output back and
 * deletes the three files. The input file is written before the fork so the child can open it. The
 * output files are read only after the child has been reaped, so they hold everything it wrote.
 * The optional file-size cap and the ban on core files are set only in the child, after its
 * streams are redirected and before exec, so they bind the program but not the test process.
 */
#include "ChildProcess.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string ReadWhole(const std::filesystem::path& path)
{
  // A file that cannot be opened yields an empty string rather than an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
} // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& input,
                         const std::filesystem::path& workDir, int timeoutSeconds,
                         const FileSizeLimit& limit)
{
  // The streams go through files, so a chatty child never blocks on a full pipe;
  // their names carry the process id, as test processes may share a folder.
  static std::atomic<int> runNumber{0};
  // The counter makes each call's names unique within one process, e.g. ".run4242-1" and then
  // ".run4242-2".
  const std::string stem = ".run" + std::to_string(getpid()) + "-" + std::to_string(++runNumber);
  const auto inPath = workDir / (stem + ".in");
  const auto outPath = workDir / (stem + ".out");
  const auto errPath = workDir / (stem + ".err");
  {
    std::ofstream in(inPath, std::ios::binary);
    in << input;
  }

  ProcessResult result;
  const pid_t pid = fork();
  // A failed fork returns with started still false and no child to wait for.
  if (pid < 0)
    return result;
  if (pid == 0)
  {
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Status 127 marks a setup failure in the child; the parent sees it as an ordinary exit with
    // status 127, the same as a failed execv.
    if (in < 0 || out < 0 || err < 0 || chdir(workDir.c_str()) != 0)
      _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (limit.bytes >= 0)
    {
      // A killed child leaves no core file behind.
      const struct rlimit noCore = {0, 0};
      // Limits set here in the child are inherited across execv and never touch the parent.
      const rlim_t bytes = static_cast<rlim_t>(limit.bytes);
      const struct rlimit cap = {bytes, bytes};
      if (setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_FSIZE, &cap) != 0)
        _exit(127);
      // An ignored SIGXFSZ survives exec, so a write past the cap fails with EFBIG instead of
      // ending the child.
      signal(SIGXFSZ, limit.killsWriter ? SIG_DFL : SIG_IGN);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path to the program; it returns only on
    // failure.
    execv(args[0], args.data());
    _exit(127);
  }
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int wstatus = 0;
  for (;;)
  {
    // With WNOHANG this returns 0 while the child runs, so the loop polls every 5 ms until the
    // child ends or the deadline passes.
    const pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid)
      break;
    if (std::chrono::steady_clock::now() > deadline)
    {
      kill(pid, SIGKILL);
      // The blocking wait reaps the killed child, so no zombie is left and wstatus records
      // SIGKILL.
      waitpid(pid, &wstatus, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After a timeout the status shows SIGKILL, so signal is set along with timedOut.
  if (!result.timedOut && WIFEXITED(wstatus))
  {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  }
  else if (WIFSIGNALED(wstatus))
    result.signal = WTERMSIG(wstatus);
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  std::error_code ec;
  // The error_code overloads keep a missing file from throwing.
  std::filesystem::remove(inPath, ec);
  std::filesystem::remove(outPath, ec);
  std::filesystem::remove(errPath, ec);
  return result;
}
