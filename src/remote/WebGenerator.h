// The generator as the web page and its HTTP API see it: the settings
// snapshot the server shows, the status line, and the few things a page
// asks of the generator (an edit, run and stop, a read-back, a storage bin).
// The command-line server and the panel each give one, both built on the
// line owner's jobs; the web server itself knows no line.
#pragma once

#include "model/SettingTable.h"
#include "model/SettingsSnapshot.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace remote {

struct TWebStatus {
    bool Known = false;  // a status round has been read
    bool Running = false;
    std::optional<std::uint32_t> ShotCount;
    std::optional<double> MeasuredPeriod;
    // 0: no error; -1: the firmware cannot tell.
    int ErrorCode = 0;
    QString ErrorText;
    bool operator==(const TWebStatus&) const = default;
};

enum class TWebCommand { wcRun, wcStop, wcRefresh, wcStore, wcRecall };

class TWebGenerator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // What the server shows; on the server's thread, current after every
    // SettingsChanged.
    virtual const TSettingsSnapshot& Snapshot() const = 0;
    virtual TWebStatus Status() const = 0;
    // "COM3".
    virtual QString PortName() const = 0;
    // The generator has stopped answering (or there is none): nothing is sent.
    virtual bool Away() const = 0;

    // Sets Setting of Channel to Value (checked and rounded already) as the
    // window's queued edit does, then reads the setting back. Done gets an
    // empty error when the generator took it, else the generator's refusal
    // or why it was not sent.
    using TEditDone = std::function<void(const QString& error)>;
    virtual void Edit(const QString& client, const TSettingDescription& setting, int channel, double value,
                      TEditDone done) = 0;
    // Run, Stop, a full read-back, *SAV Bin or *RCL Bin (then a full read-back).
    virtual void Command(const QString& client, TWebCommand command, int bin, TEditDone done) = 0;
    // Pages are open (the status is read once a second) or not.
    virtual void Watch(bool watching) = 0;
    // Done runs once Status() holds a status read now (or at once where the
    // status is read all the time anyway, or nothing can be read).
    virtual void ReadStatus(std::function<void()> done) = 0;

signals:
    // The snapshot holds new values (after an edit's read-back, a followed
    // change, a full read-back).
    void SettingsChanged();
    void StatusChanged();
};

}  // namespace remote
