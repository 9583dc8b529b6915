/*
 * Turns the window's edit and button signals into changes to the program's copy of the settings
 * and into generator commands on the task queue. Each edit goes through SettingEdited, which
 * checks the channel number and then, per setting, rounds the value, checks it or takes it as is.
 * Store writes the value through the setting table, and Queue queues the matching command and
 * emits SettingsChanged. Some settings then refresh which controls are enabled, and a trigger-mode
 * edit may switch the period counter off. Run/Stop follows the status poll's run state.
 */
#include "settings/SettingsHandlers.h"

#include "model/Capabilities.h"
#include "model/ProgramState.h"
#include "model/SettingEdit.h"
#include "platform/Dialogs.h"
#include "readback/Enabling.h"
#include "scheduling/StatusPoll.h"
#include "scheduling/TaskQueue.h"
#include "window/MainForm.h"

TSettingsHandlers::TSettingsHandlers(TMainForm& form, TProgramState& state, TTaskQueue& queue, TStatusPoll& poll,
                                     IDialogs& dialogs)
    : FForm(form), FState(state), FQueue(queue), FPoll(poll), FDialogs(dialogs)
{
    // Each of the window's edit and button signals goes to exactly one handler here.
    connect(&form, &TMainForm::SettingEdited, this, &TSettingsHandlers::SettingEdited);
    connect(&form, &TMainForm::RunStopClicked, this, &TSettingsHandlers::RunStopBtnClick);
    connect(&form, &TMainForm::ShotCountClearClicked, this, &TSettingsHandlers::ClearShotCountClick);
    connect(&form, &TMainForm::PeriodCountClearClicked, this, &TSettingsHandlers::PeriodCountClearClick);
    connect(&form, &TMainForm::SyncUpdateClicked, this, &TSettingsHandlers::SynchUpdateBtnClick);
    // A list left with text that names nothing shows the stored selection.
    form.SetStoredValues([&state](TSettingId id, int channel) { return Setting(id).Get(state, channel); });
}

void TSettingsHandlers::Queue(const QString& command)
{
    FQueue.QueuedCommandToPort(command);
    // Emitted for every queued command, including the auto-start one, which stores nothing.
    emit SettingsChanged();
}

void TSettingsHandlers::Store(TSettingId id, int channel, double value)
{
    const TSettingDescription& setting = Setting(id);
    setting.Put(FState, channel, value);
    Queue(SetCommandOf(setting, channel, value));
}

double TSettingsHandlers::AcceptedTime(TSettingId id, int channel, double value)
{
    const TEditOutcome edit = CheckEdit(FState, id, channel, value);
    // Rounded to the nearest step, shown, and stored and sent so.
    if (edit.Rounded)
        FForm.ShowSetting(id, channel, edit.Value);
    return edit.Value;
}

void TSettingsHandlers::SettingEdited(TSettingId id, int n, double value)
{
    const TSettingDescription& setting = Setting(id);
    // Channel settings accept only channels 1 to kMaxChannel, and system settings only channel 0.
    // Any other pair, such as a system edit on channel 2, is dropped without a command.
    if (setting.IsChannelSetting() ? n < 1 || n > kMaxChannel : n != 0)
        return;
    switch (id) {
        case TSettingId::siPeriod:
        case TSettingId::siWidth:
        case TSettingId::siDelay:
            Store(id, n, AcceptedTime(id, n, value));
            break;
        case TSettingId::siChannelMode:
            Store(id, n, value);
            // This runs after Store because it reads the new mode from the state.
            ChModesEnable(FForm, FState, n);
            break;
        case TSettingId::siSystemMode:
            Store(id, n, value);
            SystemModesEnable(FForm, FState);
            break;
        case TSettingId::siExtMode:
            Store(id, n, value);
            TriggerModesEnable(FForm, FState);
            // This runs after the enable refresh, so that picking Disabled also turns the period
            // counter off.
            PeriodCounterNeedsTrigger();
            break;
        case TSettingId::siSyncSource:
            // The list index is rounded to a whole channel number before it is checked.
            SetChannelSyncSource(n, RoundCount(value));
            break;
        case TSettingId::siMuxMask:
            // Items beyond the model's channels do not count.
            Store(id, n, CheckEdit(FState, id, n, value).Value);
            break;
        case TSettingId::siAutoStart:
            // The record keeps what the generator last reported.
            Queue(SetCommandOf(setting, n, value));
            break;
        default:
            Store(id, n, value);
            break;
    }
}

void TSettingsHandlers::SetChannelSyncSource(int c, int s)
{
    // A source outside 0..kMaxChannel is ignored without a message.
    if (s < 0 || s > kMaxChannel)
        return;
    const QString error = CheckEdit(FState, TSettingId::siSyncSource, c, s).Refusal;
    if (!error.isEmpty()) {
        FDialogs.MessageDlg(error, QString(), TMsgButton::mbOK, TMsgKind::mkError);
        // A refused source puts the list back to the stored one; nothing is stored or queued.
        FForm.ShowSyncSource(c, FState.ChannelSettings[c].SyncSource);
        return;
    }
    Store(TSettingId::siSyncSource, c, s);
}

void TSettingsHandlers::PeriodCounterNeedsTrigger()
{
    TSystemSettings& s = FState.SystemSettings;
    // Nothing happens unless the trigger is Disabled and the counter is exactly 1.
    if (s.ExtMode != TExtMode::Disabled || s.PeriodCounterEnabled != 1)
        return;
    Queue(SetCommandOf(Setting(TSettingId::siPeriodCounterEnabled), 0, 0));
    s.PeriodCounterEnabled = 0;
    FForm.ShowPeriodCounterOff();
    SettingEdited(TSettingId::siPeriodCounterEnabled, 0, 0);
}

// ---- Run/Stop

void TSettingsHandlers::RunStopBtnClick()
{
    // The poll's run state, not the button's look, decides which way the click goes.
    if (FPoll.Running())
        SystemStop();
    else
        SystemStart();
}

void TSettingsHandlers::SystemStart()
{
    // Start shows the run state first and tells the poll last; SystemStop tells the poll first.
    FForm.ShowRunning(true);
    Queue(":PULS0:STAT ON");
    FPoll.SetRunning(true);
}

void TSettingsHandlers::SystemStop()
{
    FPoll.SetRunning(false);
    FForm.ShowRunning(false);
    Queue(":PULS0:STAT OFF");
}

// ---- Plus page

void TSettingsHandlers::ClearShotCountClick()
{
    Queue(":PULS0:COUN:CL");
}

void TSettingsHandlers::PeriodCountClearClick()
{
    Queue(":PULS0:EXTP:CL");
    // The shown period is reset at once, before the queued clear reaches the generator.
    FForm.ShowMeasuredPeriod("P: ----");
}

void TSettingsHandlers::SynchUpdateBtnClick()
{
    Queue(":SYST:UPD:EX");
}
