#ifndef TESTS_HOCLOADER_HOCFIXTURES_H
#define TESTS_HOCLOADER_HOCFIXTURES_H

#include <dirent.h>

#include <string>
#include <vector>

#include "ScratchFolder.h"

// HOC texts in the tracer's format (header, then the morphology depth-first)
// and writing them to a scratch folder.
namespace hocfixtures {

// Cell body, a dendrite with two children (Dendrite3, Dendrite5) and a
// terminal branch joined directly to the cell body (two blanks after connect).
inline const char* SpindlowCell()
{
  return "/* This hoc file was created using Spindlow */\n"
         "/* This file is based on data file:/data/neuron.tif */\n"
         "/* Reconstruction Settings: */\n"
         "minLengthOfDendriteInQm = 5\n"
         "minDistanceFromBodyPositionInQm = 20\n"
         "px=168\n"
         "py=122\n"
         "pz=10\n"
         "dx=0.36\n"
         "dy=0.36\n"
         "dz=0.36\n"
         "/* Morphology */\n"
         "{create Cellbody}\n"
         "{access Cellbody}\n"
         "{nseg=2}\n"
         "{pt3dclear()}\n"
         "{pt3dadd(60.66, 44.1, 3.6, 4.2)}\n"
         "{pt3dadd(60.66, 44.1, 3.78, 4.5)}\n"
         "{create Dendrite7}\n"
         "{connect Dendrite7(0), Cellbody(1)}\n"
         "{access Dendrite7}\n"
         "{nseg=3}\n"
         "{pt3dclear()}\n"
         "{pt3dadd(61.02, 44.46, 3.78, 1.2)}\n"
         "{pt3dadd(65.7, 44.46, 3.78, 1.1)}\n"
         "{pt3dadd(70.38, 45.18, 4.14, 1.3)}\n"
         "\n"
         "{create Dendrite3}\n"
         "{connect Dendrite3(0), Dendrite7(1)}\n"
         "{access Dendrite3}\n"
         "{nseg=2}\n"
         "{pt3dclear()}\n"
         "{pt3dadd(70.74, 45.54, 4.14, 0.72)}\n"
         "{pt3dadd(80.1, 50.22, 6.3, 0.36)}\n"
         "\n"
         "{create Dendrite5}\n"
         "{connect Dendrite5(0), Dendrite7(1)}\n"
         "{access Dendrite5}\n"
         "{nseg=1}\n"
         "{pt3dclear()}\n"
         "{pt3dadd(70.74, 30.06, 4.5, 0.5)}\n"
         "\n"
         "{create Dendrite9}\n"
         "{connect  Dendrite9(0), Cellbody(1)}\n"
         "\n"
         "{access Dendrite9}\n"
         "{nseg=2}\n"
         "{pt3dclear()}\n"
         "{pt3dadd(55.26, 40.14, 3.42, 0.9)}\n"
         "{pt3dadd(1e-05, 40.5, 3.42, 1.5)}\n"
         "\n";
}

// Largest distance of a point of SpindlowCell from (60.66, 44.1, 3.6): the
// point (1e-05, 40.5, 3.42).
inline double SpindlowCellMaximumDistance()
{
  return 60.76699;  // sqrt(60.65999^2 + 3.6^2 + 0.18^2)
}

// A cell body alone: its points lie 5 apart.
inline const char* BodyAlone()
{
  return "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n"
         "{pt3dadd(1, 2, 3, 4)}\n{pt3dadd(4, 6, 3, 5)}\n";
}

inline const char* NoBody()
{
  return "{create Dendrite2}\n{access Dendrite2}\n{pt3dadd(5, 5, 5, 1)}\n";
}

inline const char* BodyWithoutPoint()
{
  return "{create Cellbody}\n{create Dendrite2}\n{connect Dendrite2(0), Cellbody(1)}\n"
         "{access Dendrite2}\n{pt3dadd(5, 5, 5, 1)}\n";
}

inline const char* Settings()
{
  return "{create Cellbody}\nd2 = 1.5\nd1=-2\nd3 = 1e-3\nd4 = 7\n";
}

// NEURON takes the one section as the default; the loader has no active one.
inline const char* NsegBeforeAccess()
{
  return "{create Cellbody}\n{nseg=4}\n";
}

inline const char* TwoCellbodies()
{
  return "{create Cellbody}\n{create Cellbody}\n{access Cellbody}\n{pt3dadd(1, 2, 3, 4)}\n";
}

inline const char* SmallCell()
{
  return "{create Cellbody}\n{access Cellbody}\n{nseg=2}\n{pt3dclear()}\n"
         "{pt3dadd(1, 2, 3, 4)}\n{create Dendrite2}\n"
         "{connect Dendrite2(0), Cellbody(1)}\n";
}

// Two files loaded one after the other: the second joins to the first.
inline const char* FirstPart()
{
  return "{create Cellbody}\n{create Dendrite2}\n{connect Dendrite2(0), Cellbody(1)}\n";
}

inline const char* SecondPart()
{
  return "{create Dendrite3}\n{connect Dendrite3(0), Cellbody(1)}\n{access Dendrite2}\n{nseg=5}\n";
}

// Two sections joined by a connect statement (Connected).
inline std::string Connected(const std::string& connect)
{
  return "{create A}\n{create B}\n" + connect + "\n";
}

// Every valid text above, as NEURON must load them: each entry is one run,
// its files loaded in order.
inline std::vector<std::vector<std::string>> ValidRuns()
{
  return {{SpindlowCell()}, {BodyAlone()}, {NoBody()}, {BodyWithoutPoint()}, {Settings()},
          {NsegBeforeAccess()}, {TwoCellbodies()}, {SmallCell()}, {FirstPart(), SecondPart()},
          {Connected("{connect A(1), B(0)}")}, {Connected("{connect A(0), B(1)}")},
          {Connected("{connect A(1), B(1)}")}};
}

// Number of file descriptors this process holds open (to see that a reader
// closes its file on every path).
inline int OpenDescriptors()
{
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr)
    ++n;
  closedir(d);
  return n;
}

// Writes text to a new file of the folder (named cellN.hoc after the files
// already there, unless a name is given) and returns its path.
inline std::string WriteHoc(const ScratchFolder& folder, const std::string& text,
                            const std::string& name = "")
{
  return folder.Write(
      name.empty() ? "cell" + std::to_string(folder.Names().size()) + ".hoc" : name, text);
}

}  // namespace hocfixtures

#endif
