#ifndef BENCH_SPINDLOWPROCESS_H
#define BENCH_SPINDLOWPROCESS_H

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

// What a whole program run cost: its exit status (128 + signal when killed),
// wall time and peak resident size.
struct RunFigures
{
  int status;
  double seconds;
  long peakKilobytes;
};

// A whole run of the Spindlow at `program` in `dir`: the dialogue is written
// to dir/dialogue.txt and answered from it, the program's output goes to
// dir/spindlow.log.
inline RunFigures RunSpindlowProcess(const char* program, const std::filesystem::path& dir,
                                     const std::string& dialogue)
{
  std::ofstream(dir / "dialogue.txt") << dialogue;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0)
  {
    const int in = open((dir / "dialogue.txt").c_str(), O_RDONLY);
    const int out = open((dir / "spindlow.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0)
      _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  wait4(pid, &wstatus, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), seconds,
          usage.ru_maxrss};
}

#endif
