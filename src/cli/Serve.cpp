// jt6400-cli serve: the generator on the network without a window. The
// generator is found as for every command; then the line owner carries the
// network clients' lines, and the program waits for clients until it is
// ended (SIGINT, SIGTERM, SIGHUP). A generator that stops answering is waited
// for on its port (TGeneratorWatch) while the clients are answered -240.
#include "cli/Cli.h"
#include "comm/LineOwner.h"
#include "remote/ChannelLine.h"
#include "remote/LineGenerator.h"
#include "remote/ScpiServer.h"
#include "remote/WebServer.h"
#include "scheduling/GeneratorWatch.h"
#include "serial/PortList.h"

#include <QCoreApplication>
#include "readback/SnapshotReader.h"
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace jtcli {

namespace {

#ifdef Q_OS_UNIX
// A signal only writes a byte; the event loop reads it and ends.
int gSignalPipe[2] = {-1, -1};
void OnEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(gSignalPipe[1], &byte, 1);
}
#endif

}  // namespace

TExitCode TCli::Serve()
{
    // --web alone serves the page only; an address (the argument or
    // --remote) or no --web at all serves the SCPI socket.
    const QString scpiAddress = !FOptions.Remote.isEmpty() ? FOptions.Remote : FOptions.Arguments.value(0);
    const bool scpi = FOptions.Web.isEmpty() || !scpiAddress.isEmpty();
    remote::TServerOptions options;
    if (!scpiAddress.isEmpty())
        options.Listen = *remote::ParseListenAddress(scpiAddress);
    for (const QString& network : FOptions.Allow)
        options.Allowed << *remote::ParseNetwork(network);
    options.LineMode = FOptions.LineMode;
    if (FOptions.HasIdle)
        options.IdleSeconds = FOptions.IdleSeconds;

    // The answers of the line's jobs are delivered to Line, so it outlives
    // the line owner's thread.
    TLineOwner* owner = nullptr;
    remote::TChannelLine line([&owner](remote::TChannelLine::TJob job, remote::TChannelLine::TDropped dropped) {
        owner->Post(std::move(job), std::move(dropped));
    });
    // The addresses are taken before the generator is looked for, so that a
    // taken address is told at once; clients that come meanwhile wait in the
    // system's queue until the generator is found.
    remote::TScpiServer server(line);
    if (scpi) {
        if (!server.Start(options)) {
            Err(server.ErrorText() + QLatin1Char('.'));
            return TExitCode::ecUnavailable;
        }
        server.PauseAccepting();
        Out(QStringLiteral("listening on %1").arg(server.Endpoint()));
    }

    // The web page's generator: the snapshot read once the generator is found.
    TLineOwner lineOwner;
    remote::TLineGenerator generator(lineOwner, FState, QString(), [&line] { return line.Away(); });
    remote::TWebServer web(generator);
    if (!FOptions.Web.isEmpty()) {
        remote::TWebOptions webOptions;
        webOptions.Listen = *remote::ParseListenAddress(FOptions.Web);
        webOptions.Allowed = options.Allowed;
        webOptions.Program = QStringLiteral("jt6400-cli");
        webOptions.Version = FileVersionText();
        if (!web.Start(webOptions)) {
            Err(web.ErrorText() + QLatin1Char('.'));
            return TExitCode::ecUnavailable;
        }
        web.PauseAccepting();
        Out(QStringLiteral("web page on %1: %2").arg(web.Endpoint(), web.PageUrl()));
        if (web.BeyondLoopback())
            Err(QStringLiteral("the web page listens beyond this computer (%1): anyone on that network can watch "
                               "the generator there; changes need the access token of the address above.")
                    .arg(web.Endpoint()));
        if (scpi)
            web.SetScpiResource(QStringLiteral("TCPIP::%1::%2::SOCKET")
                                    .arg(remote::ClientAddress(server.Options().Listen.Address).toString())
                                    .arg(server.Port()));
    }

    if (const TExitCode code = Connect(); code != TExitCode::ecDone)
        return code;
    if (!FOptions.Web.isEmpty()) {
        // The page shows every setting: they are read once before serving.
        TSettingsSnapshot snapshot;
        if (!ReadBack(snapshot))
            return TExitCode::ecUnavailable;
        static_cast<TSettingsSnapshot&>(FState) = snapshot;
        generator.SetServed(FState, PortName());
    }

    owner = &lineOwner;
    lineOwner.Start(FComm);

    QObject::connect(&server, &remote::TScpiServer::ClientConnected, [&](const QString& client) {
        Out(QStringLiteral("%1 connected").arg(client));
        line.Note(QStringLiteral("%1 connected").arg(client));
    });
    QObject::connect(&server, &remote::TScpiServer::ClientClosed, [&](const QString& client, const QString& why) {
        Out(QStringLiteral("%1 closed: %2").arg(client, why));
        line.Note(QStringLiteral("%1 closed: %2").arg(client, why));
    });
    QObject::connect(&server, &remote::TScpiServer::ClientRefused, [&](const QString& client, const QString& why) {
        Out(QStringLiteral("%1 refused: %2").arg(client, why));
        line.Note(QStringLiteral("%1 refused: %2").arg(client, why));
    });
    QObject::connect(&web, &remote::TWebServer::ClientRefused, [&](const QString& client, const QString& why) {
        Out(QStringLiteral("%1 refused on the web page: %2").arg(client, why));
        line.Note(QStringLiteral("%1 refused on the web page: %2").arg(client, why));
    });
    // The page follows what the SCPI clients change.
    QObject::connect(&server, &remote::TScpiServer::LineCarried, &generator,
                     [&generator](const QString&, const QString& text, const QString&) { generator.Follow(text); });
    QObject::connect(&server, &remote::TScpiServer::LockHolderChanged, [&](const QString& client) {
        const QString text =
            client.isEmpty() ? QStringLiteral("the lock is free") : QStringLiteral("%1 holds the lock").arg(client);
        Out(text);
        line.Note(text);
    });
    // Serving ends once the clients are closed and the traffic log's last
    // lines, jobs too, are written.
    const auto end = [&server, &web, &lineOwner](int code) {
        server.Stop();
        web.Stop();
        if (lineOwner.Idle())
            QCoreApplication::exit(code);
        else
            QObject::connect(&lineOwner, &TLineOwner::BecameIdle, &lineOwner, [code] { QCoreApplication::exit(code); },
                             Qt::SingleShotConnection);
    };
    const QString served = GeneratorText(FState.DeviceIdentity);
    TGeneratorWatch watch(
        lineOwner, FState,
        {[&line](bool away) { line.SetAway(away); },
         [&] {
             server.GeneratorLost();
             Err(QStringLiteral("the generator on %1 stopped answering; clients get error -240 until it is back, "
                                "waiting for it on %1.")
                     .arg(PortName()));
             line.Note(QStringLiteral("the generator stopped answering"));
         },
         [&](const TDeviceIdentity& other) {
             Err(QStringLiteral("refused %1 on %2: it is not %3; still waiting.")
                     .arg(GeneratorText(other), PortName(), served));
             line.Note(QStringLiteral("refused %1").arg(GeneratorText(other)));
         },
         [&](const TSettingsSnapshot& back) {
             server.GeneratorBack();
             Out(QStringLiteral("the generator is back on %1: serving %2 again").arg(PortName(), served));
             line.Note(QStringLiteral("the generator is back"));
             // The page shows what the generator holds now.
             generator.Adopt(back);
         }});
    QObject::connect(&server, &remote::TScpiServer::LineLost, &watch, [&watch] { watch.LineLost(); });
    QObject::connect(&generator, &remote::TLineGenerator::LineLost, &watch, [&watch] { watch.LineLost(); });
    watch.Start();
    if (scpi)
        line.Note(QStringLiteral("listening on %1").arg(server.Endpoint()));
    if (web.Listening())
        line.Note(QStringLiteral("web page on %1").arg(web.Endpoint()));
    if (web.BeyondLoopback())
        line.Note(QStringLiteral("the web page listens beyond this computer: anyone on that network can watch"));
    server.ResumeAccepting();
    web.ResumeAccepting();

#ifdef Q_OS_UNIX
    constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before[std::size(kEndSignals)] {};
    std::unique_ptr<QSocketNotifier> endNotifier;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
        endNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(endNotifier.get(), &QSocketNotifier::activated, [&end] { end(0); });
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        ::sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
            ::sigaction(kEndSignals[i], &action, &before[i]);
    }
#endif
    QStringList at;
    if (scpi)
        at << server.Endpoint();
    if (web.Listening())
        at << QStringLiteral("http://%1/").arg(web.Endpoint());
    Out(QStringLiteral("serving the %1 on %2 at %3")
            .arg(FState.DeviceIdentity.Model, PortName(), at.join(QStringLiteral(" and "))));
    QCoreApplication::exec();
    lineOwner.Stop();
    lineOwner.Join();
#ifdef Q_OS_UNIX
    if (endNotifier)
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
            ::sigaction(kEndSignals[i], &before[i], nullptr);
    endNotifier.reset();
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
#endif
    return TExitCode::ecDone;
}

}  // namespace jtcli
