#ifndef TESTS_TRACER_SHAREDDATA_H
#define TESTS_TRACER_SHAREDDATA_H

#include <filesystem>
#include <gtest/gtest.h>

// The real material (morphologies, stacks) lives beside the project in
// ../shared/data, not in the repository. A clone without it skips the tests
// that read it, saying which folder is missing.
#define SKIP_WITHOUT_SHARED_DATA()                                                           \
  do                                                                                         \
  {                                                                                          \
    if (!std::filesystem::is_directory(SHARED_DATA_DIR))                                    \
      GTEST_SKIP() << "real material not found: the folder " SHARED_DATA_DIR                 \
                      " (../shared/data beside the project) is absent";                      \
  } while (false)

#endif
