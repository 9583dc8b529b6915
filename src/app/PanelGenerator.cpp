/*
 * Answers the web page from the panel's own state and status poll, so the page shows what the
 * window shows. An edit travels as two guest jobs on the line: the first checks FAway, sends and
 * records any refusal, and the second hands that answer to the page's callback. A read-back
 * request is made between the two posts. Run, Stop, Refresh and the bins go straight to the
 * window's handlers and answer at once. SetAway may be called from any thread, and a queued edit
 * reads FAway when it runs.
 */
#include "app/PanelGenerator.h"

#include "app/App.h"
#include "comm/Communication.h"
#include "comm/LineOwner.h"
#include "model/ProgramState.h"
#include "readback/ReadBack.h"
#include "scheduling/StatusPoll.h"
#include "scheduling/StatusQueries.h"
#include "serial/JTComPort.h"
#include "settings/SettingsHandlers.h"
#include "storage/Storage.h"

namespace {

// The answer given when the line drops a queued job without running it, so the edit's callback is
// still called.
const QString kEndedText = QStringLiteral("the line to the generator has ended; nothing was sent");

bool Refused(const QString& answer)
{
    // Any reply that begins with "ERR" in any case, or holds a question mark anywhere, is a
    // refusal: "err -113" and "?" refuse, "1.5" does not.
    return answer.startsWith(QLatin1String("ERR"), Qt::CaseInsensitive) || answer.contains(QLatin1Char('?'));
}

}  // namespace

TPanelGenerator::TPanelGenerator(TJT6400App& app, TReadBack& readBack, TSettingsHandlers& handlers,
                                 TStatusPoll& poll, TStorage& storage, QObject* parent)
    : remote::TWebGenerator(parent), FApp(app), FReadBack(readBack), FHandlers(handlers), FPoll(poll),
      FStorage(storage)
{
    // Changes made by a read-back, by the handlers and by each shown poll round all reach the web
    // server, whichever path made them.
    connect(&readBack, &TReadBack::SettingsChanged, this, &TWebGenerator::SettingsChanged);
    connect(&handlers, &TSettingsHandlers::SettingsChanged, this, &TWebGenerator::SettingsChanged);
    connect(&poll, &TStatusPoll::RoundShown, this, &TWebGenerator::StatusChanged);
}

const TSettingsSnapshot& TPanelGenerator::Snapshot() const
{
    return FApp.State();
}

remote::TWebStatus TPanelGenerator::Status() const
{
    const TProgramState& s = FApp.State();
    remote::TWebStatus status;
    // False in demonstration mode, where the state holds the program's own values and not a
    // generator's.
    status.Known = !FApp.Comm().DemoMode();
    status.Running = FPoll.Running();
    // Filled only on Plus variants with that counter enabled (value 1); otherwise the field keeps
    // its default.
    if (s.Variant().PlusFeatures && s.SystemSettings.ShotCountEnabled == 1)
        status.ShotCount = s.SystemSettings.ShotCount;
    if (s.Variant().PlusFeatures && s.SystemSettings.PeriodCounterEnabled == 1)
        status.MeasuredPeriod = s.SystemSettings.MeasuredPeriod;
    // -1 when the identity has no error query; otherwise the poll's last code is used.
    status.ErrorCode = HasErrorQuery(s.DeviceIdentity) ? FPoll.ErrorCode() : -1;
    if (status.ErrorCode > 0) {
        status.ErrorText = ErrorText(status.ErrorCode);
        // A code with no known text still gets a message: code 12 becomes "error code 12".
        if (status.ErrorText.isEmpty())
            status.ErrorText = QStringLiteral("error code %1").arg(status.ErrorCode);
    }
    return status;
}

QString TPanelGenerator::PortName() const
{
    if (FApp.Comm().DemoMode())
        return QStringLiteral("Demo");
    // Port 3 is shown as "COM3".
    return QStringLiteral("COM%1").arg(FApp.Comm().Port().Port());
}

bool TPanelGenerator::Away() const
{
    // Demonstration mode counts as away, like a lost generator.
    return FAway || FApp.Comm().DemoMode();
}

void TPanelGenerator::Edit(const QString& client, const TSettingDescription& setting, int channel, double value,
                           TEditDone done)
{
    const QString command = SetCommandOf(setting, channel, value);
    // Shared by both jobs. The first writes a refusal or loss into it, and the second passes it
    // on; empty means the command was accepted.
    auto answer = std::make_shared<QString>();
    // The command as a network client's line, marked with the page's client
    // in the terminal; then the window reads the setting back, as after a
    // SCPI client's set; the page hears once both are done, in line order.
    FApp.Line().PostGuest(
        [this, command, client, answer](TCommunication& channel) {
            // Read on the line's thread when the job runs, not when it was posted, so a generator
            // lost in between gets nothing sent.
            if (FAway) {
                *answer = QStringLiteral("the generator stopped answering; nothing was sent");
                return;
            }
            const QString reply = channel.SendCommand(command, client);
            if (Refused(reply))
                *answer = QStringLiteral("the generator refused %1: %2").arg(command, reply);
        },
        [this, done] { TLineOwner::Deliver(this, [done] { done(kEndedText); }); });
    // Called after the send is posted and before the reporting job is posted.
    FReadBack.Follow(command);
    // This job only reports, so done receives whatever the first job left in answer.
    FApp.Line().PostGuest([this, done, answer](TCommunication&) { TLineOwner::Deliver(this, [done, answer] { done(*answer); }); },
                          [this, done] { TLineOwner::Deliver(this, [done] { done(kEndedText); }); });
}

void TPanelGenerator::Command(const QString&, remote::TWebCommand command, int bin, TEditDone done)
{
    // The window's own commands: queued as its buttons and menus queue them.
    switch (command) {
        case remote::TWebCommand::wcRun:
            FHandlers.SystemStart();
            break;
        case remote::TWebCommand::wcStop:
            FHandlers.SystemStop();
            break;
        case remote::TWebCommand::wcRefresh:
            FReadBack.RefreshClick();
            break;
        case remote::TWebCommand::wcStore:
            FStorage.SaveToBin(bin);
            break;
        case remote::TWebCommand::wcRecall:
            FStorage.RestoreFromBin(bin);
            break;
    }
    // The page is told at once. The handlers may still have the work queued, so the empty answer
    // means accepted, not finished.
    emit StatusChanged();
    done(QString());
}
