#include "tracer/TracerDialogue.h"

#include <cstring>
#include <string>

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

// Reads one word into buffer; a word that does not fit is refused and asked
// for again. False when the input ended.
bool ReadFileName(std::istream& in, std::ostream& out, const char* prompt, char* buffer)
{
  for (;;)
  {
    out << prompt;
    std::string word;
    if (!(in >> word))
      return false;
    if (word.size() < static_cast<std::size_t>(FileNameCapacity))
    {
      std::memcpy(buffer, word.c_str(), word.size() + 1);
      return true;
    }
    out << std::endl
        << "File name too long: at most " << FileNameCapacity - 1
        << " characters, please enter it again." << std::endl;
  }
}

bool ReadCoordinate(std::istream& in, std::ostream& out, const char* prompt, int& value)
{
  out << prompt;
  return static_cast<bool>(in >> value);
}
} // namespace

DialogueOutcome RunTracerDialogue(std::istream& in, std::ostream& out)
{
  WriteBanner(out);
  for (;;)
  {
    if (!ReadFileName(in, out, "Input Image File Name:", inputFileNameBuffer))
      return DialogueOutcome::Exit;
    out << std::endl;

    out << "VoxelSize Fixed to 0.36qm in x,y,z direction" << std::endl;
    dx = dy = dz = VoxelSizeInQm;

    out << "Cellbody Position Image Coordinates" << std::endl;
    if (!ReadCoordinate(in, out, "px:", px) || !ReadCoordinate(in, out, "py:", py) ||
        !ReadCoordinate(in, out, "pz:", pz))
      return DialogueOutcome::Exit;
    out << std::endl << std::endl;

    if (!ReadFileName(in, out, "Hoc File Name:", hocFileNameBuffer))
      return DialogueOutcome::Exit;
    out << std::endl << std::endl;

    out << "Input File Name is:" << inputFileNameBuffer << std::endl;
    out << "Spacing:" << dx << "," << dy << "," << dz << "*  10 e-6 m" << std::endl;
    out << "Cellbody Position:" << px << "," << py << "," << pz << std::endl;
    out << std::endl;
    out << "Hoc File Name is:" << hocFileNameBuffer << std::endl;
    out << std::endl;

    out << "(A) ccept , (C)hange , (E) xit ?";
    char answer = 0;
    if (!(in >> answer))
      return DialogueOutcome::Exit;
    if (answer == 'A' || answer == 'a')
      return DialogueOutcome::Accepted;
    if (answer == 'E' || answer == 'e')
      return DialogueOutcome::Exit;
  }
}
