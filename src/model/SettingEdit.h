// The panel's rules for one edit of a setting, apart from any window: a
// period, width or delay that is not a whole number of timing steps is
// rounded to the nearest step, a sync source that would make a loop is
// refused with the panel's message, and a multiplexer mask keeps only the
// items that stand for the model's channels. The window's edit handlers and
// every network front apply the same rules through this function.
#pragma once

#include <QString>

#include <optional>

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

// An edit that comes from the network (the web page, the HTTP API) as a
// setting, a channel and a number: checked first for what the window's
// controls never let through (a channel the setting does not have, a value
// beyond its limits, a position outside its list, a fraction of a count),
// then taken by the rules above.

// The step a time setting is edited in (the rules' step): the timing step for
// the period and the widths, the delay step for delays; 0 for every other
// setting.
double EditStep(const TSettingsSnapshot& snapshot, TSettingId id);

// Why Channel (0 for the system timer T0, 1..8 for a channel) does not go
// with the setting on the generator Snapshot describes; empty when it does.
QString EditChannelError(const TSettingsSnapshot& snapshot, const TSettingDescription& setting, int channel);

struct TEditCheck {
    // The value the setting is set to; unset when the edit is refused.
    std::optional<double> Value;
    QString Error;
};
TEditCheck CheckNetworkEdit(const TSettingsSnapshot& snapshot, const TSettingDescription& setting, int channel,
                            double value);
