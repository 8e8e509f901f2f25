// What a tracer needs of each 6510 opcode: how many bytes the instruction
// takes and where the CPU may go after it, from the one opcode table.
#pragma once

#include "emulator/Opcodes.h"

namespace trace {

using emulator::CycleTable;
using emulator::FlowOf;
using emulator::LengthTable;
using emulator::tFlow;

}  // namespace trace
