#include "app/RemoteAccess.h"

#include "window/MainForm.h"
#include "window/RemoteAccessForm.h"


#include <cstdio>

namespace {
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
    connect(&FServer, &remote::TScpiServer::ClientConnected, this, [this](const QString& client) {
        FLine.Note(QStringLiteral("%1 connected").arg(client));
        ShowClients();
    });
    connect(&FServer, &remote::TScpiServer::ClientClosed, this, [this](const QString& client, const QString& why) {
        FLine.Note(QStringLiteral("%1 closed: %2").arg(client, why));
        ShowClients();
    });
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
                emit LineCarried(client, line, answer);
            });
}

TRemoteAccess::~TRemoteAccess() = default;

bool TRemoteAccess::Start(const remote::TListenAddress& listen)
{
    remote::TServerOptions options;
    options.Listen = listen;
    options.LineMode = FOptions.RemoteLineMode;
    if (FOptions.RemoteIdle >= 0)
        options.IdleSeconds = FOptions.RemoteIdle;
    for (const std::string& network : FOptions.RemoteAllow)
        options.Allowed << *remote::ParseNetwork(QString::fromStdString(network));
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
    FLine.SetAway(away);
    QMetaObject::invokeMethod(
        this,
        [this, away] {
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
    FLine.SetAway(true);
    FServer.GeneratorLost({remote::ecHardwareMissing, QStringLiteral("Hardware missing; the panel runs in "
                                                                     "demonstration mode, without a generator")});
}

void TRemoteAccess::HoldClients(bool hold)
{
    FHold = hold;
    if (hold)
        FServer.PauseAccepting();
    else
        FServer.ResumeAccepting();
}

bool TRemoteAccess::StartFromCommandLine()
{
    if (FOptions.Remote.empty())
        return true;
    const auto listen = remote::ParseListenAddress(QString::fromStdString(FOptions.Remote));
    if (!listen || !Start(*listen)) {
        std::fprintf(stderr, "jt6400: %s\n", qPrintable(FServer.ErrorText()));
        return false;
    }
    std::fprintf(stdout, "jt6400: listening on %s%s\n", qPrintable(FServer.Endpoint()),
                 FNoGenerator ? qPrintable(QStringLiteral(" (%1)").arg(kNoGeneratorNote)) : "");
    std::fflush(stdout);
    return true;
}

void TRemoteAccess::ShowClients()
{
    FForm->SetClients(FServer.Clients(), FServer.LockHolder());
}
