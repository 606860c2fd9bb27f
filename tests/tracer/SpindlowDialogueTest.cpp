// Spindlow's dialogue: passes, answers, the end of the input, an input that
// cannot be read, and answers it cannot use (long words, coordinates that are
// not whole numbers).
#include <gtest/gtest.h>

#include <fstream>

#include "HocMorphology.h"
#include "InjectedFailure.h"
#include "NeuronCheck.h"
#include "RoundTrip.h"
#include "SpindlowRun.h"
#include "tracer/sample/SampleNeuron.h"

namespace
{
int Occurrences(const std::string& text, const std::string& word)
{
  int n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

bool EndsWith(const std::string& text, const std::string& end)
{
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every dialogue here ends before any stack is read.
void ExpectLeftWithoutTracing(const ProcessResult& run)
{
  ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? " (timed out)" : "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(EndsWith(run.out, "Good Bye!\n")) << run.out;
  EXPECT_EQ(run.out.find("Load Image File"), std::string::npos);
}

TEST(SpindlowDialogue, EndOfInputAtEveryPromptSaysGoodByeWithStatusZero)
{
  const std::string answers[] = {"in.tif", "1", "2", "3", "out.hoc"};
  for (int given = 0; given <= 5; ++given)
  {
    ScratchFolder dir;
    std::string input;
    for (int k = 0; k < given; ++k)
      input += answers[k] + "\n";
    SCOPED_TRACE("answers given: " + std::to_string(given));
    const ProcessResult run = RunSpindlow(input, dir.Path(), 30);
    ExpectLeftWithoutTracing(run);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.hoc"));
  }
}

// An answer Spindlow cannot use ends it with the reason on standard error and
// status 1, before any stack is read, so that a caller piping the dialogue can
// tell a typo from a finished trace.
void ExpectRefusedAnswer(const ProcessResult& run, const std::string& reason)
{
  ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? " (timed out)" : "");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.err, reason + "\n");
  EXPECT_EQ(run.out.find("Good Bye!"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Load Image File"), std::string::npos) << run.out;
}

TEST(SpindlowDialogue, CoordinateThatIsNotAWholeNumberOfTheIntRangeEndsWithStatus1)
{
  const std::string range = " is not a whole number from -2147483648 to 2147483647.";
  struct Case
  {
    const char* what;
    std::string dialogue;
    std::string reason;
    const char* lastPrompt;
  };
  const Case cases[] = {
      {"a word", "in.tif\n1\nabc\n3\nout.hoc\nA\n", "The answer 'abc' to py" + range, "py:"},
      {"a decimal fraction", "in.tif\n20.7\n2\n3\nout.hoc\nA\n", "The answer '20.7' to px" + range,
       "px:"},
      {"past the int range", "in.tif\n1\n2\n99999999999999999999\nout.hoc\nA\n",
       "The answer '99999999999999999999' to pz" + range, "pz:"},
      {"one below the int range", "in.tif\n-2147483649\n2\n3\nout.hoc\nA\n",
       "The answer '-2147483649' to px" + range, "px:"},
      {"hexadecimal", "in.tif\n0x10\n2\n3\nout.hoc\nA\n", "The answer '0x10' to px" + range, "px:"},
      {"a sign alone", "in.tif\n1\n-\n3\nout.hoc\nA\n", "The answer '-' to py" + range, "py:"},
      {"a stack name with a blank", "my neuron.tif\n1\n2\n3\nout.hoc\nA\n",
       "The answer 'neuron.tif' to px" + range, "px:"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const ProcessResult run = RunSpindlow(c.dialogue, dir.Path(), 30);
    ExpectRefusedAnswer(run, c.reason);
    EXPECT_TRUE(EndsWith(run.out, std::string(c.lastPrompt) + "\n")) << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.hoc"));
  }
}

TEST(SpindlowDialogue, WholeNumbersOfTheIntRangeAreTakenAsBefore)
{
  struct Case
  {
    std::string x, y, z;
    const char* echoed;
  };
  const Case cases[] = {
      {"+5", "007", "-0", "Cellbody Position:5,7,0\n"},
      {"-2147483648", "2147483647", "0", "Cellbody Position:-2147483648,2147483647,0\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.echoed);
    ScratchFolder dir;
    const ProcessResult run = RunSpindlow(
        "in.tif\n" + c.x + "\n" + c.y + "\n\t " + c.z + " out.hoc\nE\n", dir.Path(), 30);
    ExpectLeftWithoutTracing(run);
    EXPECT_NE(run.out.find(c.echoed), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Hoc File Name is:out.hoc\n"), std::string::npos) << run.out;
  }
}

// The numbers (from 1) of the run's reads of standard input among all its
// reads, in the order strace shows them.
std::vector<int> ReadsOfStandardInput(const std::string& input, const std::filesystem::path& dir)
{
  const std::vector<std::string> reads = TraceSystemCalls("read", {SPINDLOW_PATH}, input, dir);
  std::vector<int> numbers;
  for (std::size_t i = 0; i < reads.size(); ++i)
    if (reads[i].find("read(0<") != std::string::npos)
      numbers.push_back(static_cast<int>(i) + 1);
  return numbers;
}

TEST(SpindlowDialogue, StandardInputThatCannotBeReadEndsWithItsReasonAndStatus1FaultMended)
{
  const std::string oldText = "/* an old morphology */\n";
  struct Case
  {
    const char* what;
    std::string input; // what the reads before the failing one give
    int failingRead;   // which read of standard input fails with EIO; 0: it is a folder
    const char* reason;
  };
  const Case cases[] = {
      {"standard input is a folder", "", 0, "Is a directory"},
      {"the first read fails", DialoguePass("in.tif", 1, 2, 3, "out.hoc"), 1, "Input/output error"},
      {"a read after three answers fails", "in.tif\n1\n2\n", 2, "Input/output error"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    std::ofstream(dir.Path() / "out.hoc") << oldText;
    ProcessResult run;
    if (c.failingRead == 0)
    {
      run = RunProgram({"/bin/sh", "-c", "exec \"$0\" < .", SPINDLOW_PATH}, "", dir.Path(), 30);
    }
    else
    {
      std::string why;
      if (!StraceCanInject(why))
        GTEST_SKIP() << why;
      const std::vector<int> reads = ReadsOfStandardInput(c.input, dir.Path());
      ASSERT_GE(reads.size(), static_cast<std::size_t>(c.failingRead));
      run = RunWithFailingCall("read", reads[c.failingRead - 1], "EIO", {SPINDLOW_PATH}, c.input,
                               dir.Path(), 30);
    }
    ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? " (timed out)" : "");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, std::string("The standard input cannot be read: ") + c.reason + ".\n");
    EXPECT_EQ(run.out.find("Good Bye!"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Load Image File"), std::string::npos) << run.out;
    EXPECT_EQ(FileText(dir.Path() / "out.hoc"), oldText);
  }
}

TEST(SpindlowDialogue, AnswerEOrLowerCaseELeavesWithoutReadingTheStack)
{
  for (const char* answer : {"E", "e", "Exit"})
  {
    ScratchFolder dir;
    SCOPED_TRACE(answer);
    const ProcessResult run = RunSpindlow(DialoguePass("in.tif", 1, 2, 3, "out.hoc", answer),
                                          dir.Path(), 30);
    ExpectLeftWithoutTracing(run);
    EXPECT_NE(run.out.find("Input File Name is:in.tif\n"), std::string::npos);
    EXPECT_NE(run.out.find("Spacing:0.36,0.36,0.36*  10 e-6 m\n"), std::string::npos);
    EXPECT_NE(run.out.find("Cellbody Position:1,2,3\n"), std::string::npos);
    EXPECT_NE(run.out.find("Hoc File Name is:out.hoc\n"), std::string::npos);
  }
}

TEST(SpindlowDialogue, ChangeAsAWholeWordLeavesItsRestAsTheNextInputName)
{
  ScratchFolder dir;
  const ProcessResult run = RunSpindlow(
      DialoguePass("in.tif", 1, 2, 3, "out.hoc", "Change") + "4\n5\n6\nnext.hoc\nE\n", dir.Path(),
      30);
  ExpectLeftWithoutTracing(run);
  EXPECT_EQ(Occurrences(run.out, "Input Image File Name:"), 2);
  EXPECT_NE(run.out.find("Input File Name is:hange\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Cellbody Position:4,5,6\n"), std::string::npos);
  EXPECT_NE(run.out.find("Hoc File Name is:next.hoc\n"), std::string::npos);
}

TEST(SpindlowDialogue, AnswerLongerThan1023CharactersEndsWithItsReasonAndStatus1)
{
  const std::string longest(1023, 'n');
  const std::string tooLong(1024, 'n');
  {
    ScratchFolder dir;
    const ProcessResult run =
        RunSpindlow(DialoguePass(longest, 1, 2, 3, longest + "h", "E"), dir.Path(), 30);
    ExpectRefusedAnswer(run, "The answer to Hoc File Name is longer than 1023 characters.");
    EXPECT_TRUE(EndsWith(run.out, "Hoc File Name:\n")) << run.out.substr(run.out.size() - 200);
  }
  {
    ScratchFolder dir;
    const ProcessResult run =
        RunSpindlow(DialoguePass(longest, 1, 2, 3, longest, "E"), dir.Path(), 30);
    ExpectLeftWithoutTracing(run);
    EXPECT_NE(run.out.find("Input File Name is:" + longest + "\n"), std::string::npos);
    EXPECT_NE(run.out.find("Hoc File Name is:" + longest + "\n"), std::string::npos);
  }
  struct Case
  {
    const char* what;
    std::string dialogue;
    const char* question;
  };
  const Case cases[] = {
      {"input name of 1024 characters", DialoguePass(tooLong, 1, 2, 3, "out.hoc", "E"),
       "Input Image File Name"},
      {"input name of 5000 characters without an end", std::string(5000, 'n'),
       "Input Image File Name"},
      {"a coordinate of 2000 digits", "in.tif\n" + std::string(2000, '1') + "\n", "px"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const ProcessResult run = RunSpindlow(c.dialogue, dir.Path(), 30);
    ExpectRefusedAnswer(run, std::string("The answer to ") + c.question +
                                 " is longer than 1023 characters.");
  }
}

// An input that never ends a word (/dev/full gives NUL bytes without end) is
// refused after 1024 characters: the memory does not grow with the input.
// Under a cap of the address space, a reader that kept the whole word would
// fail its allocation; without the sanitizer's shadow memory the cap is small.
TEST(SpindlowDialogue, EndlessWordIsRefusedInBoundedMemory)
{
  ScratchFolder dir;
#if defined(__SANITIZE_ADDRESS__)
  const std::string cap = "";
#else
  const std::string cap = "ulimit -v 400000; ";
#endif
  const ProcessResult run = RunProgram(
      {"/bin/sh", "-c", cap + "exec \"$0\" < /dev/full", SPINDLOW_PATH}, "", dir.Path(), 60);
  ExpectRefusedAnswer(run, "The answer to Input Image File Name is longer than 1023 characters.");
}

class SpindlowDialogueOnSample : public ::testing::Test
{
protected:
  void SetUp() override { body = WriteTreeStack(SampleNeuron(), SampleStackSize, dir.Path() / "sample.tif",
                                   SampleMinRadiusInVoxels); }

  ScratchFolder dir;
  std::array<int, 3> body;
};

TEST_F(SpindlowDialogueOnSample, ChangeThenAcceptTracesWithTheValuesOfTheSecondPass)
{
  const ProcessResult run = RunSpindlow(
      DialoguePass("missing.tif", 7, 8, 9, "first.hoc", "C") +
          DialoguePass("sample.tif", body[0], body[1], body[2], "second.hoc", "A"),
      dir.Path());
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Occurrences(run.out, "Input Image File Name:"), 2);
  EXPECT_EQ(Occurrences(run.out, "(A) ccept , (C)hange , (E) xit ?"), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "first.hoc"));
  HocMorphology hoc;
  std::string error;
  ASSERT_EQ(hoc.Read(dir.Path() / "second.hoc", error), 0) << error;
  EXPECT_EQ(hoc.Assignments().at("px"), body[0]);
  EXPECT_EQ(hoc.Assignments().at("py"), body[1]);
  EXPECT_EQ(hoc.Assignments().at("pz"), body[2]);
  const NeuronReport neuron = CheckInNeuron(dir.Path() / "second.hoc", dir.Path());
  ExpectNeuronAcceptsMorphology(neuron, static_cast<int>(hoc.Sections().size()));
  ExpectLoaderRebuildsMorphology(dir.Path() / "second.hoc", hoc, neuron);
}

TEST_F(SpindlowDialogueOnSample, AcceptTypedAsAWholeWordIsAccepted)
{
  const ProcessResult run = RunSpindlow(
      DialoguePass("sample.tif", body[0], body[1], body[2], "out.hoc", "Accept"), dir.Path());
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(EndsWith(run.out, "Finished Spindlow sugsesfull!\nHave a nice day!\n")) << run.out;
  HocMorphology hoc;
  std::string error;
  ASSERT_EQ(hoc.Read(dir.Path() / "out.hoc", error), 0) << error;
  const NeuronReport neuron = CheckInNeuron(dir.Path() / "out.hoc", dir.Path());
  ExpectNeuronAcceptsMorphology(neuron, static_cast<int>(hoc.Sections().size()));
  ExpectLoaderRebuildsMorphology(dir.Path() / "out.hoc", hoc, neuron);
}
} // namespace
