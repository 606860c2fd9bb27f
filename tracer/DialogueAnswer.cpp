/*
 * Reads one bounded answer word straight from the stream buffer and checks whether a word is a
 * whole int.
 */
#include "tracer/DialogueAnswer.h"

#include <climits>
#include <locale>

AnswerRead ReadAnswer(std::istream& in, std::size_t longest, std::string& word)
{
  word.clear();
  const std::locale locale = in.getloc();
  std::streambuf* buffer = in.rdbuf();
  using Traits = std::istream::traits_type;
  if (!in.good() || buffer == nullptr)
  {
    in.setstate(std::ios::failbit);
    return AnswerRead::Ended;
  }
  for (;;)
  {
    // sgetc only peeks, and sbumpc consumes after the decision. This leaves unread both the blank
    // that ends a word and the character past the limit.
    const Traits::int_type c = buffer->sgetc();
    if (Traits::eq_int_type(c, Traits::eof()))
    {
      // After a word only eofbit is set, so the caller still gets the word. With nothing read, eof
      // and fail are set together.
      in.setstate(word.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
      return word.empty() ? AnswerRead::Ended : AnswerRead::Read;
    }
    const char ch = Traits::to_char_type(c);
    if (std::isspace(ch, locale))
    {
      if (!word.empty())
        return AnswerRead::Read; // the blank stays in the input, as extraction leaves it
    }
    else
    {
      if (word.size() == longest)
        return AnswerRead::TooLong;
      word.push_back(ch);
    }
    buffer->sbumpc();
  }
}

bool IsWholeNumber(const std::string& word, int& value)
{
  std::size_t at = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+'))
    at = 1;
  // An empty word or a lone sign has no digits.
  if (at == word.size())
    return false;
  // Accumulated as a negative number, whose range holds INT_MIN.
  long long magnitude = 0;
  for (; at < word.size(); ++at)
  {
    const char c = word[at];
    if (c < '0' || c > '9')
      return false;
    magnitude = magnitude * 10 + (c - '0');
    // Stops once the magnitude passes INT_MAX + 1, so long long cannot overflow however many
    // digits follow.
    if (magnitude > static_cast<long long>(INT_MAX) + 1)
      return false;
  }
  // INT_MAX + 1 passes only with a minus sign: "-2147483648" gives INT_MIN, while "2147483648" is
  // refused.
  if (!negative && magnitude > INT_MAX)
    return false;
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}
