#include "model/SettingEdit.h"

#include "model/Capabilities.h"
#include "model/SettingsSnapshot.h"
#include "model/SyncRules.h"

#include <cmath>

namespace {

QString ChannelName(int channel)
{
    return QStringLiteral("Ch ") + QChar(u'A' + channel - 1);
}

QString NumberShown(double value)
{
    return QString::number(value, 'g', 12);
}

bool IsPlusSection(TSettingSection section)
{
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
    const QString model = snapshot.DeviceIdentity.Model;
    if (IsPlusSection(setting.Section) && !snapshot.Variant().PlusFeatures)
        return QStringLiteral("the %1 has no Plus features").arg(model);
    if (!setting.IsChannelSetting()) {
        if (channel != 0)
            return QStringLiteral("%1 is a setting of the system timer T0, not of a channel")
                .arg(QLatin1String(setting.Name));
        return QString();
    }
    const int count = std::min(snapshot.ChannelCount, kMaxChannel);
    if (channel < 1 || channel > count)
        return QStringLiteral("%1 is a channel setting: name a channel from 1 to %2").arg(QLatin1String(setting.Name)).arg(count);
    if (setting.Section == TSettingSection::scOutputStage && channel > snapshot.StandardChannelCount())
        return QStringLiteral("%1 is a virtual channel of the %2: it has no output stage").arg(ChannelName(channel), model);
    if (setting.Id == TSettingId::siMuxGate && !snapshot.MuxGateSupported)
        return QStringLiteral("this generator does not know the mux gate");
    return QString();
}

TEditCheck CheckEdit(const TSettingsSnapshot& snapshot, const TSettingDescription& setting, int channel, double value)
{
    TEditCheck check;
    check.Error = EditChannelError(snapshot, setting, channel);
    if (!check.Error.isEmpty())
        return check;
    if (!std::isfinite(value)) {
        check.Error = QStringLiteral("Not a valid number");
        return check;
    }
    const TValueRange range = setting.Range(snapshot.Variant());
    switch (setting.Kind) {
        case TValueKind::vkKeyword:
        case TValueKind::vkNumber:
        case TValueKind::vkFlag:
        case TValueKind::vkChannel:
            // Items of a list are whole positions in it.
            if (value != std::floor(value) || value < range.Minimum || value > range.Maximum) {
                check.Error = setting.Kind == TValueKind::vkFlag
                                  ? QStringLiteral("%1 takes 0 (off) or 1 (on), not %2")
                                        .arg(QLatin1String(setting.Name), NumberShown(value))
                                  : QStringLiteral("%1 takes an item from %2 to %3 of its list, not %4")
                                        .arg(QLatin1String(setting.Name), NumberShown(range.Minimum),
                                             NumberShown(range.Maximum), NumberShown(value));
                return check;
            }
            break;
        default:
            if (value < range.Minimum || value > range.Maximum) {
                check.Error = QStringLiteral("%1 is out of range: %2 takes %3 to %4")
                                  .arg(NumberShown(value), QLatin1String(setting.Name), NumberShown(range.Minimum),
                                       NumberShown(range.Maximum));
                return check;
            }
            break;
    }
    switch (setting.Kind) {
        case TValueKind::vkReal:
            if (const double step = EditStep(snapshot, setting.Id); !CheckResolution(value, step))
                value = RoundToStep(value, step);
            break;
        case TValueKind::vkCount:
        case TValueKind::vkUnsignedCount:
            value = std::round(value);
            break;
        case TValueKind::vkMask:
            // Items beyond the model's channels do not count.
            value = RoundCount(value) & ((1 << MuxLayoutOf(snapshot.ChannelCount).Items) - 1);
            break;
        case TValueKind::vkChannel: {
            const QString error =
                SyncSourceError(snapshot.ChannelSettings, snapshot.ChannelCount, channel, RoundCount(value));
            if (!error.isEmpty()) {
                check.Error = error;
                return check;
            }
            break;
        }
        default:
            break;
    }
    check.Value = value;
    return check;
}
