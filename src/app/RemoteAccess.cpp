/*
 * Builds the panel's SCPI server and web page, ties them to the Remote Access window and the
 * traffic log, and keeps them in step with the generator. The constructor wires the window's
 * on/off buttons and the server's client events. AttachWeb does the same for the web server, which
 * exists only from then on. Start and StartWeb share the command line's allow-list and honour
 * FHold, so a server started during the launch read-back still takes no client. GeneratorAway,
 * NoGenerator and HoldClients pass the panel's state to the line and to the servers.
 */
#include "app/RemoteAccess.h"

#include "jt6400/Version.h"
#include "platform/Platform.h"
#include "remote/WebServer.h"
#include "window/MainForm.h"
#include "window/RemoteAccessForm.h"

#include <QUrl>


#include <cstdio>

namespace {
// Shown beside the listen address, in the window and on standard output, once NoGenerator has been
// called.
const QString kNoGeneratorNote =
    QStringLiteral("demonstration mode: no generator, its commands get error -241");
}  // namespace

TRemoteAccess::TRemoteAccess(const jt::TCommandLineOptions& options, TMainForm* mainWindow,
                             remote::TChannelLine::TPost post)
    : FOptions(options), FLine(std::move(post)), FServer(FLine), FForm(new TRemoteAccessForm(mainWindow))
{
    QObject::connect(mainWindow, &TMainForm::RemoteAccessRequested, FForm, [form = FForm] {
        form->show();
        form->raise();
        form->activateWindow();
    });
    connect(FForm, &TRemoteAccessForm::TurnOn, this, [this](const QString& address, int port) {
        // Read as the command line's address is: localhost and [::] too.
        const QString host = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
        const auto listen = remote::ParseListenAddress(QStringLiteral("%1:%2").arg(host).arg(port));
        // On a bad address the window returns to off with the reason, and nothing is started.
        if (!listen) {
            FForm->ShowOff(QStringLiteral("\"%1\" is no IP address").arg(address));
            return;
        }
        Start(*listen);
    });
    connect(FForm, &TRemoteAccessForm::TurnOff, this, [this] {
        FServer.Stop();
        FLine.Note(QStringLiteral("stopped listening"));
        FForm->ShowOff();
    });
    // Each client event goes to the traffic log. Connects, closes and lock changes redraw the
    // client list.
    connect(&FServer, &remote::TScpiServer::ClientConnected, this, [this](const QString& client) {
        FLine.Note(QStringLiteral("%1 connected").arg(client));
        ShowClients();
    });
    connect(&FServer, &remote::TScpiServer::ClientClosed, this, [this](const QString& client, const QString& why) {
        FLine.Note(QStringLiteral("%1 closed: %2").arg(client, why));
        ShowClients();
    });
    // A refusal does not redraw the client list, since that client never joined.
    connect(&FServer, &remote::TScpiServer::ClientRefused, this, [this](const QString& client, const QString& why) {
        FLine.Note(QStringLiteral("%1 refused: %2").arg(client, why));
    });
    connect(FForm, &TRemoteAccessForm::DisconnectClient, this,
            [this](const QString& client) { FServer.Disconnect(client); });
    connect(&FServer, &remote::TScpiServer::LockHolderChanged, this, [this](const QString& client) {
        FLine.Note(client.isEmpty() ? QStringLiteral("the lock is free") : QStringLiteral("%1 holds the lock").arg(client));
        ShowClients();
    });
    connect(&FServer, &remote::TScpiServer::LineCarried, this,
            [this](const QString& client, const QString& line, const QString& answer) {
                FForm->AddCommand(client, line, answer);
                // Passed on so the program can have the window read the changed settings back.
                emit LineCarried(client, line, answer);
            });
}

TRemoteAccess::~TRemoteAccess() = default;

void TRemoteAccess::AttachWeb(remote::TWebGenerator& generator, IUrlOpener& urls)
{
    FUrls = &urls;
    // The web server exists only from here, so the constructor's handlers never touch FWeb.
    FWeb = std::make_unique<remote::TWebServer>(generator);
    connect(FForm, &TRemoteAccessForm::TurnWebOn, this, [this](const QString& address, int port) {
        const QString host = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
        const auto listen = remote::ParseListenAddress(QStringLiteral("%1:%2").arg(host).arg(port));
        if (!listen) {
            FForm->ShowWebOff(QStringLiteral("\"%1\" is no IP address").arg(address));
            return;
        }
        StartWeb(*listen);
    });
    connect(FForm, &TRemoteAccessForm::TurnWebOff, this, [this] {
        FWeb->Stop();
        FLine.Note(QStringLiteral("web page stopped"));
        FForm->ShowWebOff();
    });
    connect(FForm, &TRemoteAccessForm::OpenWebPage, this, [this](const QString& url) { FUrls->OpenUrl(QUrl(url)); });
    connect(FWeb.get(), &remote::TWebServer::ClientRefused, this, [this](const QString& client, const QString& why) {
        FLine.Note(QStringLiteral("%1 refused on the web page: %2").arg(client, why));
    });
    connect(FWeb.get(), &remote::TWebServer::Changed, this, [this](const QString& client, const QString& what) {
        FForm->AddCommand(QStringLiteral("web %1").arg(client), what, QString());
    });
    // The SCPI resource on the page follows the socket as it starts and stops listening.
    connect(&FServer, &remote::TScpiServer::ListeningChanged, this,
            [this] { FWeb->SetScpiResource(ScpiResource()); });
}

QString TRemoteAccess::ScpiResource() const
{
    if (!FServer.Listening())
        return QString();
    const QHostAddress address = remote::ClientAddress(FServer.Options().Listen.Address);
    const QString host = address == QHostAddress(QHostAddress::Any) ? QStringLiteral("127.0.0.1") : address.toString();
    return QStringLiteral("TCPIP::%1::%2::SOCKET").arg(host).arg(FServer.Port());
}

bool TRemoteAccess::StartWeb(const remote::TListenAddress& listen)
{
    remote::TWebOptions options;
    options.Listen = listen;
    // The same --remote-allow networks as the SCPI server, so one list governs both.
    for (const std::string& network : FOptions.RemoteAllow)
        options.Allowed << *remote::ParseNetwork(QString::fromStdString(network));
    options.Program = QStringLiteral("jt6400");
    options.Version = QStringLiteral(JT6400_VERSION);
    if (!FWeb->Start(options)) {
        FForm->ShowWebOff(FWeb->ErrorText());
        return false;
    }
    // A page started while clients are held accepts nobody until HoldClients(false).
    if (FHold)
        FWeb->PauseAccepting();
    FWeb->SetScpiResource(ScpiResource());
    FLine.Note(QStringLiteral("web page on %1").arg(FWeb->Endpoint()));
    // Listening on every address is shown in the window as "::".
    const bool everyAddress = listen.Address == QHostAddress(QHostAddress::Any);
    FForm->SetWebAddress(everyAddress ? QStringLiteral("::") : remote::ClientAddress(listen.Address).toString(),
                         FWeb->Port());
    FForm->ShowWebListening(FWeb->Endpoint(), FWeb->PageUrl(), FWeb->BeyondLoopback());
    // The log warns when the page can be reached from other computers.
    if (FWeb->BeyondLoopback())
        FLine.Note(QStringLiteral("the web page listens beyond this computer: anyone on that network can watch"));
    return true;
}

bool TRemoteAccess::Start(const remote::TListenAddress& listen)
{
    remote::TServerOptions options;
    options.Listen = listen;
    options.LineMode = FOptions.RemoteLineMode;
    // -1 means --remote-idle was not given, and the server keeps its default. Values of 0 and
    // above are passed on.
    if (FOptions.RemoteIdle >= 0)
        options.IdleSeconds = FOptions.RemoteIdle;
    for (const std::string& network : FOptions.RemoteAllow)
        options.Allowed << *remote::ParseNetwork(QString::fromStdString(network));
    // On failure the window shows the server's error text, and nothing else changes.
    if (!FServer.Start(options)) {
        FForm->ShowOff(FServer.ErrorText());
        return false;
    }
    if (FHold)
        FServer.PauseAccepting();
    FLine.Note(QStringLiteral("listening on %1").arg(FServer.Endpoint()));
    const bool everyAddress = listen.Address == QHostAddress(QHostAddress::Any);
    FForm->SetAddress(everyAddress ? QStringLiteral("::") : remote::ClientAddress(listen.Address).toString(),
                      FServer.Port());
    FForm->ShowListening(FServer.Endpoint(), FNoGenerator ? kNoGeneratorNote : QString());
    return true;
}

void TRemoteAccess::GeneratorAway(bool away)
{
    // The line is marked at once on the caller's thread. The server is told later, on this
    // object's thread, through the queued call.
    FLine.SetAway(away);
    QMetaObject::invokeMethod(
        this,
        [this, away] {
            // Skipped in demonstration mode, where NoGenerator already set its own error. Also
            // skipped when the server already has this state, so repeated reports add no duplicate
            // loss or log note.
            if (FNoGenerator || away == FServer.GeneratorAway())
                return;
            if (away) {
                FServer.GeneratorLost();
                FLine.Note(QStringLiteral("the generator stopped answering"));
            } else {
                FServer.GeneratorBack();
            }
        },
        Qt::QueuedConnection);
}

void TRemoteAccess::NoGenerator()
{
    FNoGenerator = true;
    // The line is marked away too, so no client command reaches the serial line.
    FLine.SetAway(true);
    FServer.GeneratorLost({remote::ecHardwareMissing, QStringLiteral("Hardware missing; the panel runs in "
                                                                     "demonstration mode, without a generator")});
}

void TRemoteAccess::HoldClients(bool hold)
{
    // Remembered so that a server or page started later pauses as well.
    FHold = hold;
    if (hold)
        FServer.PauseAccepting();
    else
        FServer.ResumeAccepting();
    // The web page is paused or resumed only once AttachWeb has created it.
    if (FWeb && hold)
        FWeb->PauseAccepting();
    else if (FWeb)
        FWeb->ResumeAccepting();
}

bool TRemoteAccess::StartFromCommandLine()
{
    bool started = true;
    // --web is ignored until a web server is attached. A failure here is printed but the SCPI
    // server is still tried, and the result becomes false.
    if (!FOptions.Web.empty() && FWeb) {
        const auto listen = remote::ParseListenAddress(QString::fromStdString(FOptions.Web));
        if (!listen || !StartWeb(*listen)) {
            std::fprintf(stderr, "jt6400: %s\n", qPrintable(FWeb->ErrorText()));
            started = false;
        } else {
            std::fprintf(stdout, "jt6400: web page on %s: %s\n", qPrintable(FWeb->Endpoint()),
                         qPrintable(FWeb->PageUrl()));
            if (FWeb->BeyondLoopback())
                std::fprintf(stderr,
                             "jt6400: the web page listens beyond this computer (%s): anyone on that network can "
                             "watch the generator there; changes need the access token of the address above.\n",
                             qPrintable(FWeb->Endpoint()));
            std::fflush(stdout);
        }
    }
    // Without --remote the result reflects the web page alone.
    if (FOptions.Remote.empty())
        return started;
    const auto listen = remote::ParseListenAddress(QString::fromStdString(FOptions.Remote));
    // A bad address or a failed start prints the server's error text and returns false at once.
    if (!listen || !Start(*listen)) {
        std::fprintf(stderr, "jt6400: %s\n", qPrintable(FServer.ErrorText()));
        return false;
    }
    std::fprintf(stdout, "jt6400: listening on %s%s\n", qPrintable(FServer.Endpoint()),
                 FNoGenerator ? qPrintable(QStringLiteral(" (%1)").arg(kNoGeneratorNote)) : "");
    std::fflush(stdout);
    // The page learns the socket's resource once it listens.
    if (FWeb)
        FWeb->SetScpiResource(ScpiResource());
    return started;
}

void TRemoteAccess::ShowClients()
{
    // The list and the lock holder are sent together, so the window can mark the holder.
    FForm->SetClients(FServer.Clients(), FServer.LockHolder());
}
