#ifndef FOUNDATION_DIAGNOSTICTEXTFILE_H
#define FOUNDATION_DIAGNOSTICTEXTFILE_H

#include <cstddef>
#include <cstdio>
#include <string>

// A diagnostic text (or raw data) file of the compartment lists and cubes,
// written in place by one writer: every write and the close are checked, so
// a full disk or a lost device is reported instead of passed over. A null
// name writes to standard output, which is flushed but never closed. The
// programs' real outputs (HOC files, TIFF stacks) go through ReplacingFile.
class DiagnosticTextFile
{
public:
  explicit DiagnosticTextFile(const char* name);
  ~DiagnosticTextFile();
  DiagnosticTextFile(const DiagnosticTextFile&) = delete;
  DiagnosticTextFile& operator=(const DiagnosticTextFile&) = delete;

  bool IsOpen() const { return file != nullptr; }
  void Write(const void* bytes, std::size_t count);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Formatted text; the format is always the writer's own, never a caller's.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  template <class T>
  void WriteValue(const T& value)
  {
    Write(&value, sizeof(T));
  }
  // Closes the file (flushes standard output); true when it was opened and
  // every write and the close succeeded.
  bool Finish();

private:
  std::FILE* file;
  bool failed;
};

#endif
