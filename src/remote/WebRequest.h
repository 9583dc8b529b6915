// The web server's reading of what a browser or script sends, without any
// socket: the head of each HTTP request as its bytes arrive (with the caps
// on its size and on the body's), the checks of Host and Origin against
// where the server listens, the access token, and the body of a setting's
// edit. A connection's bytes pass the gate before the HTTP server reads
// them, so nothing over a cap is ever buffered whole.
#pragma once

#include "model/SettingTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace remote {

struct THttpHead {
    QByteArray Method;  // "GET", as sent
    QByteArray Target;  // "/api/settings?token=…"
    QByteArray Version;  // "HTTP/1.1"
    // Header names in lower case, values without surrounding blanks.
    QList<QPair<QByteArray, QByteArray>> Headers;
    qint64 ContentLength = 0;

    // The value of the first header of that (lower-case) name; null when none.
    QByteArray Header(QByteArrayView name) const;
    bool Has(QByteArrayView name) const;
    // A request that changes something: anything but GET, HEAD and OPTIONS.
    bool Changing() const;
    // A request to become a WebSocket.
    bool WebSocketUpgrade() const;
    // The target's path without its query.
    QByteArray Path() const;
    // A parameter of the target's query, percent-decoded; null when none.
    QByteArray Query(QByteArrayView name) const;
};

struct TGateRefusal {
    int Status = 400;
    QString Reason;
};

// Parses a whole request head (the request line and the headers, up to and
// with the blank line); a refusal says why it is no request this server takes.
struct THeadParse {
    std::optional<THttpHead> Head;
    TGateRefusal Refusal;
};
THeadParse ParseHead(QByteArrayView head);

// One connection's bytes in the order they come: where each request head
// ends, and how much body follows it. Heads over MaxHead bytes, bodies over
// MaxBody bytes, bodies sent in chunks and heads that do not parse are
// refused as soon as they are seen.
class TRequestGate {
public:
    struct TLimits {
        qsizetype MaxHead = 8 * 1024;
        qint64 MaxBody = 64 * 1024;
    };
    explicit TRequestGate(TLimits limits) : FLimits(limits) {}
    TRequestGate() : TRequestGate(TLimits{}) {}

    struct TFed {
        // Heads that were completed by these bytes, in order.
        QList<THttpHead> Heads;
        // The connection is refused: the rest is not looked at.
        std::optional<TGateRefusal> Refusal;
    };
    TFed Feed(QByteArrayView bytes);
    // A request has begun (bytes of its head or body came) and not ended.
    bool InRequest() const { return FInHead ? !FHead.isEmpty() : FBodyLeft > 0; }
    // After a head that upgrades to a WebSocket, the bytes are no longer HTTP.
    bool Upgraded() const { return FUpgraded; }

private:
    TLimits FLimits;
    bool FInHead = true;
    QByteArray FHead;
    qint64 FBodyLeft = 0;
    bool FUpgraded = false;
    bool FRefused = false;
};

// Where the server listens, as the Host and Origin checks need it.
struct TWebEndpoint {
    QHostAddress Address;  // the bound address (Any for every address)
    quint16 Port = 0;
    // Further names of this computer that a Host header may carry.
    QStringList Names;
};

// The Host header names this server: an address it listens on (any IP
// address literal when it listens on every address), "localhost" on a
// loopback server, or one of its names, with the port it listens on (a
// missing port counts as 80). Anything else is refused: a page of another
// site whose name was pointed at this computer (DNS rebinding) sends its own
// name.
bool HostAllowed(const TWebEndpoint& endpoint, QByteArrayView host);
// A changing request or WebSocket from a page: its Origin must be this
// server as the Host header names it. A request without Origin (a script's)
// passes; "null" does not.
bool OriginAllowed(QByteArrayView origin, QByteArrayView host);

// The access token the request carries: the header X-Access-Token, the
// query's "token", or "Authorization: Bearer …"; null when none.
QByteArray TokenOf(const THttpHead& head);
// Compared in a time that does not depend on where they first differ.
bool SameToken(QByteArrayView a, QByteArrayView b);

// The body of PUT /api/settings/NAME: {"value": …, "channel": …}.
struct TEditBody {
    QJsonValue Value;
    std::optional<int> Channel;
    QString Error;  // empty when the body is one
};
TEditBody ParseEditBody(const QByteArray& body);

// Value as the setting's number: a number, true or false for a flag, a
// keyword or a caption of its list ("BURS", "Burst"), a channel's name
// ("T0", "CHA", "Ch A") for a sync source; an error otherwise.
std::optional<double> SettingValueOf(const TSettingDescription& setting, const QJsonValue& value, QString& error);

}  // namespace remote
