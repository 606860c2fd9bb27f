#ifndef TRACER_DIALOGUEANSWER_H
#define TRACER_DIALOGUEANSWER_H

#include <cstddef>
#include <istream>
#include <string>

// One whitespace-delimited answer of the dialogue, read in memory bounded by
// its longest allowed length whatever the input holds.
enum class AnswerRead
{
  Read,    // the answer is in `word`
  Ended,   // the input ended (or failed) before an answer began
  TooLong  // the answer goes on past `longest` characters; nothing more is read
};

// Skips white space as the stream's extraction does, then reads the word's
// characters up to the next white space or the end of the input, keeping at
// most `longest` of them: a word with one more is TooLong at once, so an
// input that never ends a word costs no more than `longest` characters.
AnswerRead ReadAnswer(std::istream& in, std::size_t longest, std::string& word);

// The whole word as an int: an optional sign and decimal digits, nothing else,
// within the int range. False when it is not.
bool IsWholeNumber(const std::string& word, int& value);

#endif
