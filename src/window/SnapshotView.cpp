// Showing the generator in the window: its identity, its variant, a settings
// snapshot, the status displays, and the rules that grey out the controls a
// mode makes meaningless.
#include "window/MainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>

#include "model/Capabilities.h"
#include "model/ModeRules.h"
#include "model/SettingTable.h"
#include "model/SettingsSnapshot.h"
#include "model/SyncRules.h"
#include "widgets/PlusSpinEdit.h"
#include "window/ControlEnabling.h"

// Showing values is no edit: item indexes are set with setCurrentIndex,
// which runs none of the user's change signals (they follow activated), and
// the changes of check boxes, spin edits and multiplexer lists are not
// signalled while the window shows values (TShowing). Each control is filled
// from the record in the order the generator was read.

void TMainForm::ShowIdentity(const QStringList& texts)
{
    // value() yields an empty string for a missing index, so a shorter list blanks the remaining
    // labels instead of failing. The order is title, serial number, firmware version, then FPGA
    // version.
    setWindowTitle(texts.value(0));
    SerialNumberLbl->setText(texts.value(1));
    FWVersionLbl->setText(texts.value(2));
    FPGAVersionLbl->setText(texts.value(3));
}

void TMainForm::ClearStatus()
{
    ErrorLabel->hide();
    // Dashes stand in the counters until new readings arrive through ShowMeasuredPeriod and
    // ShowShotCount.
    PeriodCountLbl->setText(QStringLiteral("P: ----"));
    ShotCountLbl->setText(QStringLiteral("Count: ----"));
}

void TMainForm::ShowVariant(const TVariantValues& v)
{
    // Exactly one of the two banners is visible at any time.
    BlueBanner->setVisible(!v.GreenBanner);
    GreenBanner->setVisible(v.GreenBanner);
    FeatureLabel->setVisible(v.FeatureLabelShown);
    if (v.FeatureLabelShown)
        FeatureLabel->SetCaption(v.FeatureLabelCaption);
    QGroupBox* plusGroup = PlusOptionGrp;
    if (v.PlusFeatures) {
        SetControlEnabled(plusGroup, true);
        plusGroup->show();
        EnabledAsParent(plusGroup);
        PlusOptionMemo->hide();
        // An empty caption keeps the tab's and the group's present titles, and an empty resolution
        // caption keeps the label's text.
        if (!v.PlusCaption.isEmpty()) {
            SystemPageControl->setTabText(SystemPageControl->indexOf(PlusPage), v.PlusCaption);
            plusGroup->setTitle(v.PlusCaption);
        }
        if (!v.SystemResolutionCaption.isEmpty())
            SystemResolutionLbl->setText(v.SystemResolutionCaption);
    } else {
        QTextEdit* memo = PlusOptionMemo;
        // The memo keeps its vertical position and is moved to the left edge, taking the hidden
        // group's place.
        memo->move(0, memo->y());
        memo->show();
        plusGroup->hide();
        SetControlEnabled(plusGroup, false);
        EnabledAsParent(plusGroup);
    }
}

void TMainForm::ShowSnapshot(const TSettingsSnapshot& snapshot)
{
    // The guard lives for the whole call, so every control filled below counts as shown and not as
    // edited.
    const TShowing showing(*this);
    if (snapshot.Variant().PlusFeatures)
        ShowPlusFeatures(snapshot);
    ShowSystemSettings(snapshot);
    // Channels are numbered from 1. A count above kMaxChannel is cut to kMaxChannel, and a count
    // of zero shows no channel.
    for (int n = 1; n <= std::min(snapshot.ChannelCount, kMaxChannel); ++n)
        ShowChannel(snapshot, n);
    ShowChannelPages(snapshot.DeviceIdentity.Model);
    // Resolution and ranges are set after every channel is filled.
    SetResolution(snapshot);
    SetRanges(snapshot);
}

void TMainForm::ShowFirstPages()
{
    SetControlEnabled(PeriodAdj, true);
    ChPageControl->setCurrentIndex(0);
    SystemPageControl->setCurrentIndex(0);
}

void TMainForm::ShowPlusFeatures(const TSettingsSnapshot& snapshot)
{
    const TSystemSettings& s = snapshot.SystemSettings;
    // Only the value 1 ticks a box, so any other stored value shows unticked.
    PeriodCounterEn->setChecked(s.PeriodCounterEnabled == 1);
    SetControlEnabled(PeriodCounterEn, true);
    PeriodCounterAutoEn->setChecked(s.PeriodAutoUpdate == 1);
    SetControlEnabled(PeriodCounterAutoEn, true);
    PeriodCountAdj->setValue(s.PeriodsToAverage);
    SetControlEnabled(PeriodCountAdj, true);
    ShotCountEnbl->setChecked(s.ShotCountEnabled == 1);
    ShotCountSel->setCurrentIndex(s.ShotCountSource);
    SetControlEnabled(ShotCountSel, true);
    // SyncUpdateAuto 0 means updates are manual: the update button is enabled and SynchEnable is
    // ticked. Any other value disables the button and unticks the box.
    SetControlEnabled(SynchUpdateBtn, s.SyncUpdateAuto == 0);
    SynchEnable->setChecked(s.SyncUpdateAuto == 0);
    CycleCountAdj->setValue(s.CycleCount);
}

void TMainForm::ShowSystemSettings(const TSettingsSnapshot& snapshot)
{
    const TSystemSettings& s = snapshot.SystemSettings;
    PeriodAdj->setValue(s.Period);
    SysBurstAdj->setValue(static_cast<double>(s.BurstCount));
    SystemModeSel->setCurrentIndex(IndexOf(s.SystemMode));
    SysDutyOnAdj->setValue(static_cast<double>(s.DutyOnCount));
    SysDutyOffAdj->setValue(static_cast<double>(s.DutyOffCount));
    // The re-arm mode exists on Plus and high-resolution generators only.
    const QStringList extModes = Captions(TKeywordTable::ktExtMode, snapshot.Variant().PlusFeatures);
    // The list only grows. With 3 items and 4 captions, only the fourth caption is appended, and a
    // later shorter caption list leaves the extra item in place.
    if (ExtModeSel->count() < extModes.size())
        ExtModeSel->addItems(extModes.mid(ExtModeSel->count()));
    ExtModeSel->setCurrentIndex(IndexOf(s.ExtMode));
    TrigThresholdAdj->setValue(s.TriggerLevel);
    TriggerEdgeSel->setCurrentIndex(IndexOf(s.TriggerEdge));
    GatePolaritySel->setCurrentIndex(IndexOf(s.GatePolarity));
    AutoStartEnbl->setChecked(s.AutoStart == 1);
}

// Returns the sync list's present texts in item order, after any trimming ShowChannel has done.
// SyncSelection matches against these texts.
QStringList TMainForm::SyncItems(int n) const
{
    QStringList items;
    const QComboBox* sync = ChannelControls.ChSyncSourceSel[n];
    for (int i = 0; i < sync->count(); ++i)
        items << sync->itemText(i);
    return items;
}

void TMainForm::ShowChannel(const TSettingsSnapshot& snapshot, int n)
{
    // Settings are indexed by the 1-based channel number n.
    const TChannelSettings& r = snapshot.ChannelSettings[n];
    const TChannelControls& c = ChannelControls;
    const int channels = snapshot.ChannelCount;
    const bool plus = snapshot.Variant().PlusFeatures;

    c.ChEnableBox[n]->setChecked(r.Enabled == 1);
    c.ChDelayAdj[n]->setValue(r.Delay);
    c.ChWidthAdj[n]->setValue(r.Width);
    c.ChModeSel[n]->setCurrentIndex(IndexOf(r.Mode));
    // A count the generator holds above the edit's maximum is shown as it
    // is, not clamped: the edit's range grows to hold it.
    if (r.BurstCount > c.ChBurstAdj[n]->MaxValue())
        c.ChBurstAdj[n]->setMaxValue(r.BurstCount);
    c.ChBurstAdj[n]->setValue(static_cast<double>(r.BurstCount));
    c.ChDutyOnAdj[n]->setValue(r.DutyOnCount);
    c.ChDutyOffAdj[n]->setValue(r.DutyOffCount);

    // The sync list offers T0 and the other channels in use, never the
    // channel itself; trimmed once, on the first read-back.
    QComboBox* sync = c.ChSyncSourceSel[n];
    // Take a list of 9 items (T0 and 8 channels) with 4 channels in use. Indexes 8 to 5 are
    // removed, then index n, which leaves 4 items. Since 4 is not more than 4, the trim does not
    // run again.
    if (sync->count() > channels) {
        for (int i = sync->count() - 1; i >= channels + 1; --i)
            sync->removeItem(i);
        sync->removeItem(n);
    }
    const TSyncSelection selection = SyncSelection(SyncItems(n), r.SyncSource);
    // An index below 0 means no item matches the stored source, so the value is written into the
    // edit text instead.
    sync->setCurrentIndex(selection.ItemIndex);
    if (selection.ItemIndex < 0)
        sync->setEditText(selection.EditText);

    c.ChPolaritySel[n]->setCurrentIndex(IndexOf(r.Polarity));
    c.ChWaitCountAdj[n]->setValue(r.WaitCount);
    QComboBox* gate = c.ChGateModeSel[n];
    const QStringList gateModes = Captions(TKeywordTable::ktChannelGateMode, plus);
    // The list grows the same way as the external-mode list.
    if (gate->count() < gateModes.size())
        gate->addItems(gateModes.mid(gate->count()));
    gate->setCurrentIndex(IndexOf(r.GateMode));

    // Output stage and mux gate of a standard channel.
    if (n <= snapshot.StandardChannelCount()) {
        c.ChAmplitudeAdj[n]->setValue(r.Amplitude);
        if (snapshot.MuxGateSupported) {
            c.ChMuxGateSel[n]->setCurrentIndex(IndexOf(r.MuxGate));
            c.ChMuxGateGrp[n]->show();
        } else {
            c.ChMuxGateGrp[n]->hide();
        }
    }

    // Mode rules run last, so the enabled states match the mode just shown.
    LayOutMuxList(n, channels, r.MuxMask);
    ApplyChannelModeRules(n, r.Mode);
}

void TMainForm::LayOutMuxList(int n, int channels, int mask)
{
    QListWidget* list = ChannelControls.ChMuxSel[n];
    // Ticks set here are the program's, not the user's: no edit is signalled.
    const QSignalBlocker block(list);

    const TMuxLayout layout = MuxLayoutOf(channels);
    // With an inner width of 200 pixels and 4 columns, each grid cell becomes 50 pixels wide. The
    // column count is also stored as the list's "Columns" property.
    list->resize(list->width(), layout.Height);
    const int inner = list->width() - 2 * list->frameWidth();
    list->setGridSize(QSize(inner / layout.Columns, list->gridSize().height()));
    list->setProperty("Columns", layout.Columns);

    // Bit k of the mask ticks item k: mask 5 (binary 101) ticks items 0 and 2. The loop stops at
    // whichever is smaller, the layout's item count or the list's.
    for (int k = 0; k < layout.Items && k < list->count(); ++k)
        list->item(k)->setCheckState((mask >> k) & 1 ? Qt::Checked : Qt::Unchecked);

    // Items at index channels and above are taken out and deleted, because takeItem hands
    // ownership back. The list never regains them.
    for (int i = list->count() - 1; i >= channels; --i)
        delete list->takeItem(i);
}

// ---- Status displays

void TMainForm::ShowShotCount(const QString& text)
{
    ShotCountLbl->setText(text);
}

void TMainForm::ShowMeasuredPeriod(const QString& text)
{
    PeriodCountLbl->setText(text);
}

void TMainForm::ShowError(const QString& text)
{
    // Empty text keeps the previous caption and only shows the label again.
    if (!text.isEmpty())
        ErrorLabel->SetCaption(text);
    ErrorLabel->show();
}

void TMainForm::BlinkError()
{
    // Each call flips the label: hidden becomes shown, and shown becomes hidden.
    ErrorLabel->setVisible(ErrorLabel->isHidden());
}

bool TMainForm::PlusPageShown() const
{
    return SystemPageControl->currentWidget() == PlusPage;
}

void TMainForm::GreySequenceActions(bool grey)
{
    // Greying records each action with its present enabled state before disabling it. Null entries
    // in the bin-action lists are skipped.
    if (grey) {
        FGreyed.clear();
        QList<QAction*> actions{RefreshAction, SaveToFileAction, RestoreFromFileAction};
        for (QAction* a : SaveToBinActions)
            if (a)
                actions << a;
        for (QAction* a : RestoreFromBinActions)
            if (a)
                actions << a;
        for (QAction* a : actions) {
            FGreyed.append({a, a->isEnabled()});
            a->setEnabled(false);
        }
    } else {
        // Restores the recorded states, so an action that was disabled before greying stays
        // disabled. Without an earlier greying the list is empty and nothing changes.
        for (const auto& [action, enabled] : FGreyed)
            action->setEnabled(enabled);
        FGreyed.clear();
    }
}

// ---- Enabling rules

namespace {

// Applies one enabled state to every listed control, using the same call for each.
void setAll(std::initializer_list<QWidget*> controls, bool enabled)
{
    for (QWidget* c : controls)
        SetControlEnabled(c, enabled);
}

}  // namespace

void TMainForm::ApplySystemModeRules(TSystemMode mode)
{
    const TModeGroups g = ModeGroupsOf(mode);
    // An unknown mode leaves every control as it is.
    if (!g.Known)
        return;
    // Groups are looked up by object name. The burst group and its edit follow Burst, and both
    // duty groups, including the cycle count, follow Duty.
    setAll({findChild<QWidget*>(QStringLiteral("BurstCountGrp")), SysBurstAdj}, g.Burst);
    setAll({findChild<QWidget*>(QStringLiteral("DutyCycleGrp")), SysDutyOnAdj, SysDutyOffAdj}, g.Duty);
    setAll({findChild<QWidget*>(QStringLiteral("DutyCycleCCGrp")), CycleCountAdj}, g.Duty);
}

void TMainForm::ApplyChannelModeRules(int n, TChannelMode mode)
{
    // A channel number outside 1 to kMaxChannel is ignored.
    if (n < 1 || n > kMaxChannel)
        return;
    const TModeGroups g = ModeGroupsOf(mode);
    if (!g.Known)
        return;
    const TChannelControls& c = ChannelControls;
    setAll({c.ChBurstCountGrp[n], c.ChBurstAdj[n]}, g.Burst);
    setAll({c.ChDutyOnGrp[n], c.ChDutyOnAdj[n], c.ChDutyOffGrp[n], c.ChDutyOffAdj[n]}, g.Duty);
}

bool TMainForm::ApplyTriggerModeRules(TExtMode mode)
{
    // Re-arm and unknown modes keep the present states.
    const TTriggerGroups g = TriggerGroupsOf(mode);
    // Returns false when nothing was applied, so callers can tell that the present states were
    // kept.
    if (!g.Known)
        return false;
    const bool threshold = g.Threshold, gatePolarity = g.GatePolarity, edge = g.Edge,
               periodCounter = g.PeriodCounter;
    setAll({findChild<QWidget*>(QStringLiteral("ExtThresholdGrp")), TrigThresholdAdj}, threshold);
    setAll({findChild<QWidget*>(QStringLiteral("GatePolGrp")), GatePolaritySel}, gatePolarity);
    setAll({findChild<QWidget*>(QStringLiteral("ExtTrigEdgGrp")), TriggerEdgeSel}, edge);
    // The period counter group, both its check boxes, the average count and the clear button are
    // enabled or disabled together.
    setAll({findChild<QWidget*>(QStringLiteral("PeriodCounterGrp")), PeriodCounterEn, PeriodCounterAutoEn,
            PeriodCountAdj, PeriodCountClear},
           periodCounter);
    return true;
}

void TMainForm::ShowPeriodCounterOff()
{
    // Unticked under the guard, so the change is not signalled as the user's.
    const TShowing showing(*this);
    PeriodCounterEn->setChecked(false);
}
