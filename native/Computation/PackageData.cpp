/*
 * Constructors set each record's packageType tag, and PackageDataDeleter reads that tag to delete
 * the record through its concrete type. ImuRawPackageData's move leaves the source's sample
 * vectors empty.
 */
#include "PackageData.h"

#include <utility>

namespace Tolva::Computation {

SncPackageData::SncPackageData()
{
    packageType = PackageType::Snc;
}

// Fills each of NumSamples rows of both samples and rawSamples with NumAxes copies of init.
ImuRawPackageData::ImuRawPackageData(PackageType type, float init)
{
    packageType = type;
    for (std::size_t s = 0; s < NumSamples; ++s) {
        samples[s].assign(NumAxes, init);
        rawSamples[s].assign(NumAxes, init);
    }
}

// Leaves every sample row empty.
ImuRawPackageData::ImuRawPackageData(PackageType type)
{
    packageType = type;
}

// Copies the base part here. The move assignment below copies it again and then moves the vectors.
ImuRawPackageData::ImuRawPackageData(ImuRawPackageData&& other) noexcept
    : PackageData(other)
{
    *this = std::move(other);
}

ImuRawPackageData& ImuRawPackageData::operator=(ImuRawPackageData&& other) noexcept
{
    if (this == &other)
        return *this;
    // The base part is copied, not moved, so the source keeps its tag.
    static_cast<PackageData&>(*this) = other;
    for (std::size_t s = 0; s < NumSamples; ++s) {
        samples[s] = std::move(other.samples[s]);
        rawSamples[s] = std::move(other.rawSamples[s]);
        // Leave the source empty whatever the library's moved-from state is.
        std::vector<float>().swap(other.samples[s]);
        std::vector<float>().swap(other.rawSamples[s]);
    }
    return *this;
}

ImuNormPackageData::ImuNormPackageData()
{
    packageType = PackageType::ImuAccNorm;
}

ImuQuaternionPackageData::ImuQuaternionPackageData(float init)
{
    packageType = PackageType::ImuQuaternion;
    for (auto& quaternion : quaternions)
        quaternion.assign(NumComponents, init);
}

void PackageDataDeleter::operator()(PackageData* record) const noexcept
{
    if (record == nullptr)
        return;
    // Deleting through the concrete type runs its destructor and frees its vectors. ImuGyro and
    // ImuAccRaw share the raw type.
    switch (record->packageType) {
    case PackageType::ImuAccNorm:
        delete static_cast<ImuNormPackageData*>(record);
        return;
    case PackageType::ImuGyro:
    case PackageType::ImuAccRaw:
        delete static_cast<ImuRawPackageData*>(record);
        return;
    case PackageType::Snc:
        delete static_cast<SncPackageData*>(record);
        return;
    case PackageType::ImuQuaternion:
        delete static_cast<ImuQuaternionPackageData*>(record);
        return;
    }
    // A tag matching no case is deleted as the base type.
    delete record;
}

} // namespace Tolva::Computation
