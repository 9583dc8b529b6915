/*
 * Checks the HTTP requests the web server receives before they reach the generator, and reads what
 * they carry. TRequestGate::Feed takes the raw bytes of one connection, keeps each request head
 * until its empty line, passes it to ParseHead and skips the body that Content-Length announces;
 * the heads it hands out carry the Host, Origin and token that HostAllowed, OriginAllowed, TokenOf
 * and SameToken judge. ParseEditBody and SettingValueOf then turn the JSON body of an edit into a
 * channel and a number for one setting.
 */
#include "remote/WebRequest.h"

#include "model/Settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cctype>
#include <cstring>

#include <cmath>
#include <limits>

namespace remote {

namespace {

// A token must be at least one byte long, and every byte must be a letter, a digit or one of the
// listed marks, so "GET" passes while "GE T" and an empty method fail.
bool IsToken(QByteArrayView text)
{
    // The characters RFC 9110 allows in a method or a header name.
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || std::strchr("!#$%&'*+-.^_`|~", c)))
            return false;
    }
    return true;
}

// Tab is the only control byte allowed; DEL (0x7f) is refused along with bytes below 0x20, while
// bytes of 0x80 and above pass.
bool Printable(QByteArrayView text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// Status 400 unless the caller names another, such as 411, 413 or 431 below.
TGateRefusal Bad(const QString& reason, int status = 400)
{
    return {status, reason};
}

// The host part and the port of a Host header ("[::1]:8080", "a.b:80").
bool SplitHost(QByteArrayView host, QByteArray& name, int& port)
{
    // Port 80 is assumed when the header names none, so "a.b" gives name "a.b" and port 80.
    QByteArrayView rest = host;
    port = 80;
    // A bracketed IPv6 literal such as "[::1]:8080" gives name "::1" (brackets dropped) and port
    // 8080; anything after "]" other than ":port" is refused.
    if (rest.startsWith('[')) {
        const qsizetype close = rest.indexOf(']');
        if (close < 0)
            return false;
        name = rest.sliced(1, close - 1).toByteArray();
        rest = rest.sliced(close + 1);
        if (rest.isEmpty())
            return true;
        if (!rest.startsWith(':'))
            return false;
        rest = rest.sliced(1);
    } else {
        // Without brackets, the last colon separates the port; a second colon in the name means an
        // unbracketed IPv6 address, which is refused.
        const qsizetype colon = rest.lastIndexOf(':');
        if (colon < 0) {
            name = rest.toByteArray();
            return !name.isEmpty();
        }
        name = rest.first(colon).toByteArray();
        rest = rest.sliced(colon + 1);
        if (name.contains(':'))
            return false;
    }
    // At most five digits, then a range check: "a.b:0" and "a.b:70000" fail, and an empty name
    // such as ":80" fails too.
    if (rest.isEmpty() || rest.size() > 5)
        return false;
    bool ok = false;
    port = rest.toByteArray().toInt(&ok);
    return ok && port > 0 && port <= 65535 && !name.isEmpty();
}

}  // namespace

// Names are stored in lower case by ParseHead, so callers ask in lower case; the first header with
// that name wins, and a missing one gives a null array.
QByteArray THttpHead::Header(QByteArrayView name) const
{
    for (const auto& [key, value] : Headers)
        if (key == name)
            return value;
    return QByteArray();
}

bool THttpHead::Has(QByteArrayView name) const
{
    for (const auto& header : Headers)
        if (header.first == name)
            return true;
    return false;
}

// Any method other than GET, HEAD and OPTIONS counts as one that may change something.
bool THttpHead::Changing() const
{
    return Method != "GET" && Method != "HEAD" && Method != "OPTIONS";
}

bool THttpHead::WebSocketUpgrade() const
{
    return Header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

QByteArray THttpHead::Path() const
{
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? Target : Target.left(q);
}

// Only the first pair with a matching key counts; "a&token" gives an empty value for "token", and
// a missing key gives a null array.
QByteArray THttpHead::Query(QByteArrayView name) const
{
    const qsizetype q = Target.indexOf('?');
    if (q < 0)
        return QByteArray();
    for (const QByteArray& pair : Target.mid(q + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        if (key == name)
            return QByteArray::fromPercentEncoding(eq < 0 ? QByteArray("") : pair.mid(eq + 1));
    }
    return QByteArray();
}

// The head must include its closing empty line; ParseHead refuses at the first fault found and
// returns no head then.
THeadParse ParseHead(QByteArrayView head)
{
    THeadParse parse;
    if (!head.endsWith("\r\n\r\n")) {
        parse.Refusal = Bad(QStringLiteral("the request head does not end with an empty line"));
        return parse;
    }
    // Every line ends with CR LF, the last one too: the empty line follows.
    QList<QByteArray> lines = head.chopped(2).toByteArray().split('\n');
    lines.removeLast();
    THttpHead h;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r')) {
            parse.Refusal = Bad(QStringLiteral("a line of the request head does not end with CR LF"));
            return parse;
        }
        line.chop(1);
        if (!Printable(line)) {
            parse.Refusal = Bad(QStringLiteral("the request head holds control characters"));
            return parse;
        }
        // The request line must be three parts split at single blanks, so "GET  / HTTP/1.1" with
        // two blanks is refused.
        if (i == 0) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || !IsToken(parts[0]) || !parts[1].startsWith('/') ||
                !parts[2].startsWith("HTTP/1.")) {
                parse.Refusal = Bad(QStringLiteral("the request line is not \"METHOD /path HTTP/1.1\""));
                return parse;
            }
            h.Method = parts[0];
            h.Target = parts[1];
            h.Version = parts[2];
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !IsToken(QByteArrayView(line).first(colon))) {
            parse.Refusal = Bad(QStringLiteral("a header line is not \"Name: value\""));
            return parse;
        }
        // Header values are trimmed of the blanks after the colon, and names are lower-cased for
        // lookup.
        h.Headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    // Only Content-Length framing is understood, so any Transfer-Encoding header is refused with
    // 411.
    if (h.Has("transfer-encoding")) {
        parse.Refusal = Bad(QStringLiteral("bodies sent in chunks are not taken; send Content-Length"), 411);
        return parse;
    }
    // A second Content-Length header is refused even when it repeats the same value; a value must
    // start with a digit, which rules out signs such as "+5".
    int lengths = 0;
    for (const auto& [key, value] : h.Headers) {
        if (key != "content-length")
            continue;
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        if (!ok || length < 0 || value.isEmpty() || !std::isdigit(static_cast<unsigned char>(value[0])) ||
            ++lengths > 1) {
            parse.Refusal = Bad(QStringLiteral("Content-Length is not one whole number"));
            return parse;
        }
        h.ContentLength = length;
    }
    // HTTP/1.0 requests may leave out Host; HTTP/1.1 ones may not.
    if (h.Version == "HTTP/1.1" && !h.Has("host")) {
        parse.Refusal = Bad(QStringLiteral("the request names no Host"));
        return parse;
    }
    parse.Head = std::move(h);
    return parse;
}

// Once a request is refused or upgraded to a WebSocket, no further bytes are read, as they no
// longer belong to HTTP requests.
TRequestGate::TFed TRequestGate::Feed(QByteArrayView bytes)
{
    TFed fed;
    if (FRefused || FUpgraded)
        return fed;
    while (!bytes.isEmpty()) {
        // While a body is pending, its bytes are counted off and dropped; when the count reaches
        // zero the next byte starts a new head.
        if (!FInHead) {
            const qint64 take = std::min<qint64>(FBodyLeft, bytes.size());
            FBodyLeft -= take;
            bytes = bytes.sliced(take);
            if (FBodyLeft == 0)
                FInHead = true;
            continue;
        }
        // Blank lines before a request are tolerated, as the standard asks.
        if (FHead.isEmpty()) {
            while (!bytes.isEmpty() && (bytes.front() == '\r' || bytes.front() == '\n'))
                bytes = bytes.sliced(1);
            if (bytes.isEmpty())
                break;
        }
        // The head's end may straddle two arrivals: look from three bytes back.
        const qsizetype from = std::max<qsizetype>(0, FHead.size() - 3);
        const qsizetype room = FLimits.MaxHead - FHead.size();
        const qsizetype look = std::min<qsizetype>(bytes.size(), room + 1);
        FHead.append(bytes.first(look));
        // Searching from three bytes before the new bytes finds a "\r\n\r\n" split across two
        // arrivals without scanning the whole head again.
        const qsizetype end = FHead.indexOf("\r\n\r\n", from);
        if (end < 0) {
            if (FHead.size() > FLimits.MaxHead) {
                FRefused = true;
                fed.Refusal = Bad(QStringLiteral("the request head is longer than %1 bytes").arg(FLimits.MaxHead), 431);
                return fed;
            }
            bytes = bytes.sliced(look);
            continue;
        }
        // What came after the head goes back to the stream.
        const qsizetype headSize = end + 4;
        // Bytes appended beyond the head's end are given back: with 10 bytes held and 20 appended,
        // an end at 20 gives headSize 24, so 14 of the 20 were used and 6 stay in the stream.
        const qsizetype used = look - (FHead.size() - headSize);
        FHead.truncate(headSize);
        bytes = bytes.sliced(used);
        THeadParse parse = ParseHead(FHead);
        FHead.clear();
        if (!parse.Head) {
            FRefused = true;
            fed.Refusal = parse.Refusal;
            return fed;
        }
        if (parse.Head->ContentLength > FLimits.MaxBody) {
            FRefused = true;
            fed.Refusal = Bad(QStringLiteral("the body is longer than %1 bytes").arg(FLimits.MaxBody), 413);
            return fed;
        }
        FBodyLeft = parse.Head->ContentLength;
        // A request without a body leaves the gate in head mode, so pipelined requests in the same
        // arrival are parsed in this loop.
        FInHead = FBodyLeft == 0;
        const bool upgrade = parse.Head->WebSocketUpgrade();
        // A WebSocket upgrade ends HTTP on this connection: the head is handed out and the loop
        // stops, leaving the rest for the WebSocket.
        fed.Heads.append(std::move(*parse.Head));
        if (upgrade) {
            FUpgraded = true;
            return fed;
        }
    }
    return fed;
}

// The Host header must name the port the server listens on and either a literal address the server
// answers on, "localhost" for a loopback or wildcard listener, or one of the endpoint's own names.
bool HostAllowed(const TWebEndpoint& endpoint, QByteArrayView host)
{
    QByteArray name;
    int port = 0;
    if (!SplitHost(host, name, port) || port != endpoint.Port)
        return false;
    QHostAddress address;
    const bool literal = address.setAddress(QString::fromLatin1(name));
    const bool everyAddress =
        endpoint.Address == QHostAddress(QHostAddress::Any) || endpoint.Address == QHostAddress(QHostAddress::AnyIPv4) ||
        endpoint.Address == QHostAddress(QHostAddress::AnyIPv6);
    if (literal) {
        // A server listening on every address accepts any literal address.
        if (everyAddress)
            return true;
        bool v4 = false;
        const quint32 mine = endpoint.Address.toIPv4Address(&v4);
        bool theirsV4 = false;
        const quint32 theirs = address.toIPv4Address(&theirsV4);
        if (v4 && theirsV4)
            return mine == theirs;
        return address.isEqual(endpoint.Address, QHostAddress::ConvertV4MappedToIPv4);
    }
    const QString text = QString::fromLatin1(name).toLower();
    if (text == QLatin1String("localhost"))
        return endpoint.Address.isLoopback() || everyAddress;
    for (const QString& own : endpoint.Names)
        if (!own.isEmpty() && text == own.toLower())
            return true;
    return false;
}

bool OriginAllowed(QByteArrayView origin, QByteArrayView host)
{
    if (origin.isNull())
        return true;
    return !host.isEmpty() && origin == QByteArray("http://") + host.toByteArray();
}

// The token is looked for first in X-Access-Token, then in an Authorization "Bearer" header, then
// in the query string's "token".
QByteArray TokenOf(const THttpHead& head)
{
    if (const QByteArray header = head.Header("x-access-token"); !header.isNull())
        return header;
    if (const QByteArray auth = head.Header("authorization"); auth.startsWith("Bearer "))
        return auth.mid(7).trimmed();
    return head.Query("token");
}

// Tokens of different length or empty ones never match; otherwise every byte is XORed into diff
// whatever the earlier bytes gave, so the time taken does not depend on where the tokens differ.
bool SameToken(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

TEditBody ParseEditBody(const QByteArray& body)
{
    TEditBody edit;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        edit.Error = QStringLiteral("the body is no JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset);
        return edit;
    }
    if (!document.isObject()) {
        edit.Error = QStringLiteral("the body is no JSON object such as {\"value\": 2e-6}");
        return edit;
    }
    // Only "value" and "channel" are allowed, so a misspelled field is reported instead of
    // ignored.
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1String("value") && it.key() != QLatin1String("channel")) {
            edit.Error = QStringLiteral("\"%1\" is no field of an edit; it takes \"value\" and \"channel\"").arg(it.key());
            return edit;
        }
    }
    if (!object.contains(QLatin1String("value"))) {
        edit.Error = QStringLiteral("the body names no \"value\"");
        return edit;
    }
    edit.Value = object.value(QLatin1String("value"));
    if (object.contains(QLatin1String("channel"))) {
        const QJsonValue channel = object.value(QLatin1String("channel"));
        // NaN as the default makes a non-number channel fail the floor and range tests; 2.5 or -1
        // fail too, while 0 up to kMaxChannel pass.
        const double number = channel.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (channel.isDouble() && number == std::floor(number) && number >= 0 && number <= kMaxChannel) {
            edit.Channel = static_cast<int>(number);
        } else if (channel.isString()) {
            // "A" … "H", or the names of the channel lists: "CHA", "Ch A", "T0".
            QString text = channel.toString().toUpper().remove(QLatin1Char(' '));
            // Blanks are removed and a leading "CH" dropped, so "Ch C" becomes "C" and channel 3,
            // and "t0" gives channel 0.
            if (text.startsWith(QLatin1String("CH")))
                text = text.mid(2);
            if (text == QLatin1String("T0"))
                edit.Channel = 0;
            else if (text.size() == 1 && text[0] >= QLatin1Char('A') && text[0] <= QLatin1Char('H'))
                edit.Channel = text[0].unicode() - u'A' + 1;
        }
        if (!edit.Channel) {
            edit.Error = QStringLiteral("\"channel\" is a channel's number 1 to 8 or its letter A to H");
            return edit;
        }
    }
    return edit;
}

// A JSON number is returned as it is, true and false only for flags, and text by the setting's
// kind; range checks are left to the caller.
std::optional<double> SettingValueOf(const TSettingDescription& setting, const QJsonValue& value, QString& error)
{
    const QString name = QString::fromLatin1(setting.Name);
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool() && setting.Kind == TValueKind::vkFlag)
        return value.toBool() ? 1.0 : 0.0;
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        if (setting.Kind == TValueKind::vkKeyword || setting.Kind == TValueKind::vkNumber) {
            // A keyword matches by its word or its caption, either case, and the result is its
            // row's index: the third row gives 2.0.
            const auto rows = KeywordRows(setting.Keywords);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (text.compare(QLatin1String(rows[i].Word), Qt::CaseInsensitive) == 0 ||
                    text.compare(QLatin1String(rows[i].Caption), Qt::CaseInsensitive) == 0)
                    return static_cast<double>(i);
            }
            QStringList captions;
            for (const TKeyword& k : rows)
                captions << QString::fromLatin1(k.Caption);
            error = QStringLiteral("\"%1\" is not in the list of %2: %3").arg(text, name, captions.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        if (setting.Kind == TValueKind::vkChannel) {
            // "ch b" becomes "CHB" and gives 2; the "CH" prefix is required here, unlike in
            // ParseEditBody, so a bare "B" is refused.
            QString upper = text.toUpper().remove(QLatin1Char(' '));
            if (upper == QLatin1String("T0"))
                return 0.0;
            if (upper.startsWith(QLatin1String("CH")) && upper.size() == 3 && upper[2] >= QLatin1Char('A') &&
                upper[2] <= QLatin1Char('H'))
                return static_cast<double>(upper[2].unicode() - u'A' + 1);
            error = QStringLiteral("\"%1\" names no channel: %2 takes T0 or Ch A to Ch H").arg(text, name);
            return std::nullopt;
        }
        // A number written as text ("2e-6") is a number.
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok)
            return number;
        error = QStringLiteral("Not a valid number");
        return std::nullopt;
    }
    // Arrays, objects, null, and true or false for a setting that is not a flag end here; the
    // message adds "true or false" for flags or the list for settings that have keywords.
    error = QStringLiteral("%1 takes a number%2")
                .arg(name, setting.Kind == TValueKind::vkFlag ? QStringLiteral(", true or false")
                           : setting.Keywords != TKeywordTable::ktNone ? QStringLiteral(" or an item of its list")
                                                                       : QString());
    return std::nullopt;
}

}  // namespace remote
