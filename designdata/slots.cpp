/*
 * Maps each slot to its three component names and gives the slots in a fixed order. Both functions
 * depend on the enum: a new slot needs a case in the switch, an entry in the list and a higher
 * kSlotCount.
 */
#include "designdata/slots.h"

using namespace Qt::StringLiterals;

namespace designdata {

SlotNames slotNames(Slot slot) {
    // Written out whole: several names break the pattern (CDsMaster, the data
    // source of Q9 is DsQ8, and Id9's dataset and source are spelt oddly).
    switch (slot) {
    case Slot::Master:
        return {u"CDsMaster"_s, u"DsMaster"_s, u"PipeMaster"_s};
    case Slot::Q1:
        return {u"CdsQ1"_s, u"Ds1"_s, u"Pipe1"_s};
    case Slot::Q2:
        return {u"CdsQ2"_s, u"Ds2"_s, u"Pipe2"_s};
    case Slot::Q3:
        return {u"CdsQ3"_s, u"Ds3"_s, u"Pipe3"_s};
    case Slot::Q4:
        return {u"CdsQ4"_s, u"Ds4"_s, u"Pipe4"_s};
    case Slot::Q5:
        return {u"CdsQ5"_s, u"Ds5"_s, u"Pipe5"_s};
    case Slot::Q6:
        return {u"CdsQ6"_s, u"Ds6"_s, u"Pipe6"_s};
    case Slot::Q7:
        return {u"CdsQ7"_s, u"Ds7"_s, u"Pipe7"_s};
    case Slot::Q8:
        return {u"CdsQ8"_s, u"Ds8"_s, u"Pipe8"_s};
    case Slot::Q9:
        return {u"CdsQ9"_s, u"DsQ8"_s, u"Pipe9"_s};
    case Slot::Id1:
        return {u"CdsId1"_s, u"DsId1"_s, u"PipeId1"_s};
    case Slot::Id2:
        return {u"CdsId2"_s, u"DsId2"_s, u"PipeId2"_s};
    case Slot::Id3:
        return {u"CdsId3"_s, u"DsId3"_s, u"PipeId3"_s};
    case Slot::Id4:
        return {u"CdsId4"_s, u"DsId4"_s, u"PipeId4"_s};
    case Slot::Id5:
        return {u"CdsId5"_s, u"DsId5"_s, u"PipeId5"_s};
    case Slot::Id6:
        return {u"CdsId6"_s, u"DsId6"_s, u"PipeId6"_s};
    case Slot::Id7:
        return {u"CdsId7"_s, u"DsId7"_s, u"PipeId7"_s};
    case Slot::Id9:
        return {u"cDSID9"_s, u"dSiD9"_s, u"PipeId9"_s};
    case Slot::Empresa:
        return {u"CdsEmpresa"_s, u"DsEmpresa"_s, u"PipeEmpresa"_s};
    }
    // The switch has no default, so a compiler that checks enum switches can point out a slot
    // without a case. Reaching this line with a value outside the enum is undefined behaviour.
    Q_UNREACHABLE();
}

const std::array<Slot, kSlotCount>& allSlots() {
    // Listed in enum order and built once, on the first call. If kSlotCount grows without a new
    // entry, the last element is silently value-initialized to Slot::Master, which would then
    // appear twice.
    static const std::array<Slot, kSlotCount> slots = {
        Slot::Master, Slot::Q1,  Slot::Q2,  Slot::Q3,  Slot::Q4,     Slot::Q5,  Slot::Q6,
        Slot::Q7,     Slot::Q8,  Slot::Q9,  Slot::Id1, Slot::Id2,    Slot::Id3, Slot::Id4,
        Slot::Id5,    Slot::Id6, Slot::Id7, Slot::Id9, Slot::Empresa};
    return slots;
}

} // namespace designdata
