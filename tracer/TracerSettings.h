#ifndef TRACER_TRACERSETTINGS_H
#define TRACER_TRACERSETTINGS_H

// Values of the tracer's dialogue; WriteHocFile reads the position and the
// spacing again for the header of the HOC file (the two names reach it as
// the checked HOC target and the kept input stack).
constexpr int FileNameCapacity = 1024; // at most 1023 characters and the terminator

extern char inputFileNameBuffer[FileNameCapacity];
extern char hocFileNameBuffer[FileNameCapacity];
extern int px, py, pz;
extern double dx, dy, dz;

// Fixed settings of every reconstruction run.
constexpr double VoxelSizeInQm = 0.36;
constexpr double MinDistanceFromBodyInQm = 20.0;
constexpr double MinDendriteLengthInQm = 5.0;
constexpr double RadiusThreshold = 100.0;
// Half the edge of the cube of voxels set to foreground around the cell body.
constexpr int CellBodyFillHalfEdge = 20;

#endif
