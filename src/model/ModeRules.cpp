/*
 * Tells which settings the generator's current modes make meaningful. The system and channel modes
 * map to one set of groups and the external trigger mode to another; ModeEnables picks the group a
 * setting belongs to and reads it from the snapshot. Its answer has three states: enabled,
 * disabled, or no answer when the mode is not a known one or the setting does not depend on a
 * mode.
 */
#include "model/ModeRules.h"

#include "model/SettingsSnapshot.h"

namespace {

// Shared by system and channel modes, which use the same enumerator names; Burst adds only the
// burst group, DutyCycle only the duty group.
template <typename E>
TModeGroups GroupsOf(E mode)
{
    switch (mode) {
        case E::SingleShot:
            return {true, false, false};
        case E::Burst:
            return {true, true, false};
        case E::DutyCycle:
            return {true, false, true};
        default:
            // Continuous or Normal, the first of the list; any other number
            // names no mode.
            return {IndexOf(mode) == 0, false, false};
    }
}

// An unknown mode gives no answer whatever its groups say.
std::optional<bool> Known(bool known, bool enabled)
{
    return known ? std::optional<bool>(enabled) : std::nullopt;
}

}  // namespace

TModeGroups ModeGroupsOf(TSystemMode mode)
{
    return GroupsOf(mode);
}

TModeGroups ModeGroupsOf(TChannelMode mode)
{
    return GroupsOf(mode);
}

TTriggerGroups TriggerGroupsOf(TExtMode mode)
{
    switch (mode) {
        case TExtMode::Disabled:
            return {true, false, false, false, false};
        case TExtMode::Triggered:
            return {true, true, false, true, true};
        case TExtMode::Gated:
            return {true, true, true, false, false};
        default:
            // Any other value gives default-constructed groups.
            return {};
    }
}

std::optional<bool> ModeEnables(const TSettingsSnapshot& snapshot, TSettingId id, int channel)
{
    const TModeGroups system = ModeGroupsOf(snapshot.SystemSettings.SystemMode);
    const TTriggerGroups trigger = TriggerGroupsOf(snapshot.SystemSettings.ExtMode);
    // Channel 0 or any number above kMaxChannel is no channel: ChannelSettings is indexed only for
    // a channel in range, and the others get default groups.
    const bool isChannel = channel >= 1 && channel <= kMaxChannel;
    const TModeGroups own = isChannel ? ModeGroupsOf(snapshot.ChannelSettings[channel].Mode) : TModeGroups{};
    // Any setting not listed here gives no answer: its use does not depend on a mode.
    switch (id) {
        case TSettingId::siSystemBurstCount:
            return Known(system.Known, system.Burst);
        case TSettingId::siSystemDutyOnCount:
        case TSettingId::siSystemDutyOffCount:
        case TSettingId::siCycleCount:
            return Known(system.Known, system.Duty);
        // Per-channel counts follow the channel's own mode, not the system mode.
        case TSettingId::siBurstCount:
            return Known(own.Known, own.Burst);
        case TSettingId::siDutyOnCount:
        case TSettingId::siDutyOffCount:
            return Known(own.Known, own.Duty);
        case TSettingId::siTriggerLevel:
            return Known(trigger.Known, trigger.Threshold);
        case TSettingId::siGatePolarity:
            return Known(trigger.Known, trigger.GatePolarity);
        case TSettingId::siTriggerEdge:
            return Known(trigger.Known, trigger.Edge);
        case TSettingId::siPeriodCounterEnabled:
        case TSettingId::siPeriodAutoUpdate:
        case TSettingId::siPeriodsToAverage:
            return Known(trigger.Known, trigger.PeriodCounter);
        default:
            return std::nullopt;
    }
}
