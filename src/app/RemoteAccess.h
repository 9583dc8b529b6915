// The network server in the panel: off unless the command line (--remote)
// or the Remote Access window turns it on. Its lines are jobs for the line
// owner, like the window's edits; connections and refusals go to the traffic
// log, and the window shows where it listens, the clients and their last
// commands. Nothing of it is remembered for the next start: a panel that
// opened a network port by itself would surprise its user.
#pragma once

#include "app/CommandLine.h"
#include "remote/ChannelLine.h"
#include "remote/ScpiServer.h"

#include <QObject>

#include <functional>
#include <memory>

class IUrlOpener;
namespace remote {
class TWebGenerator;
class TWebServer;
}  // namespace remote

class TMainForm;
class TRemoteAccessForm;

class TRemoteAccess : public QObject {
    Q_OBJECT
public:
    // Post queues a job for the line owner. The object outlives the line
    // owner's thread (its answers are delivered here). Tools > Remote Access
    // of the main window shows its window.
    TRemoteAccess(const jt::TCommandLineOptions& options, TMainForm* mainWindow, remote::TChannelLine::TPost post);
    ~TRemoteAccess() override;

    // The web page beside the SCPI socket: its view of the generator, and
    // the desktop's browser for the link in the window.
    void AttachWeb(remote::TWebGenerator& generator, IUrlOpener& urls);

    // Starts the server and the web page when the command line asked for
    // them; false (with the reason on standard error and in the window) when
    // one cannot listen.
    bool StartFromCommandLine();

    // Any thread: the panel lost the generator (true) or carries on with it
    // (false). While it is away no client line reaches the serial line: the
    // server answers them with -240 and has put the loss into every
    // connection's error queue.
    void GeneratorAway(bool away);
    // The demonstration mode: there is no generator, and every client
    // command for it gets -241, "Hardware missing", at once.
    void NoGenerator();
    // While held, the server takes no client: they wait in the system's
    // queue until the panel has read the generator back.
    void HoldClients(bool hold);

    remote::TScpiServer& Server() { return FServer; }
    // Null before AttachWeb.
    remote::TWebServer* Web() { return FWeb.get(); }
    TRemoteAccessForm& Form() { return *FForm; }

signals:
    // A network client's line was carried out on the generator.
    void LineCarried(const QString& client, const QString& line, const QString& answer);

private:
    bool Start(const remote::TListenAddress& listen);
    bool StartWeb(const remote::TListenAddress& listen);
    void ShowClients();
    // The SCPI socket's VISA resource for the page; empty while it is off.
    QString ScpiResource() const;

    jt::TCommandLineOptions FOptions;
    remote::TChannelLine FLine;
    remote::TScpiServer FServer;
    TRemoteAccessForm* FForm;  // a window of the main window's
    bool FHold = false;
    bool FNoGenerator = false;
    std::unique_ptr<remote::TWebServer> FWeb;
    IUrlOpener* FUrls = nullptr;
};
