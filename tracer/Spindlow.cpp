// Spindlow: traces a neuron in a binary TIFF stack from its cell body and
// writes the morphology as a NEURON HOC file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "reconstructionlib/graph/Structure.h"
#include "tracer/BinaryForeground.h"
#include "foundation/outputs/OutputDecision.h"
#include "foundation/outputs/OutputTarget.h"
#include "foundation/outputs/StandardDescriptors.h"
#include "tracer/HocFile.h"
#include "tracer/HocFileCheck.h"
#include "tracer/ImageInformation.h"
#include "tracer/ReconstructionRun.h"
#include "tracer/StackReader.h"
#include "tracer/StackStructureCheck.h"
#include "tracer/TiffErrorWatch.h"
#include "tracer/TracerDialogue.h"
#include "tracer/TracerSettings.h"

namespace
{
constexpr int ReadFailure = -1;
constexpr int OutOfMemory = 1;
constexpr int InputUnreadable = 1;
constexpr int AnswerUnusable = 1;

// The errno of a failed read of standard input, 0 when it only ended. The
// dialogue reads it through std::cin, which shares stdin's stream: a failed
// read leaves stdin's error flag set and errno as the read left it, where an
// end of input does not.
int StandardInputError(int errorAfterDialogue)
{
  if (!std::ferror(stdin))
    return 0;
  return errorAfterDialogue != 0 ? errorAfterDialogue : EIO;
}

// Reads the stack named in the dialogue; null after printing ITK's message.
InputImagePointer ReadStack()
{
  std::cout << "Load Image File" << std::endl;
  StackDescription stack;
  if (CheckStackStructure(inputFileNameBuffer, std::cout, &stack) != 0)
    return nullptr;
  TiffErrorWatch tiffErrors;
  InputImagePointer image;
  try
  {
    image = ReadStackAtItsWidth(inputFileNameBuffer, &stack);
  }
  catch (const StackDisagreement& why)
  {
    std::cout << "The stack " << inputFileNameBuffer << " cannot be traced: " << why.what() << "."
              << std::endl;
    return nullptr;
  }
  catch (itk::ExceptionObject& error)
  {
    std::cout << "ReaderExeptionObject caught !" << std::endl;
    error.Print(std::cout);
    std::cout << std::endl;
    return nullptr;
  }
  if (tiffErrors.ErrorSeen())
  {
    std::cout << "The stack " << inputFileNameBuffer
              << " is damaged (see the TIFF error above); it is not traced." << std::endl;
    return nullptr;
  }
  std::cout << "Load Image File: done" << std::endl;
  return image;
}

int Trace()
{
  errno = 0;
  std::string refusal;
  const DialogueOutcome outcome = RunTracerDialogue(std::cin, std::cout, refusal);
  const int inputError = StandardInputError(errno);
  if (inputError != 0)
  {
    std::cout << std::endl;
    std::cerr << "The standard input cannot be read: " << std::strerror(inputError) << "."
              << std::endl;
    return InputUnreadable;
  }
  if (outcome == DialogueOutcome::Refused)
  {
    std::cout << std::endl;
    std::cerr << refusal << std::endl;
    return AnswerUnusable;
  }
  if (outcome == DialogueOutcome::Exit)
  {
    std::cout << "Good Bye!" << std::endl;
    return 0;
  }
  // The HOC name is resolved once; the check and the write both take this
  // target. The input stack is known by its identity, so that renaming it
  // during the run cannot make the HOC file replace it.
  const OutputTarget hocFile(hocFileNameBuffer);
  KeptFile inputStack = KeptFile::At(inputFileNameBuffer);
  const int writable = CheckHocFileCanBeWritten(hocFile, inputStack, std::cerr);
  if (writable != 0)
    return writable;

  // Taken again as the stack is opened: the file read is the one kept.
  inputStack = KeptFile::At(inputFileNameBuffer);
  InputImagePointer image = ReadStack();
  if (!image)
    return ReadFailure;
  InputImage::SpacingType spacing;
  spacing[0] = dx;
  spacing[1] = dy;
  spacing[2] = dz;
  image->SetSpacing(spacing);

  Vector<int> position(3);
  position[1] = px;
  position[2] = py;
  position[3] = pz;
  ImageValues values;
  DataImageInformation(image, &values);
  MakeNonZeroVoxelsForeground(image, std::cerr, &values);
  FillCellBody(image, position);

  Cellbody* cellbody = nullptr;
  const int reconstructed = CreateReconstruction(image, position, &cellbody);
  if (reconstructed != 0)
    return reconstructed;
  const int written = WriteHocFile(cellbody, hocFile, inputStack);
  if (written != 0)
    return written;

  std::cout << "Finished Spindlow sugsesfull!" << std::endl;
  std::cout << "Have a nice day!" << std::endl;
  return 0;
}
} // namespace

int main()
{
  OpenStandardDescriptors();
  try
  {
    return Trace();
  }
  catch (const std::bad_alloc&)
  {
    std::cerr << "Not enough memory for this stack; reconstruction stopped." << std::endl;
    return OutOfMemory;
  }
}
