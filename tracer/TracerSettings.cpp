/*
 * Defines the dialogue globals with the defaults that stay until the dialogue overwrites them.
 */
#include "tracer/TracerSettings.h"

char inputFileNameBuffer[FileNameCapacity] = "TestData.tif";
char hocFileNameBuffer[FileNameCapacity] = "TestData.hoc";
int px = 226, py = 280, pz = 15;
double dx = VoxelSizeInQm, dy = VoxelSizeInQm, dz = VoxelSizeInQm;
