#ifndef FOUNDATION_OUTPUTFILE_H
#define FOUNDATION_OUTPUTFILE_H

#include <cstddef>
#include <cstdio>
#include <string>

// A file written by one writer: every write and the close are checked, so a
// full disk or a lost device is reported instead of passed over. A null name
// writes to standard output, which is flushed but never closed.
class OutputFile
{
public:
  explicit OutputFile(const char* name);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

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
