/*
 * Serves a pulse generator's control page and API over HTTP, and pushes its state to pages over
 * WebSockets. TListener hands each accepted descriptor to Incoming, which applies the allow-list
 * and the connection cap before wrapping the socket in a TGuard and queuing it for
 * QAbstractHttpServer. The guard peeks at each batch of bytes through a TRequestGate, checking
 * Host, Origin and the page cap before the HTTP server reads them. handleRequest then routes by
 * path: compiled-in files, read-only JSON and XML, and token-protected edits and commands whose
 * answers come back through the generator's callbacks. Start must run first: it makes the token
 * and binds the listener, and Stop undoes both.
 */
#include "remote/WebServer.h"

#include "model/Capabilities.h"
#include "model/ModeRules.h"
#include "model/SettingEdit.h"
#include "scheduling/StatusQueries.h"
#include "timing/PulseTrains.h"
#include "timing/TimingPaint.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QHostInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <cmath>

// The page's files are compiled into this static library: its resources are
// registered by hand, since nothing else refers to them.
static void InitPageResources()
{
    // Qt's resource macro cannot be used inside a namespace, which is why this helper sits outside
    // namespace remote.
    Q_INIT_RESOURCE(web);
}

namespace remote {

namespace {

using TStatusCode = QHttpServerResponder::StatusCode;

// Gives the phrase for RawRefusal's status line; it covers the codes this server sends, and any
// other code gets "Error".
QByteArray ReasonPhrase(int status)
{
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 422: return "Unprocessable Content";
        case 431: return "Request Header Fields Too Large";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

QByteArray ErrorBody(const QString& reason)
{
    // Every error, whether it is a raw refusal or an HTTP server reply, has the same shape
    // {"error": reason} in compact JSON, so pages read errors one way.
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), reason}}).toJson(QJsonDocument::Compact);
}

// A whole response written straight to a socket that the HTTP server never
// sees (a refused connection or request); the connection ends with it.
QByteArray RawRefusal(int status, const QString& reason)
{
    const QByteArray body = ErrorBody(reason);
    // Content-Length counts the bytes of the UTF-8 body, and "Connection: close" tells the client
    // that nothing more is read on this connection.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
}

// Used for connections that Incoming refuses before any guard exists; the socket deletes itself
// once it is disconnected.
void EndRaw(QTcpSocket* socket, int status, const QString& reason)
{
    socket->write(RawRefusal(status, reason));
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A client that does not read its refusal is not waited for.
    QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
    // disconnectFromHost closes only after the queued refusal has been written, so the client gets
    // the answer before the close; the 5 s abort covers a peer that never reads it.
    socket->disconnectFromHost();
}

// The caption of channel n as its settings section titles it; the channel lists and the channel
// titles of TableJson use it.
QString ChannelCaption(int channel)
{
    return SectionTitle(TSettingSection::scChannel, channel);
}

QString Xml(const QString& text)
{
    // toHtmlEscaped escapes &, <, > and ", which covers both element text and the attribute values
    // of IdentificationXml.
    return text.toHtmlEscaped();
}

// The page's files, compiled in; anything else is no file of the page.
struct TPageFile {
    // The URL path, matched exactly; a query is not part of it, so "/?token=…" serves "/".
    const char* Path;
    // The Qt resource path that is read on each request.
    const char* Resource;
    // Sent as Content-Type.
    const char* Type;
};
// Searched in order by handleRequest; "/favicon.ico" reuses the SVG icon.
constexpr TPageFile kPageFiles[] = {
    {"/", ":/web/index.html", "text/html; charset=utf-8"},
    {"/control", ":/web/control.html", "text/html; charset=utf-8"},
    {"/web/page.js", ":/web/page.js", "text/javascript; charset=utf-8"},
    {"/web/welcome.js", ":/web/welcome.js", "text/javascript; charset=utf-8"},
    {"/web/control.js", ":/web/control.js", "text/javascript; charset=utf-8"},
    {"/web/style.css", ":/web/style.css", "text/css; charset=utf-8"},
    {"/web/icon.svg", ":/web/icon.svg", "image/svg+xml"},
    {"/favicon.ico", ":/web/icon.svg", "image/svg+xml"},
};

}  // namespace

// ---- The listener: every connection passes the allow-list and the cap
// before the HTTP server sees it.

class TWebServer::TListener : public QTcpServer {
public:
    // Parented to the server, so it is destroyed with it.
    explicit TListener(TWebServer* server) : QTcpServer(server), FServer(server) {}
    // Queues a socket that Incoming has accepted; QAbstractHttpServer, bound to this listener in
    // Start, takes its connections from this queue.
    void Add(QTcpSocket* socket) { addPendingConnection(socket); }

protected:
    // Overridden so that nothing is queued until Incoming has applied the allow-list and the cap;
    // the default would queue every connection.
    void incomingConnection(qintptr descriptor) override { FServer->Incoming(descriptor); }

private:
    TWebServer* FServer;
};

// ---- The guard of one connection: it looks at the bytes before the HTTP
// server reads them.

class TWebServer::TGuard : public QObject {
public:
    // A child of the socket, so it lives exactly as long as its connection; the gate's limits are
    // the options in force when the connection came.
    TGuard(TWebServer* server, QTcpSocket* socket)
        : QObject(socket), FServer(server), FSocket(socket), FGate(server->FOptions.Limits)
    {
        // Taken now, while the peer is known, for the ClientRefused messages that may come after
        // it has gone.
        FClient = EndpointText(socket->peerAddress(), socket->peerPort());
        // Connected before the HTTP server connects its own: it runs first.
        connect(socket, &QTcpSocket::readyRead, this, &TGuard::Look);
        // Each write counts as activity, so a slow client reading a long answer is not cut off as
        // idle.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { FIdle.start(); });
        FRequest.setSingleShot(true);
        // Runs from the first byte of a request to its end; Look starts it once and does not
        // restart it, so the whole request must arrive within RequestSeconds.
        FRequest.setInterval(std::chrono::seconds(server->FOptions.RequestSeconds));
        connect(&FRequest, &QTimer::timeout, this, [this] {
            Refuse(408, QStringLiteral("the request did not come whole within %1 s")
                            .arg(FServer->FOptions.RequestSeconds));
        });
        // The idle timer ends a connection that has neither sent nor received for IdleSeconds; a
        // WebSocket is exempt, since the ping timer in the constructor of TWebServer watches
        // pages.
        FIdle.setSingleShot(true);
        FIdle.setInterval(std::chrono::seconds(server->FOptions.IdleSeconds));
        connect(&FIdle, &QTimer::timeout, this, [this] {
            if (!FGate.Upgraded())
                FSocket->disconnectFromHost();
        });
        FIdle.start();
        // Counts the connection toward MaxConnections; the destructor undoes this, and the
        // QPointer keeps it from touching a server that is already gone.
        ++FServer->FConnections;
    }
    ~TGuard() override
    {
        if (FServer)
            --FServer->FConnections;
    }

private:
    // Runs before the HTTP server's own readyRead handler and peeks rather than reads, so the HTTP
    // server still finds every byte that passes.
    void Look()
    {
        // After a refusal, arriving bytes are drained, so the HTTP server finds nothing to read
        // and nothing more is parsed.
        if (FRefused) {
            FSocket->readAll();
            return;
        }
        // Once upgraded, the bytes are WebSocket frames, not HTTP, and are not fed to the gate.
        if (FGate.Upgraded())
            return;
        FIdle.start();
        const QByteArray bytes = FSocket->peek(FSocket->bytesAvailable());
        const TRequestGate::TFed fed = FGate.Feed(bytes);
        // Heads are checked in the order they came. Refuse drains the whole buffer, so the heads
        // before a refused one in the same batch are not served either.
        for (const THttpHead& head : fed.Heads) {
            if (const std::optional<TGateRefusal> refusal = Check(head)) {
                Refuse(refusal->Status, refusal->Reason);
                return;
            }
        }
        // The gate's own refusal (over a cap, chunked, unparsable) is taken only after the heads
        // it completed have passed.
        if (fed.Refusal) {
            Refuse(fed.Refusal->Status, fed.Refusal->Reason);
            return;
        }
        if (FGate.Upgraded()) {
            // The WebSocket server takes the connection from here.
            FRequest.stop();
            FIdle.stop();
            // From here, later bytes go to the WebSocket server without being peeked.
            disconnect(FSocket, &QTcpSocket::readyRead, this, &TGuard::Look);
            return;
        }
        // A finished request stops the timer; a request that is partway in starts it, but only if
        // it is not already running. For example, with RequestSeconds 10, a head trickling in over
        // 12 s is refused with 408 at 10 s.
        if (!FGate.InRequest())
            FRequest.stop();
        else if (!FRequest.isActive())
            FRequest.start();
    }

    // The Host check comes first and applies to every request, so a page reached under a rebound
    // name is refused even for a GET. Origin is checked only for changing requests and upgrades,
    // and the path and page cap only for upgrades.
    std::optional<TGateRefusal> Check(const THttpHead& head) const
    {
        const QByteArray host = head.Header("host");
        if (!HostAllowed(FServer->EndpointForChecks(), host))
            return TGateRefusal{403, QStringLiteral("\"%1\" does not name this server; open it by its address")
                                         .arg(QString::fromLatin1(host))};
        if ((head.Changing() || head.WebSocketUpgrade()) && !OriginAllowed(head.Header("origin"), host))
            return TGateRefusal{403, QStringLiteral("a page of another site (%1) may not change this generator")
                                         .arg(QString::fromLatin1(head.Header("origin")))};
        if (head.WebSocketUpgrade()) {
            if (head.Path() != "/live")
                return TGateRefusal{404, QStringLiteral("the live updates are at /live")};
            // NewPage checks the cap again, since two upgrades can pass here before either has
            // become a page.
            if (FServer->Pages() >= FServer->FOptions.MaxPages)
                return TGateRefusal{503, QStringLiteral("too many pages open (at most %1 at once)")
                                             .arg(FServer->FOptions.MaxPages)};
        }
        return std::nullopt;
    }

    // FRefused is set first, so that any further readyRead only drains. The socket is deleted by
    // the disconnected connection that Incoming made.
    void Refuse(int status, const QString& reason)
    {
        FRefused = true;
        FRequest.stop();
        FIdle.stop();
        FSocket->readAll();
        emit FServer->ClientRefused(FClient, reason);
        FSocket->write(RawRefusal(status, reason));
        QTimer::singleShot(5000, FSocket, [socket = FSocket] { socket->abort(); });
        FSocket->disconnectFromHost();
    }

    // A QPointer, so a connection that outlives the server neither counts itself nor emits through
    // a dangling pointer.
    QPointer<TWebServer> FServer;
    QTcpSocket* FSocket;
    QString FClient;
    TRequestGate FGate;
    QTimer FRequest;
    QTimer FIdle;
    bool FRefused = false;
};

// One open page; the server is the socket's parent.
struct TWebServer::TPage {
    QWebSocket* Socket = nullptr;
    // Milliseconds since the epoch of the last pong, or of the connection when no pong has come
    // yet; the ping timer compares it with IdleSeconds.
    qint64 LastPong = 0;
};

// ---- The server

TWebServer::TWebServer(TWebGenerator& generator, QObject* parent) : QAbstractHttpServer(parent), FGenerator(generator)
{
    // Registers the page's resources before any request can ask for them.
    InitPageResources();
    // Single-shot at 30 ms: a burst of SettingsChanged and StatusChanged signals ends in one Push.
    FPushTimer.setSingleShot(true);
    FPushTimer.setInterval(30);
    connect(&FPushTimer, &QTimer::timeout, this, &TWebServer::Push);
    connect(&FGenerator, &TWebGenerator::SettingsChanged, this, &TWebServer::SchedulePush);
    connect(&FGenerator, &TWebGenerator::StatusChanged, this, &TWebServer::SchedulePush);
    // Upgrades that the HTTP server completes arrive here as pages.
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &TWebServer::NewPage);
    // Fires every IdleSeconds/3 (set in Start). A page silent for longer than IdleSeconds is
    // aborted, and its disconnected handler removes it. For example, IdleSeconds 30 gives a ping
    // every 10 s and an abort after about three unanswered pings.
    connect(&FPingTimer, &QTimer::timeout, this, [this] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const auto& page : FPages) {
            if (now - page->LastPong > qint64(FOptions.IdleSeconds) * 1000)
                page->Socket->abort();
            else
                page->Socket->ping();
        }
    });
}

TWebServer::~TWebServer()
{
    // Disconnecting from this first keeps the disconnected handlers, which touch FPages and the
    // generator, from running during destruction.
    for (const auto& page : FPages) {
        page->Socket->disconnect(this);
        page->Socket->abort();
        page->Socket->deleteLater();
    }
}

bool TWebServer::Start(const TWebOptions& options)
{
    // A restart drops the old pages and the old listener before anything new is made.
    Stop();
    FOptions = options;
    FError.clear();
    // A new token at every start: a link of an earlier run changes nothing.
    QByteArray random(16, Qt::Uninitialized);
    // Fills 16 bytes as four quint32 words; toHex makes them a 32-character token.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    FToken = random.toHex();
    FListener = new TListener(this);
    // On failure the listener was never bound, so it is deleted at once and FError tells why.
    if (!FListener->listen(options.Listen.Address, options.Listen.Port)) {
        FError = QStringLiteral("cannot listen on %1: %2")
                     .arg(EndpointText(options.Listen.Address, options.Listen.Port), FListener->errorString());
        delete FListener;
        FListener = nullptr;
        return false;
    }
    // From now on the HTTP server takes its connections from the listener's pending queue, which
    // fills only through Incoming.
    bind(FListener);
    // A third of the idle time, at least 1 s, so a page gets about three pings before it counts as
    // silent.
    FPingTimer.start(std::chrono::seconds(std::max(1, options.IdleSeconds / 3)));
    return true;
}

void TWebServer::Stop()
{
    // Pages are closed with a close frame, unlike the abort of the destructor; disconnecting first
    // means FPages is cleared here and not in their handlers.
    for (const auto& page : FPages) {
        page->Socket->disconnect(this);
        page->Socket->close();
        page->Socket->deleteLater();
    }
    FPages.clear();
    // With no pages left, the generator is no longer asked to watch.
    FGenerator.Watch(false);
    FPingTimer.stop();
    if (FListener) {
        FListener->close();
        // deleteLater, since Stop may run from within one of the listener's own signals.
        FListener->deleteLater();
        FListener = nullptr;
    }
}

void TWebServer::PauseAccepting()
{
    // While paused, new connections wait in the system's backlog instead of reaching Incoming.
    if (FListener)
        FListener->pauseAccepting();
}

void TWebServer::ResumeAccepting()
{
    if (FListener)
        FListener->resumeAccepting();
}

bool TWebServer::Listening() const
{
    return FListener && FListener->isListening();
}

QString TWebServer::Endpoint() const
{
    // Empty when not listening.
    return Listening() ? EndpointText(FListener->serverAddress(), FListener->serverPort()) : QString();
}

quint16 TWebServer::Port() const
{
    // 0 when not listening.
    return Listening() ? FListener->serverPort() : 0;
}

bool TWebServer::BeyondLoopback() const
{
    // True for any bound address that is not loopback, including the any-address, since other
    // computers may then reach the server.
    return Listening() && !ClientAddress(FListener->serverAddress()).isLoopback();
}

QString TWebServer::PageUrl() const
{
    if (!Listening())
        return QString();
    QHostAddress shown = ClientAddress(FListener->serverAddress());
    if (shown == QHostAddress(QHostAddress::Any) || shown == QHostAddress(QHostAddress::AnyIPv4) ||
        shown == QHostAddress(QHostAddress::AnyIPv6)) {
        // Every address: the first one others can reach this computer at.
        shown = QHostAddress(QHostAddress::LocalHost);
        for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
            if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) {
                shown = a;
                break;
            }
        }
    }
    return QStringLiteral("http://%1/?token=%2")
        .arg(EndpointText(shown, FListener->serverPort()), QString::fromLatin1(FToken));
}

void TWebServer::SetScpiResource(const QString& resource)
{
    // The identity and the LXI document show the resource, so open pages are brought up to date.
    FScpiResource = resource;
    SchedulePush();
}

TWebEndpoint TWebServer::EndpointForChecks() const
{
    // When not listening, the endpoint stays default: a null address and port 0.
    TWebEndpoint endpoint;
    if (!Listening())
        return endpoint;
    endpoint.Address = FListener->serverAddress();
    endpoint.Port = FListener->serverPort();
    // The short host name, and with a domain also the full one; for example "pc" and "pc.office".
    const QString name = QHostInfo::localHostName();
    endpoint.Names << name;
    if (const QString domain = QHostInfo::localDomainName(); !domain.isEmpty())
        endpoint.Names << name + QLatin1Char('.') + domain;
    return endpoint;
}

void TWebServer::Incoming(qintptr descriptor)
{
    // No parent until the descriptor is taken, so a failed take needs only a delete.
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setParent(this);
    const QString client = EndpointText(socket->peerAddress(), socket->peerPort());
    // The allow-list comes before the cap, so a refused address never counts against
    // MaxConnections; refused sockets get no guard and never reach the HTTP server.
    if (!Allowed(FOptions.Allowed, socket->peerAddress())) {
        const QString why = QStringLiteral("%1 is not on the allow-list of this generator")
                                .arg(ClientAddress(socket->peerAddress()).toString());
        emit ClientRefused(client, why);
        EndRaw(socket, 403, why);
        return;
    }
    if (FConnections >= FOptions.MaxConnections) {
        const QString why = QStringLiteral("too many connections (at most %1 at once)").arg(FOptions.MaxConnections);
        emit ClientRefused(client, why);
        EndRaw(socket, 503, why);
        return;
    }
    // The guard parents itself to the socket and counts the connection.
    new TGuard(this, socket);
    // Deleting the socket on disconnect also destroys the guard, which frees its place in the
    // count.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Only now can the HTTP server see the connection.
    FListener->Add(socket);
}

// ---- JSON

QJsonObject TWebServer::IdentityJson() const
{
    // "maker" is the name as ManufacturerName gives it, beside the raw manufacturer string; "scpi"
    // is null when no SCPI resource is set.
    const TSettingsSnapshot& s = FGenerator.Snapshot();
    const TDeviceIdentity& id = s.DeviceIdentity;
    return QJsonObject{
        {QStringLiteral("manufacturer"), id.Manufacturer},
        {QStringLiteral("maker"), ManufacturerName(id)},
        {QStringLiteral("model"), id.Model},
        {QStringLiteral("serialNumber"), id.SerialNumber},
        {QStringLiteral("firmware"), id.FirmwareVersion},
        {QStringLiteral("fpga"), id.FpgaVersion},
        {QStringLiteral("channels"), s.ChannelCount},
        {QStringLiteral("plus"), s.Variant().PlusFeatures},
        {QStringLiteral("port"), FGenerator.PortName()},
        {QStringLiteral("program"), FOptions.Program},
        {QStringLiteral("version"), FOptions.Version},
        {QStringLiteral("scpi"), FScpiResource.isEmpty() ? QJsonValue() : QJsonValue(FScpiResource)},
    };
}

// A setting of the whole generator gives one value, while a channel setting gives an array whose
// index 0 is channel 1, up to min(ChannelCount, kMaxChannel). A value is null where
// EditChannelError says the setting does not apply; with 4 channels, an array has 4 entries.
QJsonObject TWebServer::SettingsJson() const
{
    const TSettingsSnapshot& s = FGenerator.Snapshot();
    QJsonObject json;
    for (const TSettingDescription& row : SettingTable()) {
        const QString name = QString::fromLatin1(row.Name);
        if (!row.IsChannelSetting()) {
            json.insert(name, EditChannelError(s, row, 0).isEmpty() ? QJsonValue(row.Get(s, 0)) : QJsonValue());
            continue;
        }
        QJsonArray values;
        for (int n = 1; n <= std::min(s.ChannelCount, kMaxChannel); ++n)
            values.append(EditChannelError(s, row, n).isEmpty() ? QJsonValue(row.Get(s, n)) : QJsonValue());
        json.insert(name, values);
    }
    return json;
}

// Not const: FEnabled, keyed "NAME/n", remembers each control's last state. An explicit rule from
// ModeEnables overwrites it, and no rule keeps the state it had (true at first). So a control made
// false by one mode stays false in a mode that says nothing about it.
QJsonObject TWebServer::EnabledJson()
{
    const TSettingsSnapshot& s = FGenerator.Snapshot();
    auto enabled = [&](const TSettingDescription& row, int n) {
        const QString key = QStringLiteral("%1/%2").arg(QLatin1String(row.Name)).arg(n);
        if (!EditChannelError(s, row, n).isEmpty())
            return false;
        // A mode that says nothing keeps the state the control has.
        const std::optional<bool> rule = ModeEnables(s, row.Id, n);
        const bool on = rule.value_or(FEnabled.value(key, true));
        FEnabled[key] = on;
        return on;
    };
    QJsonObject json;
    for (const TSettingDescription& row : SettingTable()) {
        const QString name = QString::fromLatin1(row.Name);
        if (!row.IsChannelSetting()) {
            json.insert(name, enabled(row, 0));
            continue;
        }
        QJsonArray values;
        for (int n = 1; n <= std::min(s.ChannelCount, kMaxChannel); ++n)
            values.append(enabled(row, n));
        json.insert(name, values);
    }
    return json;
}

// "error" is null while the status is unknown or the code is negative, 0 when there is no error,
// and otherwise an object with code and text. Each number comes with its display text, and both
// are null when the number is absent.
QJsonObject TWebServer::StatusJson() const
{
    const TWebStatus status = FGenerator.Status();
    QJsonValue error;
    if (status.Known && status.ErrorCode >= 0)
        error = status.ErrorCode == 0 ? QJsonValue(0)
                                      : QJsonValue(QJsonObject{{QStringLiteral("code"), status.ErrorCode},
                                                               {QStringLiteral("text"), status.ErrorText}});
    return QJsonObject{
        {QStringLiteral("known"), status.Known},
        {QStringLiteral("away"), FGenerator.Away()},
        {QStringLiteral("running"), status.Running},
        {QStringLiteral("shotCount"),
         status.ShotCount ? QJsonValue(static_cast<qint64>(*status.ShotCount)) : QJsonValue()},
        {QStringLiteral("measuredPeriod"), status.MeasuredPeriod ? QJsonValue(*status.MeasuredPeriod) : QJsonValue()},
        {QStringLiteral("error"), error},
        {QStringLiteral("shotCountText"), status.ShotCount ? QJsonValue(ShotCountText(*status.ShotCount)) : QJsonValue()},
        {QStringLiteral("measuredPeriodText"),
         status.MeasuredPeriod ? QJsonValue(MeasuredPeriodText(*status.MeasuredPeriod)) : QJsonValue()},
    };
}

// Describes every setting so the page can build its controls: range, kind, and per kind the
// decimals and step, list items or mask letters, plus a caption for each channel.
QJsonObject TWebServer::TableJson() const
{
    const TSettingsSnapshot& s = FGenerator.Snapshot();
    const bool plus = s.Variant().PlusFeatures;
    const int channels = std::min(s.ChannelCount, kMaxChannel);
    QJsonArray rows;
    for (const TSettingDescription& row : SettingTable()) {
        const TValueRange range = row.Range(s.Variant());
        QJsonObject r{
            {QStringLiteral("name"), QString::fromLatin1(row.Name)},
            {QStringLiteral("caption"), CaptionWithUnit(row)},
            {QStringLiteral("section"), static_cast<int>(row.Section)},
            {QStringLiteral("channel"), row.IsChannelSetting()},
            {QStringLiteral("minimum"), range.Minimum},
            {QStringLiteral("maximum"), range.Maximum},
        };
        QString kind;
        switch (row.Kind) {
            case TValueKind::vkReal:
                kind = QStringLiteral("real");
                r.insert(QStringLiteral("decimals"), row.Decimals);
                // A positive EditStep wins; otherwise one unit of the last decimal, e.g. 3
                // decimals give 0.001.
                r.insert(QStringLiteral("step"), EditStep(s, row.Id) > 0 ? EditStep(s, row.Id)
                                                                           : std::pow(10.0, -row.Decimals));
                break;
            case TValueKind::vkCount:
            case TValueKind::vkUnsignedCount:
                kind = QStringLiteral("count");
                break;
            case TValueKind::vkFlag:
                kind = QStringLiteral("flag");
                break;
            case TValueKind::vkKeyword:
            case TValueKind::vkNumber:
                kind = QStringLiteral("list");
                r.insert(QStringLiteral("items"), QJsonArray::fromStringList(Captions(row.Keywords, plus)));
                break;
            case TValueKind::vkChannel: {
                kind = QStringLiteral("list");
                // Index 0 is the system and index n is channel n, listed up to kMaxChannel
                // whatever the channel count, so a value maps straight to its item.
                QStringList items{SectionTitle(TSettingSection::scSystem)};
                for (int n = 1; n <= kMaxChannel; ++n)
                    items << ChannelCaption(n);
                r.insert(QStringLiteral("items"), QJsonArray::fromStringList(items));
                break;
            }
            case TValueKind::vkMask: {
                kind = QStringLiteral("mask");
                QStringList items;
                // One letter per multiplexer item, from A; for example, 4 items give A, B, C, D.
                for (int n = 1; n <= MuxLayoutOf(s.ChannelCount).Items; ++n)
                    items << QString(QChar(u'A' + n - 1));
                r.insert(QStringLiteral("items"), QJsonArray::fromStringList(items));
                break;
            }
        }
        r.insert(QStringLiteral("kind"), kind);
        QJsonArray accessible;
        if (row.IsChannelSetting()) {
            for (int n = 1; n <= channels; ++n)
                accessible.append(AccessibleCaption(row, n));
        } else {
            accessible.append(AccessibleCaption(row));
        }
        r.insert(QStringLiteral("accessible"), accessible);
        rows.append(r);
    }
    QJsonArray sections;
    // Indexed by the section enum up to scOutputStage; the channel section and the output stage
    // share the title "Output Stage".
    for (int c = 0; c <= static_cast<int>(TSettingSection::scOutputStage); ++c) {
        const auto section = static_cast<TSettingSection>(c);
        sections.append(section == TSettingSection::scChannel || section == TSettingSection::scOutputStage
                            ? QJsonValue(QStringLiteral("Output Stage"))
                            : QJsonValue(SectionTitle(section)));
    }
    // The pages' titles as the window's tabs show them: "Ch E(V)" for a
    // virtual channel.
    QJsonArray channelTitles;
    for (int n = 1; n <= channels; ++n) {
        const QString virtualTitle = VirtualPageCaption(s.DeviceIdentity.Model, n);
        channelTitles.append(virtualTitle.isEmpty() ? ChannelCaption(n) : virtualTitle);
    }
    // "bins" lists 0 to 6, the range recall accepts; store takes 1 to 6.
    return QJsonObject{{QStringLiteral("rows"), rows},
                       {QStringLiteral("sections"), sections},
                       {QStringLiteral("channels"), channelTitles},
                       {QStringLiteral("standardChannels"), s.StandardChannelCount()},
                       {QStringLiteral("bins"), QJsonArray{0, 1, 2, 3, 4, 5, 6}}};
}

// An LXI identification document. Its URLs are built from the request's Host header, so links use
// the name the client reached the server by.
QByteArray TWebServer::IdentificationXml(const QByteArray& host) const
{
    const TSettingsSnapshot& s = FGenerator.Snapshot();
    const TDeviceIdentity& id = s.DeviceIdentity;
    // The interface the page was reached on: its address, mask and hardware address.
    const QHostAddress bound = ClientAddress(FListener->serverAddress());
    QHostAddress address = bound;
    if (address == QHostAddress(QHostAddress::Any) || address.isNull())
        address = QHostAddress(QHostAddress::LocalHost);
    // The defaults stand when no interface has the address; when several do, the last one found
    // sets the mask and hardware address.
    QString mask = QStringLiteral("255.0.0.0"), mac = QStringLiteral("00-00-00-00-00-00");
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip() == address) {
                mask = e.netmask().toString();
                if (!i.hardwareAddress().isEmpty())
                    mac = i.hardwareAddress().replace(QLatin1Char(':'), QLatin1Char('-'));
            }
        }
    }
    const QString base = QStringLiteral("http://") + QString::fromLatin1(host);
    QString x;
    x += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    x += QStringLiteral("<LXIDevice xmlns=\"http://www.lxistandard.org/InstrumentIdentification/1.0\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xsi:schemaLocation=\"http://www.lxistandard.org/InstrumentIdentification/1.0 "
                        "http://www.lxistandard.org/InstrumentIdentification/1.0/LXIIdentification.xsd\">\n");
    // Each value is escaped; the indent is two spaces by default, and four inside <Interface>.
    const auto element = [&x](const char* name, const QString& value, const QString& indent = QStringLiteral("  ")) {
        x += QStringLiteral("%1<%2>%3</%2>\n").arg(indent, QLatin1String(name), Xml(value));
    };
    element("Manufacturer", ManufacturerName(id));
    element("Model", id.Model);
    element("SerialNumber", QString::number(id.SerialNumber));
    element("FirmwareRevision", id.FirmwareVersion);
    element("ManufacturerDescription", QStringLiteral("%1 digital pulse and delay generator").arg(id.Model));
    element("HomepageURL", base + QStringLiteral("/"));
    element("DriverURL", base + QStringLiteral("/api/table"));
    element("UserDescription", QStringLiteral("%1 on %2").arg(id.Model, FGenerator.PortName()));
    element("IdentificationURL", base + QStringLiteral("/lxi/identification"));
    x += QStringLiteral("  <Interface xsi:type=\"NetworkInformation\" InterfaceType=\"LXI\" IPType=\"%1\" "
                        "InterfaceName=\"%2\">\n")
             .arg(address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("IPv6") : QStringLiteral("IPv4"),
                  Xml(FOptions.Program));
    if (!FScpiResource.isEmpty())
        element("InstrumentAddressString", FScpiResource, QStringLiteral("    "));
    element("Hostname", QHostInfo::localHostName(), QStringLiteral("    "));
    element("IPAddress", address.toString(), QStringLiteral("    "));
    element("SubnetMask", mask, QStringLiteral("    "));
    element("MACAddress", mac, QStringLiteral("    "));
    // Gateway, DHCP and AutoIP are reported as fixed values, not read from the system.
    element("Gateway", QStringLiteral("0.0.0.0"), QStringLiteral("    "));
    element("DHCPEnabled", QStringLiteral("false"), QStringLiteral("    "));
    element("AutoIPEnabled", QStringLiteral("false"), QStringLiteral("    "));
    x += QStringLiteral("  </Interface>\n");
    element("LXIVersion", QStringLiteral("1.4"));
    x += QStringLiteral("</LXIDevice>\n");
    return x.toUtf8();
}

// Returns empty without a QGuiApplication, and handleRequest turns an empty result into 503.
QByteArray TWebServer::DiagramSvg() const
{
    // Fonts need Qt GUI: the panel has it, serve makes it for its page.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QByteArray();
    const TSettingsSnapshot& s = FGenerator.Snapshot();
    const TTimingDiagram diagram = BuildTimingDiagram(s, DefaultPeriodCount(s));
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(12);
    const QSize minimum = LayOutDiagram(diagram, font, QSize()).Minimum;
    // At least 900 pixels wide, and as tall as the layout's minimum needs.
    return TimingDiagramSvg(diagram, FittedWindow(diagram), font, QSize(std::max(minimum.width(), 900), minimum.height()));
}

// ---- Pages

void TWebServer::NewPage()
{
    // Takes every pending upgrade; each socket is released from its unique_ptr and given this
    // server as parent.
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            break;
        QWebSocket* ws = socket.release();
        ws->setParent(this);
        // A second check of the cap: the guard's check can be passed by several upgrades at once.
        if (Pages() >= FOptions.MaxPages) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many pages open"));
            ws->deleteLater();
            continue;
        }
        // Pages send nothing but pongs; anything larger is no page of ours.
        ws->setMaxAllowedIncomingFrameSize(1024);
        // Limits whole messages as well as single frames, both to 1024 bytes.
        ws->setMaxAllowedIncomingMessageSize(1024);
        auto page = std::make_unique<TPage>();
        page->Socket = ws;
        page->LastPong = QDateTime::currentMSecsSinceEpoch();
        TPage* raw = page.get();
        // Only a pong refreshes LastPong, and the ping timer relies on that.
        connect(ws, &QWebSocket::pong, this, [raw] { raw->LastPong = QDateTime::currentMSecsSinceEpoch(); });
        // Removes the page and schedules the socket's deletion; the last page to go stops the
        // generator watching.
        connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            const auto it = std::find_if(FPages.begin(), FPages.end(), [ws](const auto& p) { return p->Socket == ws; });
            if (it != FPages.end())
                FPages.erase(it);
            ws->deleteLater();
            if (FPages.empty())
                FGenerator.Watch(false);
            emit PagesChanged(Pages());
        });
        FPages.push_back(std::move(page));
        // Watching is needed while any page is open, so that status changes reach the pages.
        FGenerator.Watch(true);
        // The full state goes straight to the new page, not waiting for a change; FLastPushed is
        // left untouched.
        ws->sendTextMessage(QString::fromUtf8(StateMessage()));
        emit PagesChanged(Pages());
    }
}

QByteArray TWebServer::StateMessage()
{
    // Not const, since EnabledJson updates FEnabled.
    return QJsonDocument(QJsonObject{{QStringLiteral("settings"), SettingsJson()},
                                     {QStringLiteral("enabled"), EnabledJson()},
                                     {QStringLiteral("status"), StatusJson()},
                                     {QStringLiteral("identity"), IdentityJson()}})
        .toJson(QJsonDocument::Compact);
}

void TWebServer::SchedulePush()
{
    // Does nothing without pages; a running timer already covers the change.
    if (!FPages.empty() && !FPushTimer.isActive())
        FPushTimer.start();
}

void TWebServer::Push()
{
    const QByteArray message = StateMessage();
    // Signals that leave the state unchanged send nothing.
    if (message == FLastPushed)
        return;
    FLastPushed = message;
    for (const auto& page : FPages)
        page->Socket->sendTextMessage(QString::fromUtf8(message));
}

// ---- Requests

void TWebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Paths the router does not handle get the same JSON error shape as the rest.
    makeResponder(request, socket).write(ErrorBody(QStringLiteral("no such page")), "application/json",
                                         TStatusCode::NotFound);
}

bool TWebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // The live updates: an upgrade this server takes (the gate has checked
    // it already) is handed to the WebSocket server without an answer here.
    if (request.url().path() == QLatin1String("/live") &&
        request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return true;
    // The client's text, for the Changed signals and the generator's callbacks.
    const QString client = EndpointText(socket->peerAddress(), socket->peerPort());
    // Shared, so that answers given later by the generator's callbacks can still write; the
    // QPointer makes a reply do nothing once the socket is gone.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    const QPointer<QTcpSocket> alive(socket);
    // A HEAD request gets the headers of its GET, without the body.
    const bool headOnly = request.method() == QHttpServerRequest::Method::Head;
    const auto reply = [responder, alive, headOnly](int status, const QByteArray& body, const QByteArray& type,
                                                    const QByteArray& allow = {}) {
        if (!alive)
            return;
        responder->writeStatusLine(static_cast<TStatusCode>(status));
        responder->writeHeader("Content-Type", type);
        // For HEAD, this is the length of the body a GET would get, although no body is written.
        responder->writeHeader("Content-Length", QByteArray::number(body.size()));
        responder->writeHeader("Cache-Control", "no-store");
        responder->writeHeader("X-Content-Type-Options", "nosniff");
        responder->writeHeader("X-Frame-Options", "DENY");
        // The token travels in the page's address: it goes to no other site.
        responder->writeHeader("Referrer-Policy", "no-referrer");
        // Same-origin only, no frames, and no forms or base changes, so a page's scripts and data
        // come only from this server.
        responder->writeHeader("Content-Security-Policy",
                               "default-src 'self'; connect-src 'self'; img-src 'self' data:; style-src 'self'; "
                               "script-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
        if (!allow.isEmpty())
            responder->writeHeader("Allow", allow);
        responder->writeBody(headOnly ? QByteArray() : body);
    };
    const auto json = [reply](int status, const QJsonObject& object) {
        reply(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
    };
    const auto error = [reply](int status, const QString& reason) {
        reply(status, ErrorBody(reason), "application/json");
    };

    const QString path = request.url().path();
    const QHttpServerRequest::Method method = request.method();
    // HEAD is served wherever GET is.
    const bool get = method == QHttpServerRequest::Method::Get || method == QHttpServerRequest::Method::Head;

    // The access token for everything that changes the generator.
    THttpHead head;
    // Header names are lowered, and the query is put into a target, so that TokenOf finds the
    // token in any of its three places.
    for (const auto& [key, value] : request.headers())
        head.Headers.append({key.toLower(), value});
    head.Target = "/?" + request.url().query(QUrl::FullyEncoded).toLatin1();
    // Worked out for every request but required only by the changing paths below.
    const bool authorized = SameToken(TokenOf(head), FToken);

    for (const TPageFile& file : kPageFiles) {
        if (path != QLatin1String(file.Path))
            continue;
        if (!get) {
            reply(405, ErrorBody(QStringLiteral("a page is only read (GET)")), "application/json", "GET, HEAD");
            return true;
        }
        QFile resource(QString::fromLatin1(file.Resource));
        // A listed file that cannot be read is answered as a missing page.
        if (!resource.open(QIODevice::ReadOnly)) {
            error(404, QStringLiteral("no such page"));
            return true;
        }
        reply(200, resource.readAll(), file.Type);
        return true;
    }

    if (path == QLatin1String("/api/diagram.svg")) {
        if (!get) {
            reply(405, ErrorBody(QStringLiteral("the diagram is only read (GET)")), "application/json", "GET, HEAD");
            return true;
        }
        const QByteArray svg = DiagramSvg();
        if (svg.isEmpty())
            error(503, QStringLiteral("the diagram cannot be drawn here"));
        else
            reply(200, svg, "image/svg+xml");
        return true;
    }

    static const QStringList getters{QStringLiteral("/api/identity"), QStringLiteral("/api/settings"),
                                     QStringLiteral("/api/status"), QStringLiteral("/api/table"),
                                     QStringLiteral("/lxi/identification")};
    if (getters.contains(path)) {
        if (!get) {
            reply(405, ErrorBody(QStringLiteral("%1 is only read (GET)").arg(path)), "application/json", "GET, HEAD");
            return true;
        }
        if (path == QLatin1String("/api/identity"))
            json(200, IdentityJson());
        else if (path == QLatin1String("/api/settings"))
            json(200, SettingsJson());
        else if (path == QLatin1String("/api/status"))
            // Read now: without an open page nothing reads it meanwhile.
            FGenerator.ReadStatus([this, json] { json(200, StatusJson()); });
        else if (path == QLatin1String("/api/table"))
            json(200, TableJson());
        else
            reply(200, IdentificationXml(request.value("host")), "text/xml; charset=utf-8");
        return true;
    }

    // Everything below changes the generator.
    static const QRegularExpression settingPath(QStringLiteral("^/api/settings/([A-Za-z]+)$"));
    static const QRegularExpression binPath(QStringLiteral("^/api/(store|recall)/([0-9]+)$"));
    static const QStringList commands{QStringLiteral("/api/run"), QStringLiteral("/api/stop"),
                                      QStringLiteral("/api/refresh")};
    const QRegularExpressionMatch setting = settingPath.match(path);
    const QRegularExpressionMatch bin = binPath.match(path);
    // An unknown path gets 404 before the method or token is checked.
    if (!setting.hasMatch() && !bin.hasMatch() && !commands.contains(path)) {
        error(404, QStringLiteral("no such page: %1").arg(path));
        return true;
    }
    // A setting is edited with PUT, while commands and bins take POST. The order of checks is 405,
    // then 403 for a missing token, then 503 when the generator is away, so a wrong method gets
    // 405 even without a token.
    const QHttpServerRequest::Method wanted =
        setting.hasMatch() ? QHttpServerRequest::Method::Put : QHttpServerRequest::Method::Post;
    if (method != wanted) {
        reply(405, ErrorBody(QStringLiteral("%1 takes %2").arg(path, setting.hasMatch() ? "PUT" : "POST")),
              "application/json", setting.hasMatch() ? "PUT" : "POST");
        return true;
    }
    if (!authorized) {
        error(403, QStringLiteral("this changes the generator and needs the access token of the page's address "
                                  "(the link the server printed at its start, …/?token=…)"));
        return true;
    }
    if (FGenerator.Away()) {
        error(503, QStringLiteral("the generator is not answering; nothing was sent"));
        return true;
    }
    // Makes the callback for a command: 200 with the given result when the failure text is empty,
    // 502 with the generator's failure otherwise.
    const auto done = [json, error](const QJsonObject& result) {
        return [json, error, result](const QString& failure) {
            if (failure.isEmpty())
                json(200, result);
            else
                error(502, failure);
        };
    };

    if (commands.contains(path)) {
        const TWebCommand command = path.endsWith(QLatin1String("/run"))    ? TWebCommand::wcRun
                                    : path.endsWith(QLatin1String("/stop")) ? TWebCommand::wcStop
                                                                            : TWebCommand::wcRefresh;
        // mid(5) drops "/api/", so the logged change and the answer say "run", "stop" or
        // "refresh".
        emit Changed(client, path.mid(5));
        FGenerator.Command(client, command, 0, done(QJsonObject{{QStringLiteral("done"), path.mid(5)}}));
        return true;
    }
    if (bin.hasMatch()) {
        const bool store = bin.captured(1) == QLatin1String("store");
        // More than two digits count as out of range before toInt, so long numbers cannot
        // overflow; for example "/api/store/007" gives -1 and a 404, and "/api/recall/0" recalls
        // the defaults.
        const int number = bin.captured(2).size() > 2 ? -1 : bin.captured(2).toInt();
        const int lowest = store ? 1 : 0;
        if (number < lowest || number > 6) {
            error(404, store ? QStringLiteral("the generator stores settings in bins 1 to 6")
                             : QStringLiteral("the generator recalls bins 0 (its defaults) to 6"));
            return true;
        }
        // Logged as, e.g., "store bin 3".
        emit Changed(client, QStringLiteral("%1 bin %2").arg(bin.captured(1)).arg(number));
        FGenerator.Command(client, store ? TWebCommand::wcStore : TWebCommand::wcRecall, number,
                           done(QJsonObject{{QStringLiteral("done"), bin.captured(1)}, {QStringLiteral("bin"), number}}));
        return true;
    }

    const TSettingDescription* row = SettingNamed(setting.captured(1));
    if (!row) {
        error(404, QStringLiteral("no setting is named \"%1\"; GET /api/table lists them").arg(setting.captured(1)));
        return true;
    }
    // A body that is no edit is refused with 400 before the setting is looked at further.
    const TEditBody body = ParseEditBody(request.body());
    if (!body.Error.isEmpty()) {
        error(400, body.Error);
        return true;
    }
    const TSettingsSnapshot& s = FGenerator.Snapshot();
    // 0 stands for the generator as a whole; a channel setting must name its channel, which the
    // next check enforces.
    const int channel = body.Channel.value_or(0);
    if (row->IsChannelSetting() && !body.Channel) {
        error(400, QStringLiteral("%1 is a channel setting: name the channel, e.g. {\"value\": …, \"channel\": 1}")
                       .arg(QLatin1String(row->Name)));
        return true;
    }
    QString why;
    // The value is converted by the setting's kind, and a value of the wrong kind is refused with
    // 400 and its reason.
    const std::optional<double> value = SettingValueOf(*row, body.Value, why);
    if (!value) {
        error(400, why);
        return true;
    }
    // The range and mode check gives 422; the value sent afterwards is check.Value, as the check
    // gave it, not the converted one.
    const TEditCheck check = CheckNetworkEdit(s, *row, channel, *value);
    if (!check.Value) {
        error(422, check.Error);
        return true;
    }
    // Only an explicit false refuses; a mode that says nothing lets the edit through.
    if (ModeEnables(s, row->Id, channel) == false) {
        error(409, QStringLiteral("%1 is greyed out in the mode the generator is in").arg(AccessibleCaption(*row, channel)));
        return true;
    }
    // The command text goes both to the Changed signal and to the answer's "sent".
    const QString command = SetCommandOf(*row, channel, *check.Value);
    emit Changed(client, command);
    const TSettingDescription* described = row;
    // The answer reads the value back from the snapshot once the edit is done, so it reports what
    // the generator then holds.
    FGenerator.Edit(client, *row, channel, *check.Value,
                    [this, json, error, described, channel, command](const QString& failure) {
                        if (!failure.isEmpty()) {
                            error(502, failure);
                            return;
                        }
                        json(200, QJsonObject{{QStringLiteral("name"), QString::fromLatin1(described->Name)},
                                              {QStringLiteral("channel"), channel},
                                              {QStringLiteral("sent"), command},
                                              {QStringLiteral("value"), described->Get(FGenerator.Snapshot(), channel)}});
                    });
    // Every path answers here or in a callback, so the HTTP server's missing handler runs for none
    // of them.
    return true;
}

}  // namespace remote
