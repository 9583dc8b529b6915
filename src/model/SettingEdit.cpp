/*
 * Applies the panel's edit rules to one setting change and, for edits that arrive over the
 * network, first screens out what the window's controls never allow. CheckNetworkEdit asks
 * EditChannelError whether the channel fits the setting and the model. It then checks the number
 * against the setting's range and kind, rounds counts, and passes the value to CheckEdit, which
 * snaps times to their step, vets the sync source and trims the multiplexer mask. EditStep reports
 * the same step that CheckEdit uses for times. Nothing is stored: every function reads only the
 * snapshot it is given.
 */
#include "model/SettingEdit.h"

#include "model/Capabilities.h"
#include "model/SettingsSnapshot.h"
#include "model/SyncRules.h"

#include <cmath>

namespace {

TEditOutcome Accepted(double value)
{
    TEditOutcome outcome;
    outcome.Value = value;
    return outcome;
}

// Keeps the value when CheckResolution accepts it for the step; otherwise the value becomes
// RoundToStep's result and Rounded is set.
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

// Only period, width, delay, sync source and mux mask have rules here; every other setting is
// accepted as given, fractions and out-of-range values included, so network edits are screened by
// CheckNetworkEdit before they reach this point.
TEditOutcome CheckEdit(const TSettingsSnapshot& state, TSettingId id, int channel, double value)
{
    switch (id) {
        case TSettingId::siPeriod:
        case TSettingId::siWidth:
            return OnStep(value, state.TimingResolution);
        case TSettingId::siDelay:
            // Delays use DelayCheckStep, which depends on the high-resolution flag, rather than
            // the plain timing step that period and width use.
            return OnStep(value, DelayCheckStep(state.HighResolution, state.TimingResolution));
        case TSettingId::siSyncSource: {
            // The rounded source is kept as Value even when SyncSourceError returns a refusal, so
            // callers must test Refusal rather than Value.
            TEditOutcome outcome = Accepted(RoundCount(value));
            outcome.Refusal = SyncSourceError(state.ChannelSettings, state.ChannelCount, channel, RoundCount(value));
            return outcome;
        }
        case TSettingId::siMuxMask: {
            // Items beyond the model's channels do not count.
            const int usable = MuxLayoutOf(state.ChannelCount).Items;
            // Example: with a layout of 4 items, mask 54 (binary 110110) keeps only its lowest
            // four bits and becomes 6.
            return Accepted(RoundCount(value) & ((1 << usable) - 1));
        }
        default:
            return Accepted(value);
    }
}

namespace {

QString NumberShown(double value)
{
    return QString::number(value, 'g', 12);
}

bool IsPlusSection(TSettingSection section)
{
    // These are the four Plus sections; EditChannelError refuses their settings on a generator
    // whose variant has no Plus features.
    return section == TSettingSection::scPlus || section == TSettingSection::scShotCounter ||
           section == TSettingSection::scPeriodCounter || section == TSettingSection::scSyncUpdate;
}

}  // namespace

double EditStep(const TSettingsSnapshot& snapshot, TSettingId id)
{
    switch (id) {
        case TSettingId::siPeriod:
        case TSettingId::siWidth:
            return snapshot.TimingResolution;
        case TSettingId::siDelay:
            return DelayCheckStep(snapshot.HighResolution, snapshot.TimingResolution);
        default:
            return 0;
    }
}

QString EditChannelError(const TSettingsSnapshot& snapshot, const TSettingDescription& setting, int channel)
{
    // The checks run in order and the first failure wins: Plus features, then system setting
    // against channel, then the channel number, then the output stage, then mux gate support.
    const QString model = snapshot.DeviceIdentity.Model;
    if (IsPlusSection(setting.Section) && !snapshot.Variant().PlusFeatures)
        return QStringLiteral("the %1 has no Plus features").arg(model);
    if (!setting.IsChannelSetting()) {
        if (channel != 0)
            return QStringLiteral("%1 is a setting of the system timer T0, not of a channel")
                .arg(QLatin1String(setting.Name));
        return QString();
    }
    // A snapshot that reports more channels than kMaxChannel still gets at most kMaxChannel here.
    const int count = std::min(snapshot.ChannelCount, kMaxChannel);
    if (channel < 1 || channel > count)
        return QStringLiteral("%1 is a channel setting: name a channel from 1 to %2")
            .arg(QLatin1String(setting.Name))
            .arg(count);
    // Channels beyond StandardChannelCount are virtual and have no amplitude, mux mask or mux
    // gate.
    if (setting.Section == TSettingSection::scOutputStage && channel > snapshot.StandardChannelCount())
        return QStringLiteral("%1 is a virtual channel of the %2: it has no output stage")
            .arg(GetChSyncName(channel), model);
    if (setting.Id == TSettingId::siMuxGate && !snapshot.MuxGateSupported)
        return QStringLiteral("this generator does not know the mux gate");
    return QString();
}

TEditCheck CheckNetworkEdit(const TSettingsSnapshot& snapshot, const TSettingDescription& setting, int channel,
                            double value)
{
    TEditCheck check;
    check.Error = EditChannelError(snapshot, setting, channel);
    if (!check.Error.isEmpty())
        return check;
    // A NaN compares false against both limits, so it would pass the range test in the default
    // branch; it is refused here first.
    if (!std::isfinite(value)) {
        check.Error = QStringLiteral("Not a valid number");
        return check;
    }
    // The range depends on the variant: list lengths shrink without Plus features, and the period,
    // width and delay limits come from the variant.
    const TValueRange range = setting.Range(snapshot.Variant());
    const QString name = QLatin1String(setting.Name);
    switch (setting.Kind) {
        case TValueKind::vkKeyword:
        case TValueKind::vkNumber:
        case TValueKind::vkFlag:
        case TValueKind::vkChannel:
            // Items of a list are whole positions in it.
            if (value != std::floor(value) || value < range.Minimum || value > range.Maximum) {
                check.Error = setting.Kind == TValueKind::vkFlag
                                  ? QStringLiteral("%1 takes 0 (off) or 1 (on), not %2").arg(name, NumberShown(value))
                                  : QStringLiteral("%1 takes an item from %2 to %3 of its list, not %4")
                                        .arg(name, NumberShown(range.Minimum), NumberShown(range.Maximum),
                                             NumberShown(value));
                return check;
            }
            break;
        default:
            // Reals and masks are only bounded here; CheckEdit later trims the mask to the model's
            // channels.
            if (value < range.Minimum || value > range.Maximum) {
                check.Error = QStringLiteral("%1 is out of range: %2 takes %3 to %4")
                                  .arg(NumberShown(value), name, NumberShown(range.Minimum), NumberShown(range.Maximum));
                return check;
            }
            // Counts are whole, as the window's controls hold them.
            if (setting.Kind == TValueKind::vkCount || setting.Kind == TValueKind::vkUnsignedCount)
                value = std::round(value);
            break;
    }
    // The window's own rules: a time to the step, the sync source without a
    // loop, the mask to the model's channels.
    const TEditOutcome outcome = CheckEdit(snapshot, setting.Id, channel, value);
    if (!outcome.Refusal.isEmpty()) {
        check.Error = outcome.Refusal;
        return check;
    }
    check.Value = outcome.Value;
    return check;
}
