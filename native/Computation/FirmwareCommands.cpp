/*
 * Turns a firmware command id into the byte sequence sent for it, read from a fixed table indexed
 * by id. Each entry stores its used length and up to five bytes, and only that many leading bytes
 * are copied out. Ids outside FirstCommand..LastCommand get the single byte 0x00, as does the
 * table entry for id 41.
 */
#include "FirmwareCommands.h"

#include <array>
#include <cstddef>

namespace Tolva::Computation {

namespace {
// Counts the leading bytes of the array that belong to the command, 1 to 5 here; the rest are zero
// padding and are never copied.
struct Bytes {
    size_t length;
    std::array<uint8_t, 5> bytes;
};

// Indexed by command id. Id 41 has no command and keeps the unknown-id encoding.
const std::array<Bytes, 53> kCommands = {{
    {3, {0x06, 0x00, 0x01}},             // 0
    {3, {0x06, 0x00, 0x00}},             // 1
    {1, {0x02}},                         // 2
    {3, {0x07, 0x00, 0x01}},             // 3
    {3, {0x07, 0x00, 0x00}},             // 4
    {3, {0x07, 0x01, 0x01}},             // 5
    {3, {0x07, 0x01, 0x00}},             // 6
    {3, {0x07, 0x02, 0x01}},             // 7
    {3, {0x07, 0x02, 0x00}},             // 8
    {3, {0x07, 0x03, 0x01}},             // 9
    {3, {0x07, 0x03, 0x00}},             // 10
    {1, {0x01}},                         // 11
    {2, {0x53, 0x00}},                   // 12
    {2, {0x08, 0x00}},                   // 13
    {2, {0x09, 0x00}},                   // 14
    {2, {0x47, 0x00}},                   // 15
    {3, {0x07, 0x08, 0x01}},             // 16
    {3, {0x07, 0x08, 0x00}},             // 17
    {3, {0x06, 0x01, 0x01}},             // 18
    {3, {0x06, 0x01, 0x00}},             // 19
    {3, {0x07, 0x07, 0x01}},             // 20
    {3, {0x07, 0x07, 0x00}},             // 21
    {2, {0x25, 0x01}},                   // 22
    {2, {0x25, 0x00}},                   // 23
    {2, {0x75, 0x01}},                   // 24
    {2, {0x75, 0x02}},                   // 25
    {2, {0x22, 0x00}},                   // 26
    {2, {0x93, 0x00}},                   // 27
    {3, {0x55, 0x00, 0x00}},             // 28
    {2, {0x43, 0x00}},                   // 29
    {2, {0xA0, 0x00}},                   // 30
    {3, {0x9A, 0x00, 0x00}},             // 31
    {3, {0x9A, 0x01, 0x00}},             // 32
    {5, {0x44, 0x00, 0x00, 0x00, 0x00}}, // 33
    {5, {0x46, 0x00, 0x00, 0x00, 0x00}}, // 34
    {2, {0x20, 0x00}},                   // 35
    {2, {0x51, 0x00}},                   // 36
    {2, {0x0A, 0x01}},                   // 37
    {2, {0x42, 0x00}},                   // 38
    {3, {0x45, 0x00, 0x00}},             // 39
    {2, {0x14, 0x00}},                   // 40
    {1, {0x00}},                         // 41
    {2, {0xFF, 0x01}},                   // 42
    {1, {0x94}},                         // 43
    {3, {0x92, 0x03, 0x00}},             // 44
    {3, {0x75, 0x03, 0x00}},             // 45
    {3, {0x75, 0x03, 0x01}},             // 46
    {1, {0x01}},                         // 47
    {3, {0x58, 0x00, 0x00}},             // 48
    {3, {0x48, 0x07, 0x00}},             // 49
    {3, {0x58, 0x01, 0x00}},             // 50
    {2, {0x5A, 0x00}},                   // 51
    {1, {0x9A}},                         // 52
}};
} // namespace

std::vector<uint8_t> FirmwareCommands::getCommandBytes(FirmwareCommand command)
{
    const int id = static_cast<int>(command);
    // This range check is the only guard before indexing, so the table's 53 entries must cover
    // every id up to LastCommand.
    if (id < FirstCommand || id > LastCommand) {
        return {0x00};
    }
    const Bytes& entry = kCommands[static_cast<size_t>(id)];
    // Id 33 has length 5 and yields all five bytes, while id 2 has length 1 and yields one. Each
    // call builds and returns a new vector.
    return std::vector<uint8_t>(entry.bytes.begin(), entry.bytes.begin() + static_cast<std::ptrdiff_t>(entry.length));
}

} // namespace Tolva::Computation
