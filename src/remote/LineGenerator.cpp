/*
 * Serves the web front over the shared serial line: each exchange is a job posted to the line
 * owner, and its result is delivered back to this object's thread, where FSnapshot and FStatus are
 * changed and SettingsChanged, StatusChanged or LineLost are emitted. Jobs read into copies of the
 * snapshot. Edits and followed commands read back the one setting they change, a recall or refresh
 * reads every setting, and while watched a poll reads the status once a second.
 */
#include "remote/LineGenerator.h"

#include "comm/Communication.h"
#include "comm/LineOwner.h"
#include "readback/SettingsLines.h"
#include "readback/SnapshotReader.h"
#include "scheduling/StatusQueries.h"
#include "serial/JTComPort.h"

#include <QScopeGuard>

#include <utility>

namespace remote {

namespace {

// Given when the away test held before the job ran, or the line was lost during it.
const QString kAwayText = QStringLiteral("the generator stopped answering; nothing was sent");
const QString kEndedText = QStringLiteral("the line to the generator has ended; nothing was sent");

bool Lost(TCommunication& channel)
{
    return channel.Port().TimedOut() || !channel.Port().Opened();
}

// The generator's refusal of a set command: "ERR…", or "?" for a command it
// does not know.
bool Refused(const QString& answer)
{
    // "ERR 5" or "err" is a refusal, as is any answer with a question mark in it; an empty answer
    // is not.
    return answer.startsWith(QLatin1String("ERR"), Qt::CaseInsensitive) || answer.contains(QLatin1Char('?'));
}

}  // namespace

TLineGenerator::TLineGenerator(TLineOwner& line, const TSettingsSnapshot& served, QString portName,
                               std::function<bool()> away, QObject* parent)
    : TWebGenerator(parent), FLine(line), FSnapshot(served), FPortName(std::move(portName)), FAway(std::move(away))
{
    FPoll.setInterval(1000);
    connect(&FPoll, &QTimer::timeout, this, &TLineGenerator::Poll);
}

void TLineGenerator::OnLine(std::function<QString(TCommunication&)> exchange, TEditDone done)
{
    const std::function<bool()> away = FAway;
    FLine.PostGuest(
        [this, exchange = std::move(exchange), done, away](TCommunication& channel) {
            // While away the exchange never runs, and no LineLost is emitted for it.
            if (away()) {
                TLineOwner::Deliver(this, [done] { done(kAwayText); });
                return;
            }
            const QString error = exchange(channel);
            const bool lost = Lost(channel);
            TLineOwner::Deliver(this, [this, done, error, lost] {
                // LineLost goes out before done, and a lost line replaces whatever error the
                // exchange returned.
                if (lost)
                    emit LineLost();
                done(lost ? kAwayText : error);
            });
        },
        [this, done] { TLineOwner::Deliver(this, [done] { done(kEndedText); }); });
}

void TLineGenerator::Edit(const QString& client, const TSettingDescription& setting, int channel, double value,
                          TEditDone done)
{
    const QString command = SetCommandOf(setting, channel, value);
    const TSettingDescription* row = &setting;
    // Filled by the job with the value read back and its settings line, and read by the
    // completion; empty when nothing was read.
    auto read = std::make_shared<std::optional<std::pair<double, QString>>>();
    // The reader writes into this copy; FSnapshot itself changes only in the completion.
    auto snapshot = std::make_shared<TSettingsSnapshot>(FSnapshot);
    OnLine(
        [command, client, row, channel, read, snapshot](TCommunication& line) {
            const QString answer = line.SendCommand(command, client);
            if (Lost(line))
                return QString();
            // The setting as the generator holds it now, taken or not.
            TSnapshotReader reader(line, [&line] { return !Lost(line); });
            // Read back even when the set was refused, so the snapshot gets the value the
            // generator kept.
            const QString settingsLine = reader.ReadOne(*snapshot, *row, channel);
            if (!settingsLine.isEmpty())
                *read = std::make_pair(row->Get(*snapshot, channel), settingsLine);
            return Refused(answer) ? QStringLiteral("the generator refused %1: %2").arg(command, answer) : QString();
        },
        [this, row, channel, read, done](const QString& error) {
            if (*read) {
                // Only this value and its line go back, not the whole copy, so changes kept in the
                // meantime are not undone.
                row->Put(FSnapshot, channel, (*read)->first);
                PutSettingsLine(FSnapshot.SettingsList, (*read)->second);
                emit SettingsChanged();
            }
            done(error);
        });
}

void TLineGenerator::Command(const QString& client, TWebCommand command, int bin, TEditDone done)
{
    switch (command) {
        case TWebCommand::wcRun:
        case TWebCommand::wcStop: {
            const bool run = command == TWebCommand::wcRun;
            OnLine(
                [client, run](TCommunication& line) {
                    const QString answer =
                        line.SendCommand(run ? QStringLiteral(":PULS0:STAT ON") : QStringLiteral(":PULS0:STAT OFF"),
                                         client);
                    return Refused(answer) ? QStringLiteral("the generator refused it: %1").arg(answer) : QString();
                },
                [this, done, run](const QString& error) {
                    // Only an accepted command changes the kept run state, and StatusChanged fires
                    // only if it differs.
                    if (error.isEmpty() && FStatus.Running != run) {
                        FStatus.Running = run;
                        emit StatusChanged();
                    }
                    done(error);
                });
            return;
        }
        case TWebCommand::wcStore: {
            OnLine(
                [client, bin](TCommunication& line) {
                    const QString answer = line.SendCommand(QStringLiteral("*SAV %1").arg(bin), client);
                    return Refused(answer) ? QStringLiteral("the generator refused it: %1").arg(answer) : QString();
                },
                std::move(done));
            return;
        }
        case TWebCommand::wcRecall: {
            OnLine(
                [client, bin](TCommunication& line) {
                    const QString answer = line.SendCommand(QStringLiteral("*RCL %1").arg(bin), client);
                    return Refused(answer) ? QStringLiteral("the generator refused it: %1").arg(answer) : QString();
                },
                [this, done](const QString& error) {
                    // Reload is posted whether or not the recall was refused; done does not wait
                    // for its read-back.
                    Reload();
                    done(error);
                });
            return;
        }
        case TWebCommand::wcRefresh:
            // If a reload is already pending, its job was posted earlier, so the empty job below
            // still lands after it.
            Reload();
            // Answered once the read-back is on the line, after it.
            OnLine([](TCommunication&) { return QString(); }, std::move(done));
            return;
    }
}

void TLineGenerator::Reload()
{
    // A call while a read-back's completion is still pending does nothing.
    if (FReloading)
        return;
    FReloading = true;
    auto snapshot = std::make_shared<TSettingsSnapshot>(FSnapshot);
    auto complete = std::make_shared<bool>(false);
    OnLine(
        [snapshot, complete](TCommunication& line) {
            TSnapshotReader reader(line, [&line] { return !Lost(line); });
            *complete = reader.ReadSettings(*snapshot);
            return QString();
        },
        [this, snapshot, complete](const QString&) {
            FReloading = false;
            // An incomplete read, as also on an away or dropped job, keeps the old snapshot.
            if (!*complete)
                return;
            FSnapshot = *snapshot;
            emit SettingsChanged();
        });
}

void TLineGenerator::Follow(const QString& commandLine)
{
    const QString upper = commandLine.trimmed().toUpper();
    // Any case of "*RCL" reloads every setting, since a recalled bin may change them all.
    if (upper.startsWith(QLatin1String("*RCL"))) {
        Reload();
        return;
    }
    int channel = 0;
    const TSettingDescription* setting = SettingOfCommand(commandLine, channel);
    // For example ":PULS3:WIDT 1E-6" on a two-channel generator gives channel 3, beyond
    // ChannelCount, and is not read back.
    if (!setting || (setting->IsChannelSetting() && channel > std::min(FSnapshot.ChannelCount, kMaxChannel)))
        return;
    ReadOne(*setting, channel);
}

void TLineGenerator::ReadOne(const TSettingDescription& setting, int channel)
{
    // A second change of the same setting needs no read of its own: the one
    // posted comes after it on the line.
    const QPair<int, int> key(int(setting.Id), channel);
    {
        // The line owner's thread removes keys, hence the mutex around the set.
        std::lock_guard lock(FFollowMutex);
        if (FFollowPending.contains(key))
            return;
        FFollowPending.insert(key);
    }
    const TSettingDescription* row = &setting;
    auto read = std::make_shared<std::optional<std::pair<double, QString>>>();
    auto snapshot = std::make_shared<TSettingsSnapshot>(FSnapshot);
    OnLine(
        [this, key, row, channel, read, snapshot](TCommunication& line) {
            {
                std::lock_guard lock(FFollowMutex);
                // Removed before the read: a change followed while this read runs gets its own
                // read, while one followed before is covered by this one.
                FFollowPending.remove(key);
            }
            TSnapshotReader reader(line, [&line] { return !Lost(line); });
            const QString settingsLine = reader.ReadOne(*snapshot, *row, channel);
            if (!settingsLine.isEmpty())
                *read = std::make_pair(row->Get(*snapshot, channel), settingsLine);
            return QString();
        },
        [this, row, channel, read](const QString&) {
            // Nothing read, as on a lost line, leaves FSnapshot unchanged.
            if (!*read)
                return;
            row->Put(FSnapshot, channel, (*read)->first);
            PutSettingsLine(FSnapshot.SettingsList, (*read)->second);
            emit SettingsChanged();
        });
}

void TLineGenerator::Watch(bool watching)
{
    if (watching == FPoll.isActive())
        return;
    // Starting polls at once instead of waiting the first second.
    if (watching) {
        FPoll.start();
        Poll();
    } else {
        FPoll.stop();
    }
}

void TLineGenerator::ReadStatus(std::function<void()> done)
{
    // Away or ending, no round could run, so the waiter is told at once.
    if (FAway() || FLine.Ending()) {
        done();
        return;
    }
    // A waiter added during a running round is told when that round ends, since Poll then returns
    // at once.
    FStatusWaiters.push_back(std::move(done));
    Poll();
}

void TLineGenerator::Poll()
{
    // One round at a time; a busy line is asked again at the next tick.
    if (FPolling || FAway() || FLine.Ending())
        return;
    FPolling = true;
    const TSettingsSnapshot& s = FSnapshot;
    // Decided here from the snapshot on this object's thread; the job reads nothing of FSnapshot.
    const bool plus = s.Variant().PlusFeatures;
    const bool counting = plus && s.SystemSettings.ShotCountEnabled == 1;
    const bool measuring = plus && s.SystemSettings.PeriodCounterEnabled == 1;
    const bool errors = HasErrorQuery(s.DeviceIdentity);
    auto status = std::make_shared<TWebStatus>();
    FLine.Post(
        [this, status, counting, measuring, errors](TCommunication& line) {
            if (!FAway()) {
                status->Running = QueryRunning(line);
                if (counting && !Lost(line))
                    status->ShotCount = QueryShotCount(line);
                if (measuring && !Lost(line))
                    status->MeasuredPeriod = QueryMeasuredPeriod(line);
                // -1 when the identity shows no error query, 0 when the line was lost before it,
                // else the generator's code.
                status->ErrorCode = errors ? (Lost(line) ? 0 : QueryErrorCode(line)) : -1;
                status->Known = !Lost(line);
            }
            const bool lost = Lost(line);
            TLineOwner::Deliver(this, [this, status, lost] {
                FPolling = false;
                // Whoever waits for this round hears of it after it is kept.
                const std::vector<std::function<void()>> waiting = std::exchange(FStatusWaiters, {});
                // Tells them on every way out below, after the status is kept or LineLost emitted.
                const auto told = qScopeGuard([&waiting] {
                    for (const auto& done : waiting)
                        done();
                });
                if (lost) {
                    emit LineLost();
                    return;
                }
                if (!status->Known)
                    return;
                // A positive code without known text reads "error code 7".
                status->ErrorText = status->ErrorCode > 0 ? ErrorText(status->ErrorCode) : QString();
                if (status->ErrorCode > 0 && status->ErrorText.isEmpty())
                    status->ErrorText = QStringLiteral("error code %1").arg(status->ErrorCode);
                if (*status == FStatus)
                    return;
                FStatus = *status;
                emit StatusChanged();
            });
        },
        [this] {
            // A dropped round still clears FPolling and tells every waiter, so no ReadStatus
            // caller waits forever.
            TLineOwner::Deliver(this, [this] {
                FPolling = false;
                for (const auto& done : std::exchange(FStatusWaiters, {}))
                    done();
            });
        });
}

}  // namespace remote
