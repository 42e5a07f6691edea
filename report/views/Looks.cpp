// The gap causes' looks.
#include "Looks.h"

namespace {

// This table is indexed by the cause's numeric value, so its order must follow TGapCause's.
// GapLook reads it with no bounds check.
constexpr TGapLook kGapLooks[GapCauses] = {
    {"machine asleep", "#34495e"},
    {"no worker reading", "#a31f1f"},
    {"converter restart", "#6f7f8f"},
    {"converter silent", "#8e44ad"},
    {"held up, thrown away unread", "#b9770e"},
    {"samples lost", "#f08c00"},
};

}  // namespace

const TGapLook& GapLook(TGapCause cause) { return kGapLooks[static_cast<std::size_t>(cause)]; }
