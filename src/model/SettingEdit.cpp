#include "model/SettingEdit.h"

#include "model/Capabilities.h"
#include "model/SettingsSnapshot.h"
#include "model/SyncRules.h"

namespace {

TEditOutcome Accepted(double value)
{
    TEditOutcome outcome;
    outcome.Value = value;
    return outcome;
}

TEditOutcome OnStep(double value, double step)
{
    TEditOutcome outcome = Accepted(value);
    if (!CheckResolution(value, step)) {
        outcome.Value = RoundToStep(value, step);
        outcome.Rounded = true;
    }
    return outcome;
}

}  // namespace

TEditOutcome CheckEdit(const TSettingsSnapshot& state, TSettingId id, int channel, double value)
{
    switch (id) {
        case TSettingId::siPeriod:
        case TSettingId::siWidth:
            return OnStep(value, state.TimingResolution);
        case TSettingId::siDelay:
            return OnStep(value, DelayCheckStep(state.HighResolution, state.TimingResolution));
        case TSettingId::siSyncSource: {
            TEditOutcome outcome = Accepted(RoundCount(value));
            outcome.Refusal = SyncSourceError(state.ChannelSettings, state.ChannelCount, channel, RoundCount(value));
            return outcome;
        }
        case TSettingId::siMuxMask: {
            // Items beyond the model's channels do not count.
            const int usable = MuxLayoutOf(state.ChannelCount).Items;
            return Accepted(RoundCount(value) & ((1 << usable) - 1));
        }
        default:
            return Accepted(value);
    }
}
