#ifndef TESTS_TRACER_CHILDPROCESS_H
#define TESTS_TRACER_CHILDPROCESS_H

#include <filesystem>
#include <string>
#include <vector>

struct ProcessResult
{
  bool started = false;
  bool exited = false;   // ended by exit, not by a signal or the time limit
  bool timedOut = false; // killed after the time limit
  int status = -1;       // exit status when exited
  int signal = 0;        // terminating signal otherwise
  std::string out, err;
};

// A cap on the size of every file the child writes (RLIMIT_FSIZE), standing
// in for a full disk: a write past it fails (EFBIG), or, with killsWriter,
// ends the child by SIGXFSZ in mid-write, as a kill would. The child's
// captured output counts too, so the cap must leave room for it.
struct FileSizeLimit
{
  long long bytes = -1; // no cap
  bool killsWriter = false;
};

// Runs program with arguments in workDir, its standard input read from the
// given text, and collects its standard output and error. A program still
// running after timeoutSeconds is killed.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& input,
                         const std::filesystem::path& workDir, int timeoutSeconds,
                         const FileSizeLimit& limit = {});

#endif
