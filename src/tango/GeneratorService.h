// The generator as the Tango device server sees it, without anything of
// Tango: the search for the generator, its line owner, the read-back into a
// settings snapshot, the once-a-second status poll, the watch over its loss
// and return, and every request of the device (a setting written, Run,
// Stop, a bin stored or recalled, a line of the generator's own language)
// as one job of the line owner. It lives on the thread of the program's
// event loop; requests come from any thread (Tango calls them on its own)
// and are answered through futures, so no caller ever touches the line.
// What the device shows is handed out as a whole view after every change.
#pragma once

#include "model/SettingTable.h"
#include "model/SettingsSnapshot.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TCommunication;
class TGeneratorWatch;
class TJTComPort;
class TLineOwner;
class IDialogs;

namespace jttango {

// The device's state, as Tango names it.
enum class TDeviceState {
    dsInit,     // looking for the generator, or reading it back
    dsOn,       // there, stopped
    dsRunning,  // there, running
    dsFault,    // not there (lost, or never found)
    dsAlarm,    // there, and it reports an error
};

// One setting of one channel (0 for the system timer).
struct TSettingKey {
    TSettingId Id{};
    int Channel = 0;
    bool operator==(const TSettingKey&) const = default;
};

// Everything the device shows.
struct TGeneratorView {
    // False until a generator has been found and read back: there are no
    // setting attributes before.
    bool Served = false;
    TSettingsSnapshot Snapshot;
    int Port = 0;
    bool Running = false;
    std::uint32_t ShotCount = 0;
    double MeasuredPeriod = 0;
    std::int32_t ErrorCode = 0;
    TDeviceState State = TDeviceState::dsInit;
    QString Status;
};

// The outcome of a request: Error empty when it was carried out; Reply is
// the generator's reply where the request has one.
struct TOutcome {
    TOutcome() = default;
    TOutcome(QString error, QString reply = {}) : Error(std::move(error)), Reply(std::move(reply)) {}
    QString Error;
    QString Reply;
    bool Ok() const { return Error.isEmpty(); }
};

// Where the generator is: the Port property (empty for the search), and
// the serial number it must have, if any.
struct TGeneratorChoice {
    QString PortText;
    int Port = 0;  // PortText read, at each search
    std::optional<std::int32_t> Serial;
};

// One setting attribute of the device: the setting of a channel (0 for the
// system timer) and its name, made of the window's caption ("Period",
// "ChA_Width", "ChB_Mode").
struct TSettingAttribute {
    TSettingKey Key;
    const TSettingDescription* Setting = nullptr;
    QString Name;
};
// Every setting the generator Snapshot describes has: the Plus features
// where it has them, the system settings, and each channel in use with its
// output stage where the channel is a standard one, in the order of the
// read-back.
std::vector<TSettingAttribute> SettingAttributes(const TSettingsSnapshot& snapshot);
// The items a list setting offers on that generator: the panel's captions
// ("Single Shot"), and for a sync source "T0", "Ch A" … up to its channels.
QStringList EnumLabels(const TSettingsSnapshot& snapshot, const TSettingDescription& setting);

// Reads the device's Port property: "3", "COM3", or a device such as
// "/dev/ttyUSB0" (or a link to it) that is one of the system's ports; 0 for
// an empty text, -1 for one that names no port there is.
int PortOfProperty(const QString& text);

class TGeneratorService : public QObject {
public:
    // Called on the service's thread with the view after every change, and
    // the settings a request wrote or read back (they are reported even when
    // their value stayed the same).
    using TPublish = std::function<void(const TGeneratorView& view, const std::vector<TSettingKey>& touched)>;

    TGeneratorService(TGeneratorChoice choice, TPublish publish, QObject* parent = nullptr);
    ~TGeneratorService() override;

    // Starts the search; on the service's thread.
    void Start();
    // Any thread: the program ends. Requests not yet carried out, and every
    // one made from now on, fail at once; the line's jobs end.
    void Shutdown();

    // Any thread. Each runs as one job of the line owner, after the jobs
    // before it.
    // A setting of channel N (0 for the system) set to Value, rounded or
    // refused as the panel's edit is, then read back.
    std::future<TOutcome> Write(TSettingKey key, double value);
    std::future<TOutcome> RunStop(bool run);
    // The whole generator read back again.
    std::future<TOutcome> Refresh();
    std::future<TOutcome> StoreBin(int bin);
    // Recalls bin N (0: factory settings) and reads the generator back.
    std::future<TOutcome> RecallBin(int bin);
    // A line of the generator's own language, checked as the terminal
    // checks it; a set command is followed by the read-back of the setting
    // it changes (the whole generator after "*RCL").
    std::future<TOutcome> Send(const QString& text, bool query);

    // The highest value of a setting's range for the connected generator,
    // and the lowest; the mux mask counts only the model's channels.
    static TValueRange RangeOf(const TSettingsSnapshot& snapshot, const TSettingDescription& setting);

private:
    struct TRequest;
    using TAction = std::function<void(std::shared_ptr<TRequest> done)>;
    // Runs Action on the service's thread; a request made once the service
    // has ended fails at once.
    std::future<TOutcome> Request(TAction action);
    // Posts a job; a dropped job fails its request.
    void Post(std::function<void(TCommunication&)> job, std::shared_ptr<TRequest> done);
    // Send, and a refusal of the generator fails the request when Refusals.
    std::future<TOutcome> SendLine(const QString& text, bool query, bool refusals);
    // A request's job reached the line while the generator was not there.
    static TOutcome NotThere();

    void Search();
    void Found(const TSettingsSnapshot& snapshot, int port);
    void NotFound(const QString& why);
    void PollTick();
    void Lost(const QString& why);
    void Back(const TSettingsSnapshot& snapshot);
    void ReadAll(std::shared_ptr<TRequest> done, const QString& reply = {});
    void Publish(std::vector<TSettingKey> touched = {});
    void UpdateState();
    // After an exchange on the line's thread: the generator did not answer
    // or its port went.
    bool LineLost(TCommunication& channel) const;
    // Why a request cannot be carried out now; empty when it can.
    QString Unavailable() const;

    TGeneratorChoice FChoice;
    TPublish FPublish;
    std::unique_ptr<IDialogs> FDialogs;
    std::unique_ptr<TJTComPort> FPort;
    std::unique_ptr<TCommunication> FComm;
    std::unique_ptr<TLineOwner> FLine;
    std::unique_ptr<TGeneratorWatch> FWatch;
    QTimer FPoll;
    QTimer FSearch;
    TGeneratorView FView;
    // Read on the line's thread: while set, no request's exchange reaches
    // the line.
    std::atomic<bool> FAway{false};
    bool FReading = false;
    bool FPolling = false;
    bool FSearching = false;
    std::atomic<bool> FEnded{false};
    // Requests waiting for their answer, failed at shutdown.
    std::mutex FPendingMutex;
    std::vector<std::weak_ptr<TRequest>> FPending;
};

// What receives a service's views: the Tango device, while it exists. Take
// runs on the service's thread and must only hand the view on.
class IViewSink {
public:
    virtual ~IViewSink() = default;
    virtual void Take(const TGeneratorView& view, const std::vector<TSettingKey>& touched) = 0;
};

// The services of the program's devices, one for each device name, made on
// the host's thread (the event loop's) and kept until the program ends, so
// that a device made again (Tango's Init, a restart of the device) goes on
// with the generator it had.
class TServiceHost : public QObject {
public:
    explicit TServiceHost(QObject* parent = nullptr) : QObject(parent) {}
    ~TServiceHost() override;

    // Any thread: the service of device Name, made and started the first
    // time, with Sink attached to it; the Sink gets the last view at once.
    // Null once the host has ended.
    TGeneratorService* Attach(const QString& name, const TGeneratorChoice& choice, IViewSink* sink);
    // Any thread: Sink gets no view from the moment this returns.
    void Detach(const QString& name, IViewSink* sink);
    // Any thread: every service's requests fail from now on.
    void Shutdown();

private:
    struct TEntry {
        std::unique_ptr<TGeneratorService> Service;
        IViewSink* Sink = nullptr;
        TGeneratorView Last;
    };
    TGeneratorService* Make(const QString& name, const TGeneratorChoice& choice);

    std::mutex FMutex;
    std::map<QString, TEntry> FEntries;
    bool FEnded = false;
};

}  // namespace jttango
