#pragma once

#include <array>
#include <QString>

namespace designdata {

// The nineteen data slots. There is no Id8.
enum class Slot {
    Master,
    Q1,
    Q2,
    Q3,
    Q4,
    Q5,
    Q6,
    Q7,
    Q8,
    Q9,
    Id1,
    Id2,
    Id3,
    Id4,
    Id5,
    Id6,
    Id7,
    Id9,
    Empresa,
};

inline constexpr int kSlotCount = 19;

// The component names of one slot's trio. Layouts bind to the pipeline's
// name, so these are fixed, letter case included.
struct SlotNames {
    QString dataset;
    QString dataSource;
    QString pipeline;
};

SlotNames slotNames(Slot slot);
const std::array<Slot, kSlotCount>& allSlots();

} // namespace designdata
