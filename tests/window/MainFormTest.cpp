// The main window as built: names, kinds, design values, page differences.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "window/CommandTerminal.h"
#include "window/MainForm.h"
#include "model/ProgramState.h"
#include "widgets/PlusSpinEdit.h"

namespace {

// Each test gets a freshly built window, so no test sees another's changes.
class MainForm : public ::testing::Test {
protected:
    TMainForm form;
};

}  // namespace

TEST_F(MainForm, EveryChannelPatternIsFoundForAllEightPages)
{
    const TChannelControls& c = form.ChannelControls;
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // The 18 per-page control arrays, indexed 1 to 8; a null entry means no widget of the
        // expected kind was found under the page's name.
        const QObject* all[] = {c.ChEnableBox[n],     c.ChDelayAdj[n],    c.ChWidthAdj[n],      c.ChModeSel[n],
                                c.ChAmplitudeAdj[n],  c.ChBurstAdj[n],    c.ChBurstCountGrp[n], c.ChWaitCountAdj[n],
                                c.ChSyncSourceSel[n], c.ChPolaritySel[n], c.ChDutyOnAdj[n],     c.ChDutyOnGrp[n],
                                c.ChDutyOffAdj[n],    c.ChDutyOffGrp[n],  c.ChGateModeSel[n],   c.ChMuxSel[n],
                                c.ChMuxGateSel[n],    c.ChMuxGateGrp[n]};
        for (const QObject* o : all) {
            ASSERT_NE(o, nullptr);
            // Each widget's name ends in its page number, so page 3's entries all end in "3".
            EXPECT_TRUE(o->objectName().endsWith(QString::number(n))) << o->objectName().toStdString();
        }
    }
    // Page G's mode group carries an irregular name.
    EXPECT_EQ(form.findChild<QGroupBox*>("ChModeGrp7"), nullptr);
    // The group is found only under its irregular name, while its combo box keeps the regular
    // pattern.
    EXPECT_NE(form.findChild<QGroupBox*>("ChannelModeGrp7"), nullptr);
    EXPECT_NE(form.findChild<QComboBox*>("ChModeSel7"), nullptr);
}

// A QCheckBox named like a delay spin edit must make FindChannelControls throw, not be skipped or
// taken as the spin edit.
TEST_F(MainForm, ANameOfTheWrongKindIsAnError)
{
    QWidget window;
    // The impostor is owned by window and goes with it at the end of the test.
    auto* impostor = new QCheckBox(&window);
    impostor->setObjectName("ChDelayAdj3");
    EXPECT_THROW(FindChannelControls(window), std::logic_error);
}

TEST_F(MainForm, ChannelPagesDifferOnlyWhereDesigned)
{
    const TChannelControls& c = form.ChannelControls;
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // Delays show 12 decimals on pages A to D and 9 on pages E to H.
        EXPECT_EQ(c.ChDelayAdj[n]->Decimals(), n >= 5 ? 9 : 12);
        EXPECT_EQ(c.ChWaitCountAdj[n]->MaxValue(), n >= 4 ? 100000 : 1000000);
        EXPECT_EQ(c.ChBurstAdj[n]->Value(), 1);
        EXPECT_EQ(c.ChWaitCountAdj[n]->Value(), n >= 3 ? 1 : 0);
        // Pages A and B start with a width of 1000; the rest start at 2e-7.
        EXPECT_DOUBLE_EQ(c.ChWidthAdj[n]->Value(), n >= 3 ? 2e-7 : 1000);
        EXPECT_EQ(c.ChDelayAdj[n]->Value(), 1000);
        // Only page A's amplitude uses a thousands separator, while every burst count except page
        // F's does.
        EXPECT_EQ(c.ChAmplitudeAdj[n]->ThousandSeparator(), n == 1 ? QChar(',') : QChar());
        EXPECT_EQ(c.ChBurstAdj[n]->ThousandSeparator(), n == 6 ? QChar() : QChar(','));
        // Tab index n - 1 is page n, so only Ch E's tab (index 4) is disabled, and the text for n
        // = 3 is "Ch C".
        EXPECT_EQ(form.ChPageControl->isTabEnabled(n - 1), n != 5);
        EXPECT_EQ(form.ChPageControl->tabText(n - 1), QString("Ch ") + QChar('A' + n - 1));
        EXPECT_TRUE(c.ChEnableBox[n]->isChecked());
        EXPECT_EQ(c.ChMuxSel[n]->count(), 8);
        EXPECT_EQ(c.ChSyncSourceSel[n]->count(), 9);
        EXPECT_TRUE(c.ChModeSel[n]->isEditable());
    }
}

TEST_F(MainForm, SystemControlsCarryTheirDesignValues)
{
    EXPECT_EQ(form.windowTitle(), "6400 Pulse Generator");
    // The size is that of the central widget, not of the window frame.
    EXPECT_EQ(form.centralWidget()->size(), QSize(622, 710));

    EXPECT_EQ(form.PeriodAdj->Decimals(), 9);
    EXPECT_DOUBLE_EQ(form.PeriodAdj->MinValue(), 2e-7);
    EXPECT_EQ(form.PeriodAdj->Value(), 1000);
    // 4000000000 is above INT_MAX (2147483647), so this control must hold values beyond the int
    // range.
    EXPECT_EQ(form.SysBurstAdj->Value(), 4000000000.0);
    EXPECT_EQ(form.SysDutyOnAdj->Value(), 1);
    EXPECT_EQ(form.TrigThresholdAdj->Value(), 2.5);
    EXPECT_EQ(form.PeriodCountAdj->ThousandSeparator(), QChar());
    EXPECT_EQ(form.CycleCountAdj->Value(), 1000000);
    // -1 means no item is selected at start.
    EXPECT_EQ(form.ShotCountSel->currentIndex(), -1);
    EXPECT_FALSE(form.SynchUpdateBtn->isEnabled());
    EXPECT_EQ(form.ExtModeSel->count(), 3);
    EXPECT_EQ(form.SystemPageControl->tabText(0), "System Options");
    EXPECT_EQ(form.SystemPageControl->tabText(1), "Plus Options");
    EXPECT_EQ(form.RunStopBtn->text(), "Run");
}

// Actions are found by object name; N11 and N12 share the caption "1", so only the name tells them
// apart.
TEST_F(MainForm, MenuItemsBearTheirNamesAndCaptions)
{
    struct Item {
        const char* name;
        const char* caption;
    };
    const Item items[] = {
        {"Exit1", "Exit"},
        {"R1", "Restart App"},
        {"N11", "1"},
        {"N61", "6"},
        {"Default01", "Default 0"},
        {"N12", "1"},
        {"N62", "6"},
        {"SaveToFile1", "Save Settings To File"},
        {"RestoreSettingsFromFile1", "Restore Settings From File"},
        {"Up1", "Refresh"},
        {"CaptureScreenShot1", "Capture Screen Shot"},
        {"EnableLoggingMenu", "Logging Enabled"},
        {"TimingDiagram1", "Timing Diagram"},
        {"WebSite1", "Web Site"},
        {"About1", "About"},
    };
    for (const Item& i : items) {
        const auto* a = form.findChild<QAction*>(i.name);
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), i.caption) << i.name;
    }
}

TEST_F(MainForm, ModelSetUpOfPeriodDelayAndWidthControls)
{
    struct Case {
        const char* model;
        bool plus, high;
        int channels;
        double step;
        int periodDecimals;
        double periodMin, periodMax;
        int fineDelayDecimals, coarseDelayDecimals, widthDecimals;
        double fineDelayStep, delayLimit, widthMin;
    };
    // 6402: two channels at 10 ns. 6404+: 5 ns with a period minimum of ten steps. 6424: high
    // resolution at 4 ns, a fine delay step of 5 ps shown with 12 decimals, and limits of ±4000.
    const Case cases[] = {
        {"6402", false, false, 2, 1e-8, 8, 2e-7, 1000, 8, 8, 8, 1e-8, 1000, 1e-8},
        {"6404+", true, false, 8, 5e-9, 9, 5e-8, 1000, 9, 9, 9, 5e-9, 1000, 1e-8},
        {"6424", false, true, 8, 4e-9, 9, 4e-8, 4000, 12, 9, 9, 5e-12, 4000, 8e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        TMainForm f;
        TProgramState state;
        state.DeviceIdentity.Model = c.model;
        state.PlusOption = c.plus;
        state.HighResolution = c.high;
        state.ChannelCount = c.channels;
        state.TimingResolution = c.step;
        // Each call is made twice in the same order, so the checks also prove that a repeated
        // setup does not compound steps or limits.
        f.SetResolution(state);
        f.SetRanges(state);
        f.SetResolution(state);
        f.SetRanges(state);

        EXPECT_DOUBLE_EQ(f.PeriodAdj->Increment(), c.step);
        EXPECT_EQ(f.PeriodAdj->Decimals(), c.periodDecimals);
        EXPECT_DOUBLE_EQ(f.PeriodAdj->MinValue(), c.periodMin);
        EXPECT_EQ(f.PeriodAdj->MaxValue(), c.periodMax);
        // Only the standard channels of a high-resolution model get the fine delay step; on the
        // 6424 these take 5e-12 with 12 decimals and the rest take 4e-9 with 9.
        const int standard = state.StandardChannelCount();
        for (int n = 1; n <= 8; ++n) {
            SCOPED_TRACE(n);
            const TPlusSpinEdit* delay = f.ChannelControls.ChDelayAdj[n];
            const TPlusSpinEdit* width = f.ChannelControls.ChWidthAdj[n];
            const bool fine = c.high && n <= standard;
            EXPECT_DOUBLE_EQ(delay->Increment(), fine ? c.fineDelayStep : c.step);
            EXPECT_EQ(delay->Decimals(), fine ? c.fineDelayDecimals : c.coarseDelayDecimals);
            EXPECT_EQ(width->Decimals(), c.widthDecimals);
            EXPECT_DOUBLE_EQ(width->Increment(), c.step);
            // Channels beyond the model keep their design-time limits.
            const bool inUse = n <= c.channels;
            // Pages beyond the model's channels, such as pages 3 to 8 of the 6402, keep their
            // limits of ±1000 and a width minimum of 1e-8.
            EXPECT_EQ(delay->MaxValue(), inUse ? c.delayLimit : 1000);
            EXPECT_EQ(delay->MinValue(), inUse ? -c.delayLimit : -1000);
            EXPECT_DOUBLE_EQ(width->MinValue(), inUse ? c.widthMin : 1e-8);
        }
    }
}

TEST_F(MainForm, TheTerminalEchoKeepsTheNewestLinesOnly)
{
    TCommandTerminal& terminal = form.Terminal();
    QTextDocument& echo = *form.ResponseList->document();
    // The echo keeps at least kEchoLines and is trimmed in batches of kEchoTrimBatch, so its block
    // count must stay between least and most.
    const int least = TCommandTerminal::kEchoLines;
    const int most = least + TCommandTerminal::kEchoTrimBatch;
    // A second round after Clear shows the same bounds still hold on an echo that has been
    // emptied.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // 3 * most + 7 forces at least three trims and ends away from a batch boundary.
        const int added = 3 * most + 7;
        for (int i = 1; i <= added; ++i) {
            terminal.AddLine(QStringLiteral("line %1").arg(i), CommandColor());
            // The bound is checked after every line, so a single overshoot fails at once and names
            // the line.
            if (echo.blockCount() > most)
                FAIL() << "the echo holds " << echo.blockCount() << " lines after line " << i;
        }
        // The lines kept are the newest, in order, with nothing lost between.
        const int kept = echo.blockCount();
        EXPECT_GE(kept, least);
        EXPECT_EQ(echo.firstBlock().text(), QStringLiteral("line %1").arg(added - kept + 1));
        EXPECT_EQ(echo.findBlockByNumber(kept / 2).text(), QStringLiteral("line %1").arg(added - kept + 1 + kept / 2));
        EXPECT_EQ(echo.lastBlock().text(), QStringLiteral("line %1").arg(added));
        // Trimming must not leave undo history behind.
        EXPECT_FALSE(echo.isUndoAvailable());
        terminal.Clear();
        EXPECT_TRUE(echo.isEmpty());
    }
}
