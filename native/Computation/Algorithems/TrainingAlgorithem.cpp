/*
 * Gives the weight-estimation stage its two file paths and, once per construction, makes sure an
 * empty weights file exists in the writable folder without touching one that is already there. The
 * stage asks only for SNC data, always reports a proportional output of 0, and its update,
 * training and run steps do nothing.
 */
#include "TrainingAlgorithem.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Tolva::Computation {

namespace {

// The outcome of one creation attempt, which the constructor turns into a log line.
enum class Creation { Created, Exists, Failed };

// Creates an empty file only where no directory entry of that name exists: an
// existing file is never truncated, and a link (dangling or not) is never
// followed. fopen's "x" mode would say the same, but MinGW's C runtime ignores it.
Creation CreateEmptyFile(const std::string& path)
{
#ifdef _WIN32
    // _O_EXCL with _O_CREAT fails when any entry of that name exists. The descriptor is closed at
    // once because only the file's existence matters.
    const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
        _close(fd);
        return Creation::Created;
    }
#else
    // O_EXCL with O_CREAT also fails on a symbolic link, so it is never followed. O_CLOEXEC keeps
    // the descriptor out of child processes, and the umask trims the 0666 mode.
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        close(fd);
        return Creation::Created;
    }
#endif
    // errno is read straight after the failed open; any reason other than EEXIST, such as a
    // missing folder or no permission, counts as Failed.
    return errno == EEXIST ? Creation::Exists : Creation::Failed;
}

} // namespace

// Both paths are plain concatenations, so modelPath and writablePath must already end with a
// separator.
TrainingAlgorithem::TrainingAlgorithem(const std::string& modelPath, const std::string& writablePath,
                                       std::shared_ptr<Logger> logger, unsigned int numOfSncPackagesInWindow)
    : Algorithm(std::move(logger)),
      m_numOfSncPackagesInWindow(numOfSncPackagesInWindow),
      m_modelFilePath(modelPath + "snc_weight_estimation_model.tflite"),
      m_weightsFilePath(writablePath + "weights")
{
    // Neither outcome throws; an existing file is logged at error level but left as it is.
    switch (CreateEmptyFile(m_weightsFilePath)) {
    case Creation::Created:
        break;
    case Creation::Exists:
        ErrorMessage(m_logger) << "File already exists" << "\n";
        break;
    case Creation::Failed:
        ErrorMessage(m_logger) << "File could not be created" << "\n";
        break;
    }
}

TrainingAlgorithem::~TrainingAlgorithem() = default;

void TrainingAlgorithem::Init() {}

std::string TrainingAlgorithem::GetModelVersion() const
{
    return "TraningAlgorithem";
}

float TrainingAlgorithem::GetTensorFlowProportionalOutput(bool) const
{
    return 0.0f;
}

bool TrainingAlgorithem::IsDataNeeded(DataType type) const
{
    return type == DataType::Snc;
}

void TrainingAlgorithem::Update(const std::vector<SncPackageData>&) {}

void TrainingAlgorithem::InitTensorFlow() {}

void TrainingAlgorithem::Train(const std::map<std::string, std::vector<float>>&,
                               const std::map<std::string, std::vector<int>>&, float&)
{
}

void TrainingAlgorithem::Run(const std::map<std::string, std::vector<float>>&,
                             const std::map<std::string, std::vector<int>>&, std::map<std::string, std::vector<float>>&)
{
}

} // namespace Tolva::Computation
