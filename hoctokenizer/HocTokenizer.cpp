#include "hocloader/HocTokenizer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

// A tokenizer for the morphology statements and header lines of our HOC
// files. Statements may stand inside braces or bare; blanks, line ends and
// /* */ comments may separate any two tokens:
//
//   create NAME                          8
//   access NAME                          7
//   NAME = NUMBER                        4
//   pt3dclear()                          9
//   pt3dadd(NUMBER, NUMBER, NUMBER, NUMBER)      6
//   connect NAME(NUMBER), NAME(NUMBER)   12
//
// Anything else is a read error (-1). Names are letters, digits and '_', not
// starting with a digit, at most 39 characters (the size of a structure's
// name). Numbers are read independently of the process locale and must be
// finite. The file is closed as soon as its end or an error is reached.

namespace {

constexpr int kNameSize = 40;    // 39 characters and the terminator
constexpr int kNumberSize = 128; // longest number text accepted

std::FILE* hocFile = nullptr;

void CloseHocFile()
{
  if (hocFile != nullptr) {
    std::fclose(hocFile);
    hocFile = nullptr;
  }
}

int Next() { return std::getc(hocFile); }

int Peek()
{
  int c = std::getc(hocFile);
  if (c != EOF)
    std::ungetc(c, hocFile);
  return c;
}

// Character classes of plain ASCII; bytes above 127 belong to none of them.
bool IsBlank(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Skips blanks and comments; false on an unterminated comment or a lone '/'.
bool SkipBlanks()
{
  for (;;) {
    int c = Peek();
    if (IsBlank(c)) {
      Next();
      continue;
    }
    if (c != '/')
      return true;
    Next();
    if (Next() != '*')
      return false;
    int previous = 0;
    for (;;) {
      int d = Next();
      if (d == EOF)
        return false;
      if (previous == '*' && d == '/')
        break;
      previous = d;
    }
  }
}

bool Expect(char wanted)
{
  return SkipBlanks() && Next() == wanted;
}

// Reads a name into text (kNameSize bytes); a longer name is an error.
bool ReadName(char* text)
{
  if (!SkipBlanks() || !IsLetter(Peek()))
    return false;
  int n = 0;
  while (IsLetter(Peek()) || IsDigit(Peek())) {
    if (n == kNameSize - 1)
      return false;
    text[n++] = static_cast<char>(Next());
  }
  text[n] = '\0';
  return true;
}

// Reads a decimal number: sign, digits with an optional point, exponent.
bool ReadNumber(double& value)
{
  if (!SkipBlanks())
    return false;
  char text[kNumberSize];
  int n = 0;
  int previous = 0;
  for (;;) {
    int c = Peek();
    bool sign = (c == '+' || c == '-') && (n == 0 || previous == 'e' || previous == 'E');
    if (!(IsDigit(c) || c == '.' || c == 'e' || c == 'E' || sign))
      break;
    if (n == kNumberSize - 1)
      return false;
    text[n++] = static_cast<char>(Next());
    previous = c;
  }
  const char* first = text;
  const char* last = text + n;
  if (first < last && *first == '+')
    ++first;  // from_chars takes no plus sign
  if (first == last || *first == '+')
    return false;
  double parsed = 0.0;
  std::from_chars_result r = std::from_chars(first, last, parsed);
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}

int ReadStatement()
{
  if (!SkipBlanks())
    return -1;
  if (Peek() == EOF)
    return 0;
  bool braced = false;
  if (Peek() == '{') {
    Next();
    braced = true;
  }
  char word[kNameSize];
  if (!ReadName(word))
    return -1;
  bool ok;
  int code;
  if (std::strcmp(word, "create") == 0) {
    code = 8;
    ok = ReadName(name1);
  } else if (std::strcmp(word, "access") == 0) {
    code = 7;
    ok = ReadName(name1);
  } else if (std::strcmp(word, "connect") == 0) {
    code = 12;
    ok = ReadName(name1) && Expect('(') && ReadNumber(value1) && Expect(')') && Expect(',') &&
         ReadName(name2) && Expect('(') && ReadNumber(value2) && Expect(')');
  } else if (std::strcmp(word, "pt3dclear") == 0) {
    code = 9;
    ok = Expect('(') && Expect(')');
  } else if (std::strcmp(word, "pt3dadd") == 0) {
    code = 6;
    ok = Expect('(') && ReadNumber(pt3dVector[0]) && Expect(',') && ReadNumber(pt3dVector[1]) &&
         Expect(',') && ReadNumber(pt3dVector[2]) && Expect(',') && ReadNumber(pt3dVector[3]) &&
         Expect(')');
  } else {
    code = 4;
    std::memcpy(name1, word, sizeof(word));
    ok = Expect('=') && ReadNumber(value1);
  }
  if (ok && braced)
    ok = Expect('}');
  return ok ? code : -1;
}

}  // namespace

extern "C" {

char name1[kNameSize];
char name2[kNameSize];
double value1 = 0.0;
double value2 = 0.0;
double pt3dVector[4] = {0.0, 0.0, 0.0, 0.0};

int openHocFile(const char* path)
{
  CloseHocFile();
  if (path == nullptr)
    return 1;
  hocFile = std::fopen(path, "rb");
  if (hocFile == nullptr)
    return 1;
  // A path that opens but cannot be read (a directory) fails here.
  if (Peek() == EOF && std::ferror(hocFile)) {
    CloseHocFile();
    return 1;
  }
  return 0;
}

int readTag(void)
{
  name1[0] = '\0';
  name2[0] = '\0';
  value1 = 0.0;
  value2 = 0.0;
  for (double& v : pt3dVector)
    v = 0.0;
  if (hocFile == nullptr)
    return -1;
  int code = ReadStatement();
  if (code != -1 && std::ferror(hocFile))
    code = -1;
  if (code <= 0)
    CloseHocFile();
  return code;
}

void closeFile(void) { CloseHocFile(); }

}  // extern "C"
