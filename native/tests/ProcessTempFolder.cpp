// Gives every test process a temporary folder of its own: ctest runs the tests in
// parallel processes, and the fixtures clear and refill folders by fixed names, so a
// shared system folder would let one process remove another's files mid-test.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

class ProcessTempFolder {
public:
    ProcessTempFolder()
    {
        std::error_code error;
        const auto base = std::filesystem::temp_directory_path(error);
        if (error) {
            return;
        }
#ifdef _WIN32
        const auto pid = _getpid();
#else
        const auto pid = getpid();
#endif
        m_path = base / ("tolva-tests-" + std::to_string(pid));
        std::filesystem::remove_all(m_path, error);
        if (!std::filesystem::create_directories(m_path, error)) {
            m_path.clear();
            return;
        }
        // temp_directory_path reads these, so every later call lands in the folder.
#ifdef _WIN32
        _putenv_s("TMP", m_path.string().c_str());
        _putenv_s("TEMP", m_path.string().c_str());
#else
        setenv("TMPDIR", m_path.c_str(), 1);
#endif
    }

    ~ProcessTempFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }

    ProcessTempFolder(const ProcessTempFolder&) = delete;
    ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;

private:
    std::filesystem::path m_path;
};

const ProcessTempFolder processTempFolder;

} // namespace
