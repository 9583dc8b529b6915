// The panel's rules for one edit of a setting, apart from any window: a
// period, width or delay that is not a whole number of timing steps is
// rounded to the nearest step, a sync source that would make a loop is
// refused with the panel's message, and a multiplexer mask keeps only the
// items that stand for the model's channels. The window's edit handlers and
// every network front apply the same rules through this function.
#pragma once

#include <QString>

#include "model/SettingTable.h"

struct TSettingsSnapshot;

struct TEditOutcome {
    // Not empty: the edit is refused with this message, and nothing is sent.
    QString Refusal;
    // The value stored and sent.
    double Value = 0;
    // The value is a time rounded to the nearest timing step.
    bool Rounded = false;
};

// Edit of setting Id of channel N (0 for system settings) to Value, for the
// generator State describes (its timing step, channel count and settings).
TEditOutcome CheckEdit(const TSettingsSnapshot& state, TSettingId id, int channel, double value);
