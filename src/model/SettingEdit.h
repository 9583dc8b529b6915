// An edit of one setting as the panel takes it from its user, wherever the
// user sits (the window, the web page): a time becomes a whole number of
// the step in force, a count a whole number, the multiplexer mask keeps the
// model's channels only, and an edit the panel does not take is refused with
// the reason, before anything reaches the generator.
#pragma once

#include "model/SettingTable.h"

#include <QString>

#include <optional>

struct TSettingsSnapshot;

// The step a time setting is edited in: the timing step for the period and
// the widths, the delay step for delays; 0 for every other setting (and
// before the first read-back).
double EditStep(const TSettingsSnapshot& snapshot, TSettingId id);

// Why Channel (0 for the system timer T0, 1..8 for a channel) does not go
// with the setting on the generator Snapshot describes; empty when it does.
QString EditChannelError(const TSettingsSnapshot& snapshot, const TSettingDescription& setting, int channel);

struct TEditCheck {
    // The value the setting is set to; unset when the edit is refused.
    std::optional<double> Value;
    QString Error;
};
// The edit of Setting on Channel to Value, as the generator Snapshot
// describes it holds its settings now.
TEditCheck CheckEdit(const TSettingsSnapshot& snapshot, const TSettingDescription& setting, int channel,
                     double value);
