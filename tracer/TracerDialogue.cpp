/*
 * Runs the tracer's console dialogue: it writes the banner, then asks for the input stack name,
 * the three cell-body coordinates and the HOC file name, echoes them, and asks whether to accept,
 * change or exit. Every question goes through Ask, which reads one word capped at FileNameCapacity
 * - 1 characters. ReadFileName copies that word into a settings buffer, and ReadCoordinate parses
 * it as an int. The first answer that ends the input or cannot be used stops the whole dialogue,
 * and Outcome maps it to Exit or Refused. All results land in the globals of TracerSettings.h, so
 * each pass overwrites the values of the pass before.
 */
#include "tracer/TracerDialogue.h"

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "tracer/DialogueAnswer.h"

#include "tracer/TracerSettings.h"

namespace
{
void WriteBanner(std::ostream& out)
{
  out << "This is the Spindlow " << std::endl;
  out << "You will need to enter" << std::endl;
  out << "1. Input Image File Name (which should be a multilayer tiff, with foreground 255 and "
         "background 0)"
      << std::endl;
  out << "2. VoxelSize in qm in x,y,z direction" << std::endl;
  out << "3. Cellbodyposition in Image Coordinates. You can use ImageJ to estimate the position."
      << std::endl;
  out << "4. Name of the OutPut HocFile." << std::endl;
  out << std::endl;
}

// Result of one question: Given means the target was filled, Ended means the input stream ended,
// and Unusable means `refusal` now holds the reason.
enum class Answer
{
  Given,
  Ended,
  Unusable
};

// Asks `question` and reads one word of at most 1023 characters (the
// capacity of a file name); a longer one cannot be used.
Answer Ask(std::istream& in, std::ostream& out, const char* question, std::string& word,
           std::string& refusal)
{
  out << question << ":";
  // The cap is 1023 characters, so a Given word plus its terminator always fits a FileNameCapacity
  // buffer; a longer word comes back as TooLong.
  const AnswerRead read = ReadAnswer(in, FileNameCapacity - 1, word);
  if (read == AnswerRead::Ended)
    return Answer::Ended;
  if (read == AnswerRead::TooLong)
  {
    refusal = std::string("The answer to ") + question + " is longer than " +
              std::to_string(FileNameCapacity - 1) + " characters.";
    return Answer::Unusable;
  }
  return Answer::Given;
}

Answer ReadFileName(std::istream& in, std::ostream& out, const char* question, char* buffer,
                    std::string& refusal)
{
  std::string word;
  const Answer answer = Ask(in, out, question, word, refusal);
  if (answer == Answer::Given)
    std::memcpy(buffer, word.c_str(), word.size() + 1);
  return answer;
}

Answer ReadCoordinate(std::istream& in, std::ostream& out, const char* axis, int& value,
                      std::string& refusal)
{
  std::string word;
  const Answer answer = Ask(in, out, axis, word, refusal);
  if (answer != Answer::Given)
    return answer;
  // A word that is not a whole number of the int range, such as "12.5" or "abc", is refused.
  if (!IsWholeNumber(word, value))
  {
    refusal = "The answer '" + word + "' to " + axis + " is not a whole number from " +
              std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) + ".";
    return Answer::Unusable;
  }
  return Answer::Given;
}

DialogueOutcome Outcome(Answer answer)
{
  // Only reached with Ended or Unusable, because every caller returns early on Given: Ended
  // becomes Exit and Unusable becomes Refused.
  return answer == Answer::Ended ? DialogueOutcome::Exit : DialogueOutcome::Refused;
}
} // namespace

DialogueOutcome RunTracerDialogue(std::istream& in, std::ostream& out, std::string& refusal)
{
  WriteBanner(out);
  for (;;)
  {
    Answer answer = ReadFileName(in, out, "Input Image File Name", inputFileNameBuffer, refusal);
    if (answer != Answer::Given)
      return Outcome(answer);
    out << std::endl;

    out << "VoxelSize Fixed to 0.36qm in x,y,z direction" << std::endl;
    // The voxel size is never asked; every pass resets all three axes to the fixed constant.
    dx = dy = dz = VoxelSizeInQm;

    out << "Cellbody Position Image Coordinates" << std::endl;
    // Binds each axis name to the global it fills; if one answer fails, the later coordinates keep
    // their values from the previous pass or the defaults.
    for (auto [axis, value] : {std::pair<const char*, int*>{"px", &px}, {"py", &py}, {"pz", &pz}})
    {
      answer = ReadCoordinate(in, out, axis, *value, refusal);
      if (answer != Answer::Given)
        return Outcome(answer);
    }
    out << std::endl << std::endl;

    answer = ReadFileName(in, out, "Hoc File Name", hocFileNameBuffer, refusal);
    if (answer != Answer::Given)
      return Outcome(answer);
    out << std::endl << std::endl;

    out << "Input File Name is:" << inputFileNameBuffer << std::endl;
    out << "Spacing:" << dx << "," << dy << "," << dz << "*  10 e-6 m" << std::endl;
    out << "Cellbody Position:" << px << "," << py << "," << pz << std::endl;
    out << std::endl;
    out << "Hoc File Name is:" << hocFileNameBuffer << std::endl;
    out << std::endl;

    // Reads one non-blank character. A or E, in either case, ends the dialogue, and a failed read
    // counts as Exit; any other letter, C included, runs the whole pass again.
    out << "(A) ccept , (C)hange , (E) xit ?";
    char letter = 0;
    if (!(in >> letter))
      return DialogueOutcome::Exit;
    if (letter == 'A' || letter == 'a')
      return DialogueOutcome::Accepted;
    if (letter == 'E' || letter == 'e')
      return DialogueOutcome::Exit;
  }
}
