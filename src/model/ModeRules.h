// The rules that make a setting meaningless in a mode: the burst count
// outside the burst mode, the duty-cycle counts outside the duty-cycle mode
// (of T0 or of the channel), and the trigger controls by what the external
// input does. The window greys the controls they name; the web page greys
// its own from the same rules.
#pragma once

#include "model/SettingModes.h"
#include "model/SettingTable.h"

#include <optional>

struct TSettingsSnapshot;

// Which counts a pulse mode (of T0 or a channel) uses; Known is false for a
// number outside the mode list, which changes no control.
struct TModeGroups {
    bool Known = false;
    bool Burst = false;
    bool Duty = false;
};
TModeGroups ModeGroupsOf(TSystemMode mode);
TModeGroups ModeGroupsOf(TChannelMode mode);

// Which controls of the external input an input mode uses; Known is false
// for the re-arm mode and unknown ones, which keep the states they have.
struct TTriggerGroups {
    bool Known = false;
    bool Threshold = false;
    bool GatePolarity = false;
    bool Edge = false;
    bool PeriodCounter = false;
};
TTriggerGroups TriggerGroupsOf(TExtMode mode);

// Whether a mode leaves Setting of Channel editable on the generator
// Snapshot describes; nullopt when no mode rule speaks of it (or the mode
// keeps the state the control has).
std::optional<bool> ModeEnables(const TSettingsSnapshot& snapshot, TSettingId id, int channel);
