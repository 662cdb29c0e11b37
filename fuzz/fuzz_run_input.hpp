// The first three bytes of a whole-run fuzz input say how the run is made; the rest is the
// input file. So one corpus explores the files and, with them, the faults of the host.
//
//   byte 0  bit 0: "/D" as argument 2; bit 1: the console is a character device (every
//           console write an operation); bit 2: a fault is injected; bit 3: the fault is a
//           short transfer rather than an error
//   byte 1  the operation the fault hits
//   byte 2  the error number of the fault (0 stands for 5, access denied)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tests/support/fake_host.hpp"

namespace lumacoil::fuzzing {

struct RunInput {
    bool uncompressed = false;
    bool characterDevice = false;
    std::optional<testing::Fault> fault;
    testing::Bytes file;
};

inline constexpr std::size_t kRunInputHeader = 3;

inline std::optional<RunInput> parseRunInput(const std::uint8_t* data, std::size_t size) {
    if (size < kRunInputHeader) return std::nullopt;
    RunInput input;
    input.uncompressed = (data[0] & 1) != 0;
    input.characterDevice = (data[0] & 2) != 0;
    if ((data[0] & 4) != 0) {
        const bool shortTransfer = (data[0] & 8) != 0;
        const dos::ErrorNumber error = shortTransfer ? 0 : (data[2] == 0 ? dos::kAccessDenied : data[2]);
        input.fault = testing::Fault{data[1], error, shortTransfer};
    }
    input.file.assign(data + kRunInputHeader, data + size);
    return input;
}

inline testing::FakeHost hostFor(const RunInput& input, const std::string& name) {
    testing::FakeHost host(name + (input.uncompressed ? " /D" : ""));
    host.characterDevice = input.characterDevice;
    host.fault = input.fault;
    host.putFile(name, input.file);
    return host;
}

}  // namespace lumacoil::fuzzing
