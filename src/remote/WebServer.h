// The instrument's web page and its HTTP API: a welcome page, a control
// page built from the setting table's rows, JSON for scripts, the timing
// diagram as SVG and the identification document of networked instruments,
// with every change pushed to the open pages over a WebSocket. Window-free:
// it reaches the generator only through a TWebGenerator, whose edits are
// jobs of the line owner.
//
// It controls hardware, so: a request that changes anything must carry the
// access token made at each start; every request must name this server in
// its Host header and a changing one (and a WebSocket) may come from no
// other site's page (Origin); no CORS headers are sent; heads, bodies,
// connections and pages are capped, and a client that sends a request too
// slowly or stays silent is closed; the allow-list of client networks
// applies as on the SCPI socket.
#pragma once

#include "remote/Address.h"
#include "remote/WebGenerator.h"
#include "remote/WebRequest.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;

namespace remote {

constexpr quint16 kDefaultWebPort = 8080;

struct TWebOptions {
    TListenAddress Listen{QHostAddress(QHostAddress::LocalHost), kDefaultWebPort};
    QList<TNetwork> Allowed;  // empty: every client
    int MaxConnections = 64;
    int MaxPages = 16;  // WebSocket clients
    TRequestGate::TLimits Limits;
    // A request must have come whole this long after its first byte.
    int RequestSeconds = 10;
    // A connection without a request, or a page that answers no ping, is
    // closed after this long.
    int IdleSeconds = 60;
    // What the welcome page names: this program and its version.
    QString Program = QStringLiteral("jt6400");
    QString Version;
};

class TWebServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit TWebServer(TWebGenerator& generator, QObject* parent = nullptr);
    ~TWebServer() override;

    // Listens, with a new access token; false with ErrorText() when the
    // address cannot be had.
    bool Start(const TWebOptions& options);
    void Stop();
    // While paused the server listens but takes no client: they wait in the
    // system's queue of connections until it goes on.
    void PauseAccepting();
    void ResumeAccepting();
    bool Listening() const;
    const QString& ErrorText() const { return FError; }
    // "127.0.0.1:8080"; empty while it does not listen.
    QString Endpoint() const;
    quint16 Port() const;
    // The welcome page's address with the access token,
    // "http://127.0.0.1:8080/?token=…".
    QString PageUrl() const;
    const QByteArray& Token() const { return FToken; }
    // Listening beyond this computer: anyone on that network can watch.
    bool BeyondLoopback() const;
    // The SCPI socket's VISA resource for the welcome page; empty when off.
    void SetScpiResource(const QString& resource);
    int Pages() const { return static_cast<int>(FPages.size()); }

    // The JSON the API serves, also pushed to the pages.
    QJsonObject IdentityJson() const;
    QJsonObject SettingsJson() const;
    QJsonObject EnabledJson();
    QJsonObject StatusJson() const;
    QJsonObject TableJson() const;
    // The identification document of networked instruments, for a request
    // that named this server as Host.
    QByteArray IdentificationXml(const QByteArray& host) const;
    // The timing diagram of the settings, as the window draws it; empty
    // without Qt GUI.
    QByteArray DiagramSvg() const;

signals:
    void ClientRefused(const QString& client, const QString& reason);
    // A page or script changed something: "PUT width 2E-6 on channel 1".
    void Changed(const QString& client, const QString& what);
    void PagesChanged(int pages);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    class TListener;
    class TGuard;
    struct TPage;
    void Incoming(qintptr descriptor);
    void NewPage();
    void Push();
    void SchedulePush();
    QByteArray StateMessage();
    TWebEndpoint EndpointForChecks() const;

    TWebGenerator& FGenerator;
    TListener* FListener = nullptr;
    TWebOptions FOptions;
    QString FError;
    QByteArray FToken;
    QString FScpiResource;
    int FConnections = 0;
    std::vector<std::unique_ptr<TPage>> FPages;
    QTimer FPushTimer;
    QTimer FPingTimer;
    QByteArray FLastPushed;
    // What the pages last showed enabled, for the modes that keep the
    // present states (re-arm).
    QMap<QString, bool> FEnabled;
};

}  // namespace remote
