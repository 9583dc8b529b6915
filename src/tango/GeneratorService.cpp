/*
 * Serves one pulse generator to a device server: it finds the generator on a serial port, reads
 * its settings into a snapshot, polls its run state and errors once a second, and carries out
 * writes, run/stop, refreshes and raw lines as requests that return futures. Port work runs as
 * jobs posted to the TLineOwner line, and each result is delivered back to the service's thread,
 * where FView is updated and handed to the publish callback. FAway pauses polling and fails
 * requests while the generator is lost, and TGeneratorWatch reports its return with a fresh
 * read-back. TServiceHost keeps one service per name and caches its last view for sinks that
 * attach later.
 */
#include "tango/GeneratorService.h"

#include "comm/CommandText.h"
#include "comm/Communication.h"
#include "comm/LineOwner.h"
#include "model/Capabilities.h"
#include "model/SettingEdit.h"
#include "platform/Dialogs.h"
#include "readback/SnapshotReader.h"
#include "scheduling/GeneratorWatch.h"
#include "scheduling/StatusQueries.h"
#include "serial/JTComPort.h"
#include "serial/PortList.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <cmath>

namespace jttango {

namespace {

// What the traffic log and the terminal's echo call the device's lines.
const QString kOrigin = QStringLiteral("Tango");

// Gives a phrase such as "the <model> with serial number <n>" for use inside status and error
// sentences.
QString GeneratorText(const TDeviceIdentity& id)
{
    return QStringLiteral("the %1 with serial number %2").arg(id.Model).arg(id.SerialNumber);
}

}  // namespace

// The promise of a request, kept once: a request failed at shutdown may
// still hear from its job afterwards.
struct TGeneratorService::TRequest {
    std::promise<TOutcome> Promise;
    std::atomic<bool> Given{false};
    // Only the first call sets the promise. Later calls, from Shutdown, the Request guards or the
    // line's fallback, are ignored, since a second set_value on a std::promise would throw.
    void Give(TOutcome outcome)
    {
        if (!Given.exchange(true))
            Promise.set_value(std::move(outcome));
    }
};

// Builds one attribute per setting and channel that the snapshot's generator has. At channel 0
// come system settings, plus Plus settings on Plus variants. Then, for channels 1 to
// min(ChannelCount, kMaxChannel), come channel settings, output-stage settings on standard
// channels only, and mux-gate settings only on standard channels when MuxGateSupported is set.
std::vector<TSettingAttribute> SettingAttributes(const TSettingsSnapshot& snapshot)
{
    std::vector<TSettingAttribute> attributes;
    auto add = [&attributes](const TSettingDescription& setting, int channel) {
        // The caption's words, each with a capital: "PeriodsToAverage".
        QString name;
        for (QString word : QString::fromLatin1(setting.Caption).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // SkipEmptyParts guarantees every word has a first character to capitalise.
            word[0] = word[0].toUpper();
            name += word;
        }
        if (setting.IsChannelSetting())
            name = GetChSyncName(channel).remove(QLatin1Char(' ')) + QLatin1Char('_') + name;
        attributes.push_back({{setting.Id, channel}, &setting, name});
    };
    for (const TSettingDescription& setting : SettingTable()) {
        if (setting.Read == TReadGroup::rgSystem ||
            (setting.Read == TReadGroup::rgPlus && snapshot.Variant().PlusFeatures))
            add(setting, 0);
    }
    for (int n = 1; n <= std::min(snapshot.ChannelCount, kMaxChannel); ++n) {
        for (const TSettingDescription& setting : SettingTable()) {
            const bool standard = n <= snapshot.StandardChannelCount();
            if (setting.Read == TReadGroup::rgChannel || (setting.Read == TReadGroup::rgOutputStage && standard) ||
                (setting.Read == TReadGroup::rgMuxGate && standard && snapshot.MuxGateSupported))
                add(setting, n);
        }
    }
    return attributes;
}

QStringList EnumLabels(const TSettingsSnapshot& snapshot, const TSettingDescription& setting)
{
    if (setting.Kind == TValueKind::vkChannel) {
        QStringList labels;
        // Labels run from 0 upward, so a label's index equals the channel value it names.
        for (int n = 0; n <= std::min(snapshot.ChannelCount, kMaxChannel); ++n)
            labels << GetChSyncName(n);
        return labels;
    }
    // Other enumerations take their keyword captions, with the Plus ones only on Plus variants.
    return Captions(setting.Keywords, snapshot.Variant().PlusFeatures);
}

// Returns 0 when the text is empty (no port named), a port number when one is found, and -1 when
// the text names nothing usable. For example, "3" gives 3, while "0" and "-2" give -1.
int PortOfProperty(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    const int number = trimmed.toInt(&ok);
    if (ok)
        return number >= 1 ? number : -1;
    // Names are upper-cased first, so "com3" is looked up as "COM3".
    if (const int com = PortNumberOfName(trimmed.toUpper()); com > 0)
        return com;
    // A device, or a link to one (/dev/serial/by-id/...): the port whose
    // device it is.
    const QString device = QFileInfo(trimmed).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a device that is not plugged
    // in gives -1.
    if (device.isEmpty())
        return -1;
    for (int port : SystemPortNumbers())
        if (QFileInfo(PortDevicePath(port)).canonicalFilePath() == device)
            return port;
    return -1;
}

TGeneratorService::TGeneratorService(TGeneratorChoice choice, TPublish publish, QObject* parent)
    : QObject(parent), FChoice(choice), FPublish(std::move(publish))
{
    FPort = std::make_unique<TJTComPort>(nullptr, &DefaultDialogs());
    FComm = std::make_unique<TCommunication>(*FPort, DefaultDialogs());
    FLine = std::make_unique<TLineOwner>();
    // The poll repeats every second, while the search timer fires once and is restarted by
    // NotFound after each failed search.
    FPoll.setInterval(1000);
    connect(&FPoll, &QTimer::timeout, this, [this] { PollTick(); });
    FSearch.setInterval(1000);
    FSearch.setSingleShot(true);
    connect(&FSearch, &QTimer::timeout, this, [this] { Search(); });
    FView.Status = QStringLiteral("Looking for the generator.");
}

TGeneratorService::~TGeneratorService()
{
    // Pending requests get the ending outcome first; the watch is destroyed before its line is
    // stopped and joined.
    Shutdown();
    FWatch.reset();
    FLine->Stop();
    FLine->Join();
}

void TGeneratorService::Start()
{
    FLine->Start(*FComm);
    Search();
}

void TGeneratorService::Shutdown()
{
    // FEnded stops new searches, polls and requests from being started.
    FEnded = true;
    FLine->SetEnding();
    std::vector<std::weak_ptr<TRequest>> pending;
    {
        std::lock_guard lock(FPendingMutex);
        // The list is taken under the mutex but answered outside it; requests already answered and
        // freed are skipped through their weak pointers.
        pending.swap(FPending);
    }
    for (const auto& weak : pending)
        if (const auto request = weak.lock())
            request->Give({QStringLiteral("The device server is ending.")});
}

std::future<TOutcome> TGeneratorService::Request(TAction action)
{
    // The request is listed before FEnded is checked, so a Shutdown that comes later can still
    // reach it.
    auto request = std::make_shared<TRequest>();
    std::future<TOutcome> future = request->Promise.get_future();
    {
        std::lock_guard lock(FPendingMutex);
        // Answered requests leave the list as new ones come.
        std::erase_if(FPending, [](const std::weak_ptr<TRequest>& weak) { return weak.expired(); });
        FPending.push_back(request);
    }
    if (FEnded) {
        request->Give({QStringLiteral("The device server is ending.")});
        return future;
    }
    // The action runs on the service's thread; FEnded is checked again there because Shutdown may
    // come between posting and running.
    QMetaObject::invokeMethod(this, [this, request, action = std::move(action)] {
        if (FEnded) {
            request->Give({QStringLiteral("The device server is ending.")});
            return;
        }
        action(request);
    });
    return future;
}

void TGeneratorService::Post(std::function<void(TCommunication&)> job, std::shared_ptr<TRequest> done)
{
    // The second function answers the request with the ending message if the line calls it; Give
    // keeps it from overriding an outcome the job already gave.
    FLine->Post(std::move(job), [done] { done->Give({QStringLiteral("The device server is ending.")}); });
}

TOutcome TGeneratorService::NotThere()
{
    return {QStringLiteral("The generator is not there: it stopped answering.")};
}

// An empty result lets a request go on. Before the first successful search, the search's status
// text is the reason; while the generator is away, the not-there message is.
QString TGeneratorService::Unavailable() const
{
    if (!FView.Served)
        return FView.Status;
    if (FAway)
        return NotThere().Error;
    return {};
}

bool TGeneratorService::LineLost(TCommunication& channel) const
{
    return channel.Port().TimedOut() || !channel.Port().Opened();
}

TValueRange TGeneratorService::RangeOf(const TSettingsSnapshot& snapshot, const TSettingDescription& setting)
{
    TValueRange range = setting.Range(snapshot.Variant());
    if (setting.Id == TSettingId::siMuxMask)
        range.Maximum = (1 << MuxLayoutOf(snapshot.ChannelCount).Items) - 1;
    if (setting.Id == TSettingId::siSyncSource)
        range.Maximum = std::min(snapshot.ChannelCount, kMaxChannel);
    return range;
}

// ---- The search and the read-back

void TGeneratorService::Search()
{
    // FSearching keeps Start and the timer from running two searches at once.
    if (FEnded || FSearching)
        return;
    FSearching = true;
    FView.State = TDeviceState::dsInit;
    Publish();
    FLine->Post([this, choice = FChoice](TCommunication& channel) mutable {
        // A device named by the property may come later (an adapter plugged
        // in): it is looked for at each search.
        choice.Port = PortOfProperty(choice.PortText);
        TJTComPort& port = channel.Port();
        TPortProbe found;
        QString why;
        // There are four cases: an unusable Port property; a named port that is probed and
        // optionally checked against a serial number; a scan of every valid port for the serial
        // number; or the first generator FindDevice finds.
        if (choice.Port < 0) {
            why = QStringLiteral("The Port property names no serial port (use e.g. 3, COM3 or /dev/ttyUSB0).");
        } else if (choice.Port > 0) {
            channel.ApplyScanSettings();
            found = channel.ProbePort(choice.Port);
            if (found.Result != TProbeResult::prFound) {
                why = found.Result == TProbeResult::prNotOpened
                          ? QStringLiteral("%1 cannot be opened.").arg(ComPortName(choice.Port))
                          : QStringLiteral("No generator answers on %1.").arg(ComPortName(choice.Port));
                // Any failure on the named port is folded into prNotOpened so that the check below
                // treats it as not found.
                found.Result = TProbeResult::prNotOpened;
            } else if (choice.Serial && found.Identity.SerialNumber != *choice.Serial) {
                why = QStringLiteral("%1 holds %2, not the one with serial number %3.")
                          .arg(ComPortName(choice.Port), GeneratorText(found.Identity))
                          .arg(*choice.Serial);
                // The port holding the wrong generator is closed, so it is not kept open.
                port.Close();
                found.Result = TProbeResult::prNotOpened;
            }
        } else if (choice.Serial) {
            channel.ApplyScanSettings();
            for (int number : port.GetValidSerialPorts()) {
                if (FLine->Ending())
                    break;
                const TPortProbe probe = channel.ProbePort(number);
                if (probe.Result != TProbeResult::prFound)
                    continue;
                if (probe.Identity.SerialNumber == *choice.Serial) {
                    found = probe;
                    break;
                }
                // A generator with another serial number is closed before the next port is probed.
                port.Close();
            }
            if (found.Result != TProbeResult::prFound)
                why = QStringLiteral("No generator with serial number %1 found.").arg(*choice.Serial);
        } else {
            const TScanResult scan = channel.FindDevice({}, [this] { return FLine->Ending(); });
            if (scan.Found) {
                found.Result = TProbeResult::prFound;
                found.Identity = scan.Identity;
            } else {
                why = QStringLiteral("No generator found.");
            }
        }
        if (found.Result != TProbeResult::prFound) {
            TLineOwner::Deliver(this, [this, why] { NotFound(why); });
            return;
        }
        // The answer time replaces the scan settings before the full read.
        port.SetResponseTime(kAnswerTimeMs);
        TSettingsSnapshot snapshot;
        snapshot.SetGenerator(found.Identity);
        TSnapshotReader reader(channel, [this, &port] { return !FLine->Ending() && port.Opened() && !port.TimedOut(); });
        if (!reader.Read(snapshot)) {
            port.Close();
            TLineOwner::Deliver(this, [this, snapshot] {
                NotFound(QStringLiteral("%1 stopped answering while it was read.").arg(GeneratorText(snapshot.DeviceIdentity)));
            });
            return;
        }
        // The run state and error code are read after the snapshot; the error code is only asked
        // of generators that support that query and is 0 otherwise.
        const bool running = QueryRunning(channel);
        const std::int32_t error = HasErrorQuery(snapshot.DeviceIdentity) ? QueryErrorCode(channel) : 0;
        const int number = port.Port();
        TLineOwner::Deliver(this, [this, snapshot, number, running, error] {
            // These are set before Found, so its first Publish already carries them.
            FView.Running = running;
            FView.ErrorCode = error;
            Found(snapshot, number);
        });
    });
}

void TGeneratorService::NotFound(const QString& why)
{
    FSearching = false;
    FView.State = TDeviceState::dsFault;
    FView.Status = why + QStringLiteral(" Looking again once a second.");
    Publish();
    if (!FEnded)
        FSearch.start();
}

void TGeneratorService::Found(const TSettingsSnapshot& snapshot, int port)
{
    FSearching = false;
    // Served lets Unavailable pass requests from now on.
    FView.Served = true;
    FView.Snapshot = snapshot;
    FView.Port = port;
    UpdateState();
    Publish();
    // Lost and back: the watch probes the port; the generator served is the
    // one with this serial number.
    FWatch = std::make_unique<TGeneratorWatch>(
        *FLine, snapshot,
        TGeneratorWatch::TReports{
            [this](bool away) { FAway = away; },
            [this] { Lost(QStringLiteral("%1 on %2 stopped answering; waiting for it to come back.")
                              .arg(GeneratorText(FView.Snapshot.DeviceIdentity), ComPortName(FView.Port))); },
            [this](const TDeviceIdentity& other) {
                FView.Status = QStringLiteral("%1 on %2 is not %3; still waiting.")
                                   .arg(GeneratorText(other), ComPortName(FView.Port),
                                        GeneratorText(FView.Snapshot.DeviceIdentity));
                Publish();
            },
            [this](const TSettingsSnapshot& readBack) { Back(readBack); }});
    FWatch->Start();
    // Polling starts only once a generator is served.
    FPoll.start();
}

void TGeneratorService::Lost(const QString& why)
{
    FView.State = TDeviceState::dsFault;
    FView.Status = why;
    Publish();
}

void TGeneratorService::Back(const TSettingsSnapshot& snapshot)
{
    // Only these four parts are taken; the served generator's identity, port and channel count
    // stay as first found.
    FView.Snapshot.SystemSettings = snapshot.SystemSettings;
    FView.Snapshot.ChannelSettings = snapshot.ChannelSettings;
    FView.Snapshot.MuxGateSupported = snapshot.MuxGateSupported;
    FView.Snapshot.SettingsList = snapshot.SettingsList;
    UpdateState();
    Publish();
}

void TGeneratorService::ReadAll(std::shared_ptr<TRequest> done, const QString& reply)
{
    // FReading shows "Reading ... back." and keeps PollTick from posting while the read runs.
    FReading = true;
    UpdateState();
    Publish();
    Post(
        [this, done, reply, snapshot = FView.Snapshot](TCommunication& channel) mutable {
            TJTComPort& port = channel.Port();
            TSnapshotReader reader(channel, [this, &port] { return !FLine->Ending() && !port.TimedOut(); });
            // While the generator is away the read is skipped and counts as incomplete, and an
            // incomplete read counts as a lost line.
            const bool complete = !FAway && reader.ReadSettings(snapshot);
            const bool running = complete && QueryRunning(channel);
            const bool lost = !complete || LineLost(channel);
            TLineOwner::Deliver(this, [this, done, reply, snapshot, complete, running, lost] {
                FReading = false;
                if (complete && !lost) {
                    FView.Snapshot = snapshot;
                    FView.Running = running;
                    UpdateState();
                    Publish();
                    // The reply, such as that of a recall, is passed on as the request's answer.
                    done->Give({{}, reply});
                    return;
                }
                UpdateState();
                Publish();
                if (lost && FWatch)
                    FWatch->LineLost();
                done->Give(NotThere());
            });
        },
        done);
}

// ---- The status poll

void TGeneratorService::PollTick()
{
    // A tick is dropped while ended, while a poll is still out, while away or while reading; the
    // timer keeps firing, so polling picks up at the next free tick.
    if (FEnded || FPolling || FAway || FReading)
        return;
    FPolling = true;
    const bool plus = FView.Snapshot.Variant().PlusFeatures;
    // The counters are only asked of Plus generators whose counter is switched on in the served
    // snapshot.
    const bool shots = plus && FView.Snapshot.SystemSettings.ShotCountEnabled == 1;
    const bool period = plus && FView.Snapshot.SystemSettings.PeriodCounterEnabled == 1;
    const bool errors = HasErrorQuery(FView.Snapshot.DeviceIdentity);
    FLine->Post([this, shots, period, errors](TCommunication& channel) {
        struct {
            bool Running = false;
            std::optional<std::uint32_t> Shots;
            std::optional<double> Period;
            std::int32_t Error = 0;
            bool Lost = false;
        } a;
        // Checked again on the line because the generator may have gone away after the tick posted
        // this job.
        if (FAway) {
            TLineOwner::Deliver(this, [this] { FPolling = false; });
            return;
        }
        a.Running = QueryRunning(channel);
        // Each further query is skipped once the line is lost.
        if (shots && !LineLost(channel))
            a.Shots = QueryShotCount(channel);
        if (period && !LineLost(channel))
            a.Period = QueryMeasuredPeriod(channel);
        if (errors && !LineLost(channel))
            a.Error = QueryErrorCode(channel);
        a.Lost = LineLost(channel);
        if (a.Lost)
            FAway = true;
        TLineOwner::Deliver(this, [this, a] {
            FPolling = false;
            // On loss the view keeps its last values and the watch is told instead.
            if (a.Lost) {
                if (FWatch)
                    FWatch->LineLost();
                return;
            }
            FView.Running = a.Running;
            if (a.Shots)
                FView.ShotCount = *a.Shots;
            if (a.Period)
                FView.MeasuredPeriod = *a.Period;
            FView.ErrorCode = a.Error;
            UpdateState();
            Publish();
        });
    });
}

void TGeneratorService::UpdateState()
{
    // Nothing is set before a generator is served, so the search's own status stays.
    if (!FView.Served)
        return;
    // While away, the state is Fault and the status keeps the sentence Lost or the watch wrote.
    if (FWatch && FWatch->Away()) {
        FView.State = TDeviceState::dsFault;
        return;
    }
    const QString generator =
        QStringLiteral("%1 on %2").arg(GeneratorText(FView.Snapshot.DeviceIdentity), ComPortName(FView.Port));
    // Precedence is reading, then an error code above 0 (alarm), then running, then stopped.
    if (FReading) {
        FView.State = TDeviceState::dsInit;
        FView.Status = QStringLiteral("Reading %1 back.").arg(generator);
    } else if (FView.ErrorCode > 0) {
        FView.State = TDeviceState::dsAlarm;
        const QString text = ErrorText(FView.ErrorCode);
        // The error text follows a colon only when ErrorText has one; otherwise the sentence ends
        // with the number.
        FView.Status = QStringLiteral("%1 reports error %2%3.")
                           .arg(generator)
                           .arg(FView.ErrorCode)
                           .arg(text.isEmpty() ? QString() : QStringLiteral(": ") + text);
    } else if (FView.Running) {
        FView.State = TDeviceState::dsRunning;
        FView.Status = QStringLiteral("%1 is running.").arg(generator);
    } else {
        FView.State = TDeviceState::dsOn;
        FView.Status = QStringLiteral("%1 is stopped.").arg(generator);
    }
}

void TGeneratorService::Publish(std::vector<TSettingKey> touched)
{
    // Status is a sentence: "The 6404+ with serial number 1234 on COM3 is stopped."
    if (!FView.Status.isEmpty())
        FView.Status[0] = FView.Status[0].toUpper();
    // touched names the keys a write or line changed; other publishes pass none.
    if (FPublish)
        FPublish(FView, touched);
}

// ---- Requests

std::future<TOutcome> TGeneratorService::Write(TSettingKey key, double value)
{
    // Checks run on the service thread in order: availability, range, then CheckEdit's refusal.
    // Only then does the line get the commands.
    return Request([this, key, value](std::shared_ptr<TRequest> done) {
        if (const QString why = Unavailable(); !why.isEmpty())
            return done->Give({why});
        const TSettingDescription& setting = Setting(key.Id);
        const TValueRange range = RangeOf(FView.Snapshot, setting);
        // A non-finite value is refused as out of range. For example, with a range of 0 to 15, 16
        // gives "... must lie between 0 and 15."
        if (!std::isfinite(value) || value < range.Minimum || value > range.Maximum)
            return done->Give({QStringLiteral("%1 must lie between %2 and %3.")
                                   .arg(SettingCaption(setting, key.Channel))
                                   .arg(range.Minimum, 0, 'g', 12)
                                   .arg(range.Maximum, 0, 'g', 12)});
        const TEditOutcome edit = CheckEdit(FView.Snapshot, key.Id, key.Channel, value);
        if (!edit.Refusal.isEmpty())
            return done->Give({edit.Refusal});
        // follow lists the settings to read back after sending, starting with the one written.
        std::vector<std::pair<const TSettingDescription*, int>> follow{{&setting, key.Channel}};
        QStringList commands{SetCommandOf(setting, key.Channel, edit.Value)};
        // The period counter never stays on without an external trigger.
        if (key.Id == TSettingId::siExtMode && ModeAt<TExtMode>(RoundCount(edit.Value)) == TExtMode::Disabled &&
            FView.Snapshot.SystemSettings.PeriodCounterEnabled == 1) {
            const TSettingDescription& counter = Setting(TSettingId::siPeriodCounterEnabled);
            commands << SetCommandOf(counter, 0, 0);
            follow.emplace_back(&counter, 0);
        }
        Post(
            [this, done, key, edit, commands, follow, snapshot = FView.Snapshot](TCommunication& channel) mutable {
                // A generator that went away after the request was made fails here without
                // sending.
                if (FAway)
                    return done->Give(NotThere());
                // A sync source is checked again against the settings as the
                // requests before this one left them.
                if (key.Id == TSettingId::siSyncSource) {
                    // FLine->Ask fetches the current FView.Snapshot from the service thread, since
                    // earlier writes may have changed it since this request's copy was taken.
                    const TSettingsSnapshot now =
                        FLine->Ask<TSettingsSnapshot>([this] { return FView.Snapshot; }, snapshot);
                    const QString refusal = CheckEdit(now, key.Id, key.Channel, edit.Value).Refusal;
                    if (!refusal.isEmpty())
                        return done->Give({refusal});
                }
                QString refused;
                bool lost = false;
                // Commands go in order and stop at the first lost line or error reply; later ones
                // are not sent.
                for (const QString& command : commands) {
                    const QString reply = channel.SendCommand(command, kOrigin);
                    lost = LineLost(channel);
                    if (lost)
                        break;
                    if (IsErrorReply(reply)) {
                        refused = QStringLiteral("The generator refused \"%1\": %2").arg(command, reply);
                        break;
                    }
                }
                std::vector<TSettingKey> touched;
                if (!lost && refused.isEmpty()) {
                    TJTComPort& port = channel.Port();
                    TSnapshotReader reader(channel, [this, &port] { return !FLine->Ending() && !port.TimedOut(); });
                    for (const auto& [read, n] : follow) {
                        // An empty read-back or a lost line during it counts as the generator
                        // lost.
                        if (reader.ReadOne(snapshot, *read, n).isEmpty() || LineLost(channel)) {
                            lost = true;
                            break;
                        }
                        touched.push_back({read->Id, n});
                    }
                }
                if (lost)
                    FAway = true;
                TLineOwner::Deliver(this, [this, done, snapshot, touched, refused, lost] {
                    if (lost) {
                        if (FWatch)
                            FWatch->LineLost();
                        return done->Give(NotThere());
                    }
                    if (!refused.isEmpty())
                        return done->Give({refused});
                    // Only the keys read back are copied into the served snapshot, so other
                    // changes made on the service thread meanwhile are kept.
                    for (const TSettingKey& key : touched) {
                        const TSettingDescription& read = Setting(key.Id);
                        read.Put(FView.Snapshot, key.Channel, read.Get(snapshot, key.Channel));
                    }
                    Publish(touched);
                    done->Give({});
                });
            },
            done);
    });
}

std::future<TOutcome> TGeneratorService::RunStop(bool run)
{
    return Request([this, run](std::shared_ptr<TRequest> done) {
        if (const QString why = Unavailable(); !why.isEmpty())
            return done->Give({why});
        Post(
            [this, done, run](TCommunication& channel) {
                if (FAway)
                    return done->Give(NotThere());
                const QString command = run ? QStringLiteral(":PULS0:STAT ON") : QStringLiteral(":PULS0:STAT OFF");
                const QString reply = channel.SendCommand(command, kOrigin);
                bool lost = LineLost(channel);
                // The run state is read back after the command, so the view follows the generator
                // even when the command was refused.
                const bool running = !lost && QueryRunning(channel);
                lost = lost || LineLost(channel);
                if (lost)
                    FAway = true;
                TLineOwner::Deliver(this, [this, done, command, reply, running, lost] {
                    if (lost) {
                        if (FWatch)
                            FWatch->LineLost();
                        return done->Give(NotThere());
                    }
                    FView.Running = running;
                    UpdateState();
                    Publish();
                    // The view is published before a refusal is reported.
                    if (IsErrorReply(reply))
                        return done->Give({QStringLiteral("The generator refused \"%1\": %2").arg(command, reply)});
                    done->Give({{}, reply});
                });
            },
            done);
    });
}

std::future<TOutcome> TGeneratorService::Refresh()
{
    return Request([this](std::shared_ptr<TRequest> done) {
        if (const QString why = Unavailable(); !why.isEmpty())
            return done->Give({why});
        ReadAll(done);
    });
}

std::future<TOutcome> TGeneratorService::StoreBin(int bin)
{
    // Refusals are on, so an error reply to *SAV or *RCL fails the request; Send passes such a
    // reply back as plain text.
    return SendLine(QStringLiteral("*SAV %1").arg(bin), false, true);
}

std::future<TOutcome> TGeneratorService::RecallBin(int bin)
{
    return SendLine(QStringLiteral("*RCL %1").arg(bin), false, true);
}

std::future<TOutcome> TGeneratorService::Send(const QString& text, bool query)
{
    return SendLine(text, query, false);
}

std::future<TOutcome> TGeneratorService::SendLine(const QString& text, bool query, bool refusals)
{
    return Request([this, text, query, refusals](std::shared_ptr<TRequest> done) {
        // With query set, a '?' is added to the trimmed text: "*IDN" becomes "*IDN?". Text already
        // ending in '?' is sent as given.
        const QString line = query && !text.trimmed().endsWith(QLatin1Char('?')) ? text.trimmed() + QLatin1Char('?')
                                                                                  : text;
        const TCommandTextCheck check = CheckCommandText(line);
        if (!check.Ok())
            return done->Give({QStringLiteral("\"%1\" was not sent: %2.").arg(text, check.Reason())});
        if (const QString why = Unavailable(); !why.isEmpty())
            return done->Give({why});
        int channel = 0;
        const TSettingDescription* setting = SettingOfCommand(line, channel);
        // A channel setting on a channel beyond the generator's count is not followed by a
        // read-back.
        if (setting && setting->IsChannelSetting() && channel > FView.Snapshot.ChannelCount)
            setting = nullptr;
        // Case does not matter, so "*rcl 2" also counts as a recall.
        const bool recall = line.trimmed().startsWith(QLatin1String("*RCL"), Qt::CaseInsensitive);
        Post(
            [this, done, line, setting, channel, recall, refusals, snapshot = FView.Snapshot](TCommunication& comm) mutable {
                if (FAway)
                    return done->Give(NotThere());
                const QString reply = comm.SendCommand(line, kOrigin);
                bool lost = LineLost(comm);
                // A setting the line changed is read back, as after a write.
                bool followed = false;
                if (!lost && setting && !IsErrorReply(reply)) {
                    TSnapshotReader reader(comm, [this, &comm] { return !FLine->Ending() && !comm.Port().TimedOut(); });
                    followed = !reader.ReadOne(snapshot, *setting, channel).isEmpty();
                    lost = LineLost(comm);
                }
                if (lost)
                    FAway = true;
                TLineOwner::Deliver(this, [this, done, line, reply, setting, channel, snapshot, followed, recall, refusals,
                                           lost] {
                    if (lost) {
                        if (FWatch)
                            FWatch->LineLost();
                        return done->Give(NotThere());
                    }
                    if (followed) {
                        setting->Put(FView.Snapshot, channel, setting->Get(snapshot, channel));
                        Publish({{setting->Id, channel}});
                    }
                    if (refusals && IsErrorReply(reply))
                        return done->Give({QStringLiteral("The generator refused \"%1\": %2").arg(line, reply)});
                    // A successful recall is answered only after a full read-back, with the
                    // recall's reply passed on.
                    if (recall && !IsErrorReply(reply))
                        return ReadAll(done, reply);
                    done->Give({{}, reply});
                });
            },
            done);
    });
}

// ---- The host

TServiceHost::~TServiceHost()
{
    Shutdown();
    // The entries are moved out under FMutex and destroyed after it is released. The services'
    // destructors stop and join their lines, and the publish callbacks take FMutex.
    std::map<QString, TEntry> entries;
    {
        std::lock_guard lock(FMutex);
        entries.swap(FEntries);
    }
    // The services end their lines here, on the host's thread.
    entries.clear();
}

void TServiceHost::Shutdown()
{
    std::lock_guard lock(FMutex);
    FEnded = true;
    for (auto& [name, entry] : FEntries) {
        // Clearing the sinks stops any later view from reaching them.
        entry.Sink = nullptr;
        entry.Service->Shutdown();
    }
}

TGeneratorService* TServiceHost::Make(const QString& name, const TGeneratorChoice& choice)
{
    {
        std::lock_guard lock(FMutex);
        if (FEnded)
            return nullptr;
        // An existing name returns its service, and the new choice is then ignored.
        if (const auto found = FEntries.find(name); found != FEntries.end())
            return found->second.Service.get();
    }
    // The publish callback finds its entry by name; a view published after the entry is gone is
    // dropped, and each view is kept as Last for sinks that attach later.
    auto service = std::make_unique<TGeneratorService>(
        choice, [this, name](const TGeneratorView& view, const std::vector<TSettingKey>& touched) {
            std::lock_guard lock(FMutex);
            const auto found = FEntries.find(name);
            if (found == FEntries.end())
                return;
            found->second.Last = view;
            if (found->second.Sink)
                found->second.Sink->Take(view, touched);
        });
    TGeneratorService* made = service.get();
    {
        std::lock_guard lock(FMutex);
        FEntries[name].Service = std::move(service);
    }
    // Start runs only after the entry is stored, so the first published view lands in Last.
    made->Start();
    return made;
}

TGeneratorService* TServiceHost::Attach(const QString& name, const TGeneratorChoice& choice, IViewSink* sink)
{
    TGeneratorService* service = nullptr;
    // Make always runs on the host's thread; a caller on another thread waits for it through the
    // blocking queued call.
    if (QThread::currentThread() == thread())
        service = Make(name, choice);
    else
        QMetaObject::invokeMethod(
            this, [&] { service = Make(name, choice); }, Qt::BlockingQueuedConnection);
    if (!service)
        return nullptr;
    std::lock_guard lock(FMutex);
    TEntry& entry = FEntries[name];
    entry.Sink = sink;
    // A sink replaces any earlier one and at once gets the last view, with no keys marked touched.
    sink->Take(entry.Last, {});
    return service;
}

void TServiceHost::Detach(const QString& name, IViewSink* sink)
{
    std::lock_guard lock(FMutex);
    // Only the sink still attached is cleared, so a late detach by an older sink leaves a newer
    // one in place.
    if (const auto found = FEntries.find(name); found != FEntries.end() && found->second.Sink == sink)
        found->second.Sink = nullptr;
}

}  // namespace jttango
