#pragma once

// A folder of the test's own under the system's temporary folder, created on
// first use and ending with a separator, as the library's folder prefixes want.

#include <filesystem>
#include <string>

namespace Tolva::Computation::Testing {

inline std::string TempFolder(const std::string& name)
{
    const auto path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path);
    return path.string() + "/";
}

} // namespace Tolva::Computation::Testing
