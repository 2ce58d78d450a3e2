/*
 * Supplies default bodies for Algorithm's optional hooks. Every Update overload ignores its
 * windows, and each of the four IMU window lengths is 0 (no window of that stream). A subclass
 * therefore overrides only the inputs it takes, while the SNC window length and the other pure
 * members must still be supplied.
 */
#include "Algorithm.h"

namespace Tolva::Computation {

Algorithm::Algorithm(std::shared_ptr<Logger> logger) : m_logger(std::move(logger)) {}

Algorithm::~Algorithm() = default;

void Algorithm::Update(const std::vector<SncPackageData>&) {}
void Algorithm::Update(std::vector<ImuRawPackageData>&&) {}
void Algorithm::Update(std::deque<float>&) {}
void Algorithm::Update(const std::vector<SncPackageData>&, const std::vector<ImuNormPackageData>&) {}
void Algorithm::Update(std::vector<SncPackageData>&&, std::vector<ImuRawPackageData>&&) {}
void Algorithm::Update(std::vector<SncPackageData>&&, std::vector<ImuRawPackageData>&&, std::vector<ImuRawPackageData>&&) {}

unsigned Algorithm::GetNumOfImuAccNormPackagesInWindow() const { return 0; }
unsigned Algorithm::GetNumOfImuQuaternionPackagesInWindow() const { return 0; }
unsigned Algorithm::GetNumOfImuAccRawPackagesInWindow() const { return 0; }
unsigned Algorithm::GetNumOfImuGyroPackagesInWindow() const { return 0; }

} // namespace Tolva::Computation
