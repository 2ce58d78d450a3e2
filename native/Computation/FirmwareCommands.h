#pragma once

// The byte encoding of every band command the library knows, by command id; the
// host asks for the bytes of an id and writes them to the band unchanged.

#include <cstdint>
#include <vector>

namespace Tolva::Computation {

class FirmwareCommands {
public:
    // Command ids as they cross the C interface. Any int may arrive; ids without
    // an entry of their own encode as the single byte 00.
    enum FirmwareCommand : int {
        FirstCommand = 0,
        LastCommand = 52,
    };

    FirmwareCommands() = default;
    ~FirmwareCommands() = default;

    std::vector<uint8_t> getCommandBytes(FirmwareCommand command);
};

} // namespace Tolva::Computation
