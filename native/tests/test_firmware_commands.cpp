/*
 * Checks the band's command table from two sides: FirmwareCommands::getCommandBytes called
 * directly, and the C export get_firmware_command, whose ByteBuffer is copied into a vector and
 * then handed to free_firmware_buffer. kExpected holds the bytes for ids 0 to 52 as hex text, and
 * Hex turns each string into bytes for comparison. Further tests check ids without an entry, the
 * lengths of the longest and shortest entries, and the named TOLVA_COMMAND_ constants.
 */
#include "Computation/FirmwareCommands.h"
#include "compute_bridge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using Tolva::Computation::FirmwareCommands;

namespace {

// The band's command table written out as hex text, one entry per id.
const char* const kExpected[] = {
    "06 00 01", "06 00 00", "02",       "07 00 01", "07 00 00", "07 01 01", "07 01 00",       "07 02 01",
    "07 02 00", "07 03 01", "07 03 00", "01",       "53 00",    "08 00",    "09 00",          "47 00",
    "07 08 01", "07 08 00", "06 01 01", "06 01 00", "07 07 01", "07 07 00", "25 01",          "25 00",
    "75 01",    "75 02",    "22 00",    "93 00",    "55 00 00", "43 00",    "A0 00",          "9A 00 00",
    "9A 01 00", "44 00 00 00 00",       "46 00 00 00 00",       "20 00",    "51 00",          "0A 01",
    "42 00",    "45 00 00", "14 00",    "00",       "FF 01",    "94",       "92 03 00",       "75 03 00",
    "75 03 01", "01",       "58 00 00", "48 07 00", "58 01 00", "5A 00",    "9A"};

// Splits the text on whitespace and reads each token in base 16, so "07 00 01" gives {0x07, 0x00,
// 0x01} and an empty string gives no bytes; std::stoul throws on a token that is not hex.
std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) {
        // Every token in kExpected is at most "FF", so the cast to one byte keeps the whole value.
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return bytes;
}

// Copies the export's bytes out before the buffer is passed to free_firmware_buffer, so the
// returned vector does not depend on that memory.
std::vector<std::uint8_t> FromExport(int id)
{
    const ByteBuffer buffer = get_firmware_command(id);
    // The range [data, data + length) holds length bytes; for a one-byte command such as id 2 that
    // is just 0x02.
    std::vector<std::uint8_t> bytes(buffer.data, buffer.data + buffer.length);
    free_firmware_buffer(buffer.data);
    return bytes;
}

TEST(FirmwareCommands, EveryIdGivesItsBytesFromTheClassAndTheExport)
{
    // Ties the table's size to the loop bound below, so adding or dropping an entry fails at
    // compile time.
    static_assert(sizeof(kExpected) / sizeof(kExpected[0]) == 53, "ids 0 to 52");
    FirmwareCommands commands;
    for (int id = 0; id < 53; ++id) {
        const std::vector<std::uint8_t> expected = Hex(kExpected[id]);
        // The int is cast straight to the enum, so each id is matched to the enumerator with that
        // number.
        EXPECT_EQ(commands.getCommandBytes(static_cast<FirmwareCommands::FirmwareCommand>(id)), expected)
            << "id " << id;
        EXPECT_EQ(FromExport(id), expected) << "id " << id << " through get_firmware_command";
    }
}

TEST(FirmwareCommands, IdsWithoutAnEntryGiveTheSingleByteZero)
{
    FirmwareCommands commands;
    // Id 41 lies inside the table, but its entry is the single byte "00". The smallest int is
    // written as -2147483647 - 1 because 2147483648 alone does not fit in an int literal.
    for (int id : {41, 53, -1, 1000, -2147483647 - 1, 2147483647}) {
        EXPECT_EQ(commands.getCommandBytes(static_cast<FirmwareCommands::FirmwareCommand>(id)),
                  std::vector<std::uint8_t>{0x00})
            << "id " << id;
        EXPECT_EQ(FromExport(id), std::vector<std::uint8_t>{0x00}) << "id " << id;
    }
}

TEST(FirmwareCommands, LengthsOfTheLongAndShortCommands)
{
    // Ids 33 and 34 are the two five-byte entries; 2, 11, 43, 47 and 52 are the entries with a
    // single byte.
    for (int id : {33, 34}) {
        EXPECT_EQ(FromExport(id).size(), 5u) << "id " << id;
    }
    for (int id : {2, 11, 43, 47, 52}) {
        EXPECT_EQ(FromExport(id).size(), 1u) << "id " << id;
    }
}

// The header's named ids, each with the bytes of what its name says: opcode 07 switches a
// stream (sub-code, then 01 on or 00 off), opcode 06 an output of the band's own, and two
// templates whose bytes the host fills in.
TEST(FirmwareCommands, NamedIdsGiveTheBytesTheirNamesSay)
{
    // Each constant is paired with its own name, so a failure message says which TOLVA_COMMAND_
    // constant gave the wrong bytes.
    const struct {
        int id;
        const char* name;
        const char* bytes;
    } named[] = {
        {TOLVA_COMMAND_ENABLE_NAVIGATION, "ENABLE_NAVIGATION", "06 00 01"},
        {TOLVA_COMMAND_DISABLE_NAVIGATION, "DISABLE_NAVIGATION", "06 00 00"},
        {TOLVA_COMMAND_ENABLE_GESTURE, "ENABLE_GESTURE", "06 01 01"},
        {TOLVA_COMMAND_DISABLE_GESTURE, "DISABLE_GESTURE", "06 01 00"},
        {TOLVA_COMMAND_ENABLE_SNC, "ENABLE_SNC", "07 00 01"},
        {TOLVA_COMMAND_DISABLE_SNC, "DISABLE_SNC", "07 00 00"},
        {TOLVA_COMMAND_ENABLE_IMU_ACC_RAW, "ENABLE_IMU_ACC_RAW", "07 01 01"},
        {TOLVA_COMMAND_DISABLE_IMU_ACC_RAW, "DISABLE_IMU_ACC_RAW", "07 01 00"},
        {TOLVA_COMMAND_ENABLE_IMU_GYRO, "ENABLE_IMU_GYRO", "07 02 01"},
        {TOLVA_COMMAND_DISABLE_IMU_GYRO, "DISABLE_IMU_GYRO", "07 02 00"},
        {TOLVA_COMMAND_ENABLE_IMU_QUATERNION, "ENABLE_IMU_QUATERNION", "07 03 01"},
        {TOLVA_COMMAND_DISABLE_IMU_QUATERNION, "DISABLE_IMU_QUATERNION", "07 03 00"},
        {TOLVA_COMMAND_ENABLE_PRESSURE, "ENABLE_PRESSURE", "07 07 01"},
        {TOLVA_COMMAND_DISABLE_PRESSURE, "DISABLE_PRESSURE", "07 07 00"},
        {TOLVA_COMMAND_ENABLE_EMBEDDED_LEVITAP, "ENABLE_EMBEDDED_LEVITAP", "07 08 01"},
        {TOLVA_COMMAND_DISABLE_EMBEDDED_LEVITAP, "DISABLE_EMBEDDED_LEVITAP", "07 08 00"},
        {TOLVA_COMMAND_HAND_TYPE, "HAND_TYPE", "51 00"},
        {TOLVA_COMMAND_SEND_FIRMWARE_OUTPUT_TO, "SEND_FIRMWARE_OUTPUT_TO", "45 00 00"},
    };
    for (const auto& command : named) {
        EXPECT_EQ(FromExport(command.id), Hex(command.bytes)) << "TOLVA_COMMAND_" << command.name;
    }
    // TOLVA_COMMAND_FIRST gives the bytes of id 0 and TOLVA_COMMAND_LAST those of id 52, so
    // together they bound the table.
    EXPECT_EQ(FromExport(TOLVA_COMMAND_FIRST), Hex("06 00 01"));
    EXPECT_EQ(FromExport(TOLVA_COMMAND_LAST), Hex("9A"));
    // One past the last id falls back to the single zero byte, like any other id without an entry.
    EXPECT_EQ(FromExport(TOLVA_COMMAND_LAST + 1), Hex("00")) << "the first id past the table";
}

} // namespace
