#ifndef TESTS_SUPPORT_SCRATCHFOLDER_H
#define TESTS_SUPPORT_SCRATCHFOLDER_H

// A fresh folder of one test under the system's temporary folder, removed
// with its contents at the end; when the test failed, the folder stays and
// its path is printed, so the files that showed the fault can be looked at.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

class ScratchFolder
{
public:
  ScratchFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "scratch-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      ADD_FAILURE() << "cannot create a scratch folder under "
                    << std::filesystem::temp_directory_path();
    else
      path_ = pattern;
  }
  ~ScratchFolder()
  {
    if (path_.empty())
      return;
    if (::testing::Test::HasFailure())
    {
      std::cout << "kept the files of the failed test in " << path_.string() << std::endl;
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` (a file or a relative path) in the folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Every name in the folder, hidden ones included.
  std::set<std::string> Names() const
  {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.insert(entry.path().filename().string());
    return names;
  }
  // Writes `text` to the file `name` of the folder; returns its path.
  std::string Write(const std::string& name, const std::string& text) const
  {
    const std::string path = *this / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }

private:
  std::filesystem::path path_;
};

#endif
