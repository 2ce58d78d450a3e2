/*
 * Checks the package record types on their own: the PackageType codes, what each constructor
 * fills, and that copies are deep. It also checks what a move leaves behind, and that
 * PackageDataPtr's deleter frees each record type through its common head.
 */
#include "Computation/PackageData.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

using namespace Tolva::Computation;

// The codes 1, 4, 8, 10 and 11 are the same type bytes the parser accepts, and the type is stored
// as a 32-bit integer.
TEST(PackageType, CodesAreTheWireTypeBytes)
{
    static_assert(std::is_same_v<std::underlying_type_t<PackageType>, std::int32_t>);
    EXPECT_EQ(static_cast<int>(PackageType::ImuAccNorm), 1);
    EXPECT_EQ(static_cast<int>(PackageType::ImuGyro), 4);
    EXPECT_EQ(static_cast<int>(PackageType::Snc), 8);
    EXPECT_EQ(static_cast<int>(PackageType::ImuAccRaw), 10);
    EXPECT_EQ(static_cast<int>(PackageType::ImuQuaternion), 11);
}

// Without arguments, a record holds only its type. The counters and statistics are zero, and every
// channel and value vector is empty.
TEST(PackageRecords, DefaultConstructionsStartEmptyWithTheirType)
{
    SncPackageData snc;
    EXPECT_EQ(snc.packageType, PackageType::Snc);
    EXPECT_EQ(snc.timestamp, 0u);
    EXPECT_EQ(snc.frequency, 0);
    EXPECT_EQ(snc.frequencyStd, 0.0f);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_TRUE(snc.channels[c].empty());
        EXPECT_TRUE(snc.rawChannels[c].empty());
        EXPECT_EQ(snc.rms[c], 0.0f);
    }
    EXPECT_TRUE(snc.tag.empty());

    ImuNormPackageData norm;
    EXPECT_EQ(norm.packageType, PackageType::ImuAccNorm);
    EXPECT_EQ(norm.timestamp, 0u);
    EXPECT_EQ(norm.frequency, 0);
    EXPECT_EQ(norm.frequencyStd, 0.0f);
    EXPECT_TRUE(norm.values.empty());
}

// Given a fill value, the raw record creates 8 samples of 3 axes in both samples and rawSamples,
// all set to that value. Without one, the 8 vectors of each stay empty. The gyroscope and raw
// accelerometer forms fix their type.
TEST(PackageRecords, RawConstructionWithInitFillsEightSamplesOfThree)
{
    ImuRawPackageData raw(PackageType::ImuAccRaw, 2.5f);
    EXPECT_EQ(raw.packageType, PackageType::ImuAccRaw);
    EXPECT_EQ(raw.timestamp, 0u);
    EXPECT_EQ(raw.frequency, 0);
    for (std::size_t s = 0; s < 8; ++s) {
        EXPECT_EQ(raw.samples[s], std::vector<float>({2.5f, 2.5f, 2.5f}));
        EXPECT_EQ(raw.rawSamples[s], std::vector<float>({2.5f, 2.5f, 2.5f}));
    }

    ImuRawPackageData empty(PackageType::ImuGyro);
    EXPECT_EQ(empty.packageType, PackageType::ImuGyro);
    for (std::size_t s = 0; s < 8; ++s) {
        EXPECT_TRUE(empty.samples[s].empty());
        EXPECT_TRUE(empty.rawSamples[s].empty());
    }

    EXPECT_EQ(ImuGyroPackageData().packageType, PackageType::ImuGyro);
    EXPECT_EQ(ImuAccRawPackageData().packageType, PackageType::ImuAccRaw);
}

// Four quaternions of four components, each set to the fill value.
TEST(PackageRecords, QuaternionConstructionFillsFourByFour)
{
    ImuQuaternionPackageData quaternion(0.25f);
    EXPECT_EQ(quaternion.packageType, PackageType::ImuQuaternion);
    EXPECT_EQ(quaternion.frequency, 0);
    EXPECT_EQ(quaternion.frequencyStd, 0.0f);
    for (const auto& q : quaternion.quaternions)
        EXPECT_EQ(q, std::vector<float>({0.25f, 0.25f, 0.25f, 0.25f}));
}

// After the move, the source keeps its head fields but its 8 + 8 sample vectors are empty, while
// the target holds the data. The timestamp has bit 31 set, so a signed truncation would show here.
TEST(PackageRecords, MovedFromRawRecordKeepsHeadAndHasSixteenEmptyVectors)
{
    ImuRawPackageData source(PackageType::ImuGyro, 1.0f);
    source.timestamp = 0x80000007u;
    source.frequency = 97;
    source.samples[3][1] = 42.0f;

    ImuRawPackageData target(std::move(source));

    EXPECT_EQ(target.packageType, PackageType::ImuGyro);
    EXPECT_EQ(target.timestamp, 0x80000007u);
    EXPECT_EQ(target.frequency, 97);
    EXPECT_EQ(target.samples[3][1], 42.0f);
    EXPECT_EQ(target.rawSamples[7].size(), 3u);

    EXPECT_EQ(source.packageType, PackageType::ImuGyro);
    EXPECT_EQ(source.timestamp, 0x80000007u);
    for (std::size_t s = 0; s < 8; ++s) {
        EXPECT_TRUE(source.samples[s].empty()) << "sample " << s;
        EXPECT_TRUE(source.rawSamples[s].empty()) << "sample " << s;
    }
}

// Changing a copy's vectors, rms or samples leaves the source unchanged, for every record type.
TEST(PackageRecords, CopiesAreIndependentOfTheirSource)
{
    SncPackageData snc;
    snc.timestamp = 5;
    snc.channels[1] = {0.5f, -0.5f};
    snc.rawChannels[1] = {16384.0f, -16384.0f};
    snc.rms = {0.1f, 0.2f, 0.3f};
    snc.tag = "t";
    SncPackageData sncCopy(snc);
    sncCopy.channels[1][0] = 9.0f;
    sncCopy.rms[2] = 7.0f;
    EXPECT_EQ(snc.channels[1][0], 0.5f);
    EXPECT_EQ(snc.rms[2], 0.3f);
    EXPECT_EQ(sncCopy.timestamp, 5u);
    EXPECT_EQ(sncCopy.rawChannels[1][1], -16384.0f);
    EXPECT_EQ(sncCopy.tag, "t");

    ImuRawPackageData raw(PackageType::ImuAccRaw, 1.0f);
    ImuRawPackageData rawCopy(raw);
    rawCopy.samples[0][0] = 3.0f;
    EXPECT_EQ(raw.samples[0][0], 1.0f);

    ImuQuaternionPackageData quaternion(1.0f);
    ImuQuaternionPackageData quaternionCopy(quaternion);
    quaternionCopy.quaternions[2][3] = -1.0f;
    EXPECT_EQ(quaternion.quaternions[2][3], 1.0f);

    ImuNormPackageData norm;
    norm.values = {1.0f};
    ImuNormPackageData normCopy(norm);
    normCopy.values[0] = 2.0f;
    EXPECT_EQ(norm.values[0], 1.0f);
}

TEST(PackageRecords, DeleterReleasesEveryRecordTypeThroughItsHead)
{
    // Run under AddressSanitizer this catches a record deleted as the wrong type.
    PackageDataPtr snc(new SncPackageData());
    // Freed early; the rest are freed when the test ends.
    snc.reset();
    PackageDataPtr norm(new ImuNormPackageData());
    PackageDataPtr gyro(new ImuRawPackageData(PackageType::ImuGyro, 0.0f));
    PackageDataPtr acc(new ImuRawPackageData(PackageType::ImuAccRaw, 0.0f));
    PackageDataPtr quaternion(new ImuQuaternionPackageData(0.0f));
    // The deleter must accept nullptr without doing anything.
    PackageDataDeleter()(nullptr);
    EXPECT_EQ(quaternion->packageType, PackageType::ImuQuaternion);
}
