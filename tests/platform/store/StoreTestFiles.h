/*
 * Gives tests a temporary folder that removes itself, and helpers that write, read and search
 * whole files as raw bytes.
 */
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace citydrive::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "citydrive-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and `pattern`
        // holds the real name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    // A copy would remove the same folder when it is destroyed, while the other object still uses
    // it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // With an error code, a failed removal is reported there instead of thrown; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file.
inline std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::filesystem::path& file, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are handed to the system
    // before the function returns. Earlier content is replaced.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Whether any file below `folder` holds `needle` anywhere in its bytes.
inline bool AnyFileContains(const std::filesystem::path& folder, const std::string& needle) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() &&
            ReadWholeFile(entry.path()).find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace citydrive::testing
