#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

namespace citydrive {

// The preference store cannot be opened or written. The message names the
// file or folder at fault; the store never overwrites that file to recover.
class StoreError : public std::runtime_error {
  public:
    StoreError(const std::filesystem::path& file, const std::string& problem)
        : std::runtime_error(file.string() + ": " + problem), file_(file) {}

    const std::filesystem::path& File() const { return file_; }

  private:
    std::filesystem::path file_;
};

}  // namespace citydrive
