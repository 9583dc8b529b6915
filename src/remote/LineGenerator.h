// The web page's generator on a line owner without a window (jt6400-cli
// serve): every edit, command, status round and read-back is a job on the
// line, so the page, the SCPI clients and the status rounds take turns. It
// keeps the snapshot the page shows: after an edit the one setting is read
// back, after a SCPI client's set command too (Follow), after a recall the
// whole generator.
#pragma once

#include "remote/WebGenerator.h"

#include <QSet>
#include <QTimer>

#include <functional>
#include <mutex>
#include <vector>

class TLineOwner;
class TCommunication;

namespace remote {

class TLineGenerator : public TWebGenerator {
    Q_OBJECT
public:
    // Away tells, on any thread, that the generator must not be sent to.
    TLineGenerator(TLineOwner& line, const TSettingsSnapshot& served, QString portName, std::function<bool()> away,
                   QObject* parent = nullptr);

    // The generator found and read back, before any page is let in.
    void SetServed(const TSettingsSnapshot& served, const QString& portName)
    {
        FSnapshot = served;
        FPortName = portName;
    }

    // The generator read back again (it came back): the page shows it.
    void Adopt(const TSettingsSnapshot& snapshot)
    {
        FSnapshot = snapshot;
        emit SettingsChanged();
    }

    const TSettingsSnapshot& Snapshot() const override { return FSnapshot; }
    TWebStatus Status() const override { return FStatus; }
    QString PortName() const override { return FPortName; }
    bool Away() const override { return FAway(); }
    void Edit(const QString& client, const TSettingDescription& setting, int channel, double value,
              TEditDone done) override;
    void Command(const QString& client, TWebCommand command, int bin, TEditDone done) override;
    void Watch(bool watching) override;
    void ReadStatus(std::function<void()> done) override;

    // A command line that reached the generator some other way (a SCPI
    // client's): the setting it changed is read back, after *RCL the whole
    // generator.
    void Follow(const QString& commandLine);
    // Reads every setting again (after the generator came back).
    void Reload();

signals:
    // A job of the page found the generator silent.
    void LineLost();

private:
    void Poll();
    void ReadOne(const TSettingDescription& setting, int channel);
    // Runs Exchange on the line as a guest's job; Done on this thread.
    void OnLine(std::function<QString(TCommunication&)> exchange, TEditDone done);

    TLineOwner& FLine;
    TSettingsSnapshot FSnapshot;
    QString FPortName;
    std::function<bool()> FAway;
    TWebStatus FStatus;
    QTimer FPoll;
    bool FPolling = false;
    // Waiting for the status round under way.
    std::vector<std::function<void()>> FStatusWaiters;
    bool FReloading = false;
    std::mutex FFollowMutex;
    QSet<QPair<int, int>> FFollowPending;
};

}  // namespace remote
