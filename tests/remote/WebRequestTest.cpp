// The web server's reading of requests without sockets: where heads end and
// what is refused as they arrive, which Host and Origin name this server,
// where the token travels, and an edit's body and value as the window would
// take them.
#include "model/SettingEdit.h"
#include "model/SettingsSnapshot.h"
#include "remote/WebRequest.h"

#include <gtest/gtest.h>

#include <QJsonValue>

#include <cmath>

using namespace remote;

// Two requests are fed in pieces of several sizes, then each oversized or malformed head is fed
// whole, and only the expected status may come back.
TEST(RequestGate, HeadsEndWhereverTheBytesAreCutAndCapsRefuseAtOnce)
{
    // A GET with no body, then a PUT whose Content-Length of 5 matches the five bytes {"v"}, so
    // the gate must both split the heads and consume the body before the buffer ends.
    const QByteArray two = "GET /a HTTP/1.1\r\nHost: h:1\r\n\r\nPUT /api/settings/width HTTP/1.1\r\nHost: h:1\r\n"
                           "Content-Length: 5\r\n\r\n{\"v\"}";
    // A piece of 1 cuts between every byte, including inside each CRLF pair and inside the body;
    // 1000 is longer than the whole buffer, so the loop feeds it in one call.
    for (qsizetype piece : {1, 2, 3, 7, 1000}) {
        TRequestGate gate;
        QList<THttpHead> heads;
        for (qsizetype at = 0; at < two.size(); at += piece) {
            // The last piece is shortened with std::min so that sliced never reaches past the end
            // of the buffer.
            const TRequestGate::TFed fed = gate.Feed(QByteArrayView(two).sliced(at, std::min(piece, two.size() - at)));
            ASSERT_FALSE(fed.Refusal) << piece;
            // A head can come out of any Feed call, not only the one that held its first byte, so
            // the heads are gathered across calls.
            heads << fed.Heads;
        }
        ASSERT_EQ(heads.size(), 2) << piece;
        EXPECT_EQ(heads[0].Target, "/a");
        EXPECT_EQ(heads[1].ContentLength, 5);
        // After the body's last byte the gate is between requests, which shows the five body bytes
        // were counted and not read as the start of a third head.
        EXPECT_FALSE(gate.InRequest());
    }
    struct TCase {
        QByteArray Bytes;
        int Status;
    };
    // 431 for a header line too long for the head cap, 413 for a length above the body cap, 411
    // for chunked bodies, and 400 for duplicate or negative lengths, a missing Host, bare LF line
    // ends, a target without a leading slash and a control byte in a header.
    const TCase refused[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\nX: " + QByteArray(9000, 'a'), 431},
        {"PUT / HTTP/1.1\r\nHost: h\r\nContent-Length: 65537\r\n\r\n", 413},
        {"PUT / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"PUT / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n", 400},
        {"PUT / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\nHost: h\n\n\r\n\r\n", 400},
        {"GET relative HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: h\x01\r\n\r\n", 400},
    };
    for (const TCase& c : refused) {
        TRequestGate gate;
        const TRequestGate::TFed fed = gate.Feed(c.Bytes);
        ASSERT_TRUE(fed.Refusal) << c.Bytes.left(60).toStdString();
        EXPECT_EQ(fed.Refusal->Status, c.Status) << c.Bytes.left(60).toStdString();
        // A refused head is never handed out.
        EXPECT_TRUE(fed.Heads.isEmpty());
        // Nothing after a refusal is looked at.
        EXPECT_TRUE(gate.Feed("GET / HTTP/1.1\r\nHost: h\r\n\r\n").Heads.isEmpty());
    }
}

TEST(HostAndOrigin, OnlyThisServersAddressesAndNamesPass)
{
    // One endpoint is bound to the loopback address and one to every address; both carry the extra
    // name "lab" and port 8080.
    const TWebEndpoint loopback{QHostAddress(QHostAddress::LocalHost), 8080, {QStringLiteral("lab")}};
    const TWebEndpoint every{QHostAddress(QHostAddress::Any), 8080, {QStringLiteral("lab")}};
    struct TCase {
        const TWebEndpoint& Endpoint;
        const char* Host;
        bool Allowed;
    };
    const TCase cases[] = {
        {loopback, "127.0.0.1:8080", true},     {loopback, "localhost:8080", true},
        {loopback, "LAB:8080", true},           {loopback, "127.0.0.1:8081", false},
        {loopback, "127.0.0.1", false},         {loopback, "10.0.0.5:8080", false},
        {loopback, "evil.example:8080", false}, {loopback, "", false},
        {loopback, "[::1]:8080", false},        {every, "10.0.0.5:8080", true},
        {every, "[fe80::1]:8080", true},        {every, "localhost:8080", true},
        {every, "rebound.example:8080", false}, {every, "10.0.0.5:8080:1", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HostAllowed(c.Endpoint, c.Host), c.Allowed) << c.Host;
    EXPECT_TRUE(OriginAllowed(QByteArrayView(), "127.0.0.1:8080"));
    EXPECT_TRUE(OriginAllowed("http://127.0.0.1:8080", "127.0.0.1:8080"));
    EXPECT_FALSE(OriginAllowed("http://evil.example", "127.0.0.1:8080"));
    EXPECT_FALSE(OriginAllowed("null", "127.0.0.1:8080"));
    EXPECT_FALSE(OriginAllowed("https://127.0.0.1:8080", "127.0.0.1:8080"));
}

TEST(Token, TravelsInTheHeaderTheQueryOrAsBearerAndMustMatchWhole)
{
    // Builds a head that carries only a target and headers, which is all TokenOf reads here.
    const auto head = [](const QByteArray& target, QList<QPair<QByteArray, QByteArray>> headers) {
        THttpHead h;
        h.Target = target;
        h.Headers = std::move(headers);
        return h;
    };
    // The query value is percent-decoded: %63 is 'c', giving "abc".
    EXPECT_EQ(TokenOf(head("/x?token=ab%63", {})), "abc");
    EXPECT_EQ(TokenOf(head("/x", {{"x-access-token", "abc"}})), "abc");
    EXPECT_EQ(TokenOf(head("/x", {{"authorization", "Bearer abc"}})), "abc");
    // The parameter name must match whole, so "tokens" yields a null token rather than "abc".
    EXPECT_TRUE(TokenOf(head("/x?tokens=abc", {})).isNull());
    EXPECT_TRUE(SameToken("abc", "abc"));
    EXPECT_FALSE(SameToken("abc", "abd"));
    EXPECT_FALSE(SameToken("abc", "abcd"));
    // Two empty tokens do not match, so an empty token never opens the server.
    EXPECT_FALSE(SameToken("", ""));
}

TEST(EditBody, ValuesAreTakenAsTheWindowTakesThem)
{
    // A 6404+ with eight channels and a 5 ns step; every range and rounding below depends on these
    // values.
    TSettingsSnapshot s;
    s.SetGenerator(TDeviceIdentity{.Manufacturer = QStringLiteral("JT"), .Model = QStringLiteral("6404+")});
    s.ChannelCount = 8;
    s.TimingResolution = 5e-9;
    struct TCase {
        const char* Name;
        QByteArray Body;
        std::optional<double> Value;  // unset: refused
    };
    // 2.0025e-6 is 400.5 steps of 5 ns and is taken as 401 steps, 2.005e-6; mode accepts a label
    // or a short form, burst count 2.6 becomes 3, and period is taken only without a channel.
    const TCase cases[] = {
        {"width", R"({"value": 2e-6, "channel": 1})", 2e-6},
        {"width", R"({"value": 2.0025e-6, "channel": "A"})", 2.005e-6},  // to the 5 ns step
        {"width", R"({"value": "2e-6", "channel": 1})", 2e-6},
        {"width", R"({"value": 2000, "channel": 1})", std::nullopt},
        {"width", R"({"value": "wide", "channel": 1})", std::nullopt},
        {"width", R"({"value": 2e-6, "channel": 5})", 2e-6},
        {"amplitude", R"({"value": 4, "channel": 5})", std::nullopt},  // a virtual channel
        {"mode", R"({"value": "Burst", "channel": "Ch B"})", 2},
        {"mode", R"({"value": "DCYC", "channel": 2})", 3},
        {"mode", R"({"value": 1.5, "channel": 2})", std::nullopt},
        {"enabled", R"({"value": false, "channel": 3})", 0},
        {"syncSource", R"({"value": "Ch A", "channel": 1})", std::nullopt},  // itself
        {"syncSource", R"({"value": "Ch A", "channel": 2})", 1},
        {"burstCount", R"({"value": 2.6, "channel": 2})", 3},
        {"period", R"({"value": 1e-3, "channel": 2})", std::nullopt},
        {"period", R"({"value": 1e-3})", 1e-3},
    };
    for (const TCase& c : cases) {
        const TEditBody body = ParseEditBody(c.Body);
        ASSERT_TRUE(body.Error.isEmpty()) << c.Body.toStdString() << body.Error.toStdString();
        const TSettingDescription* setting = SettingNamed(QString::fromLatin1(c.Name));
        ASSERT_NE(setting, nullptr);
        QString why;
        // Two stages can refuse: SettingValueOf turns the JSON value into a number for this
        // setting, then CheckNetworkEdit applies the snapshot's ranges and steps; each stage puts
        // its reason in why.
        std::optional<double> value = SettingValueOf(*setting, body.Value, why);
        if (value) {
            // A body without a channel is checked as channel 0.
            const TEditCheck check = CheckNetworkEdit(s, *setting, body.Channel.value_or(0), *value);
            value = check.Value;
            why = check.Error;
        }
        EXPECT_EQ(value.has_value(), c.Value.has_value()) << c.Body.toStdString() << " " << why.toStdString();
        if (value && c.Value)
            EXPECT_NEAR(*value, *c.Value, 1e-15) << c.Body.toStdString();
        // Every refusal carries a reason and no accepted value does.
        EXPECT_EQ(why.isEmpty(), value.has_value()) << c.Body.toStdString();
    }
    // Broken JSON, an array, a missing value, channel 9 on an eight-channel table and an unknown
    // key are all refused by the parser before any setting is looked at.
    for (const QByteArray bad : {QByteArray("{"), QByteArray("[]"), QByteArray(R"({"channel": 1})"),
                                 QByteArray(R"({"value": 1, "channel": 9})"), QByteArray(R"({"value": 1, "x": 1})")})
        EXPECT_FALSE(ParseEditBody(bad).Error.isEmpty()) << bad.toStdString();
}
