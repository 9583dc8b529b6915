// Fuzzes the web server's reading of requests: the bytes of one connection,
// cut into pieces where the input says, through the request gate (heads,
// their caps, bodies), the Host, Origin and token checks on every head it
// lets through, and the rest of the input as the body of an edit, taken as
// the value of every setting and checked as the window checks an edit.
// Whatever comes in, a head let through is a request line and headers
// within the caps, its body is within its cap, nothing follows a refusal or
// an upgrade, and an edit that is taken has a value within its setting's
// limits.
#include "fuzz/FuzzCheck.h"
#include "model/SettingEdit.h"
#include "model/SettingsSnapshot.h"
#include "remote/WebRequest.h"

#include <QByteArray>
#include <QHostAddress>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t piece = 1 + (data[0] & 0x3f);
    // The last quarter is an edit's body.
    const std::size_t bodyAt = 1 + (size - 1) * 3 / 4;
    remote::TRequestGate::TLimits limits;
    limits.MaxHead = 512;
    limits.MaxBody = 256;
    remote::TRequestGate gate(limits);
    remote::TWebEndpoint endpoint{QHostAddress(QHostAddress::LocalHost), 8080, {QStringLiteral("lab")}};
    bool refused = false;
    for (std::size_t at = 1; at < bodyAt; at += piece) {
        const std::size_t n = std::min(piece, bodyAt - at);
        const bool ended = refused || gate.Upgraded();
        const remote::TRequestGate::TFed fed =
            gate.Feed(QByteArrayView(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n)));
        // Nothing is looked at after a refusal or an upgrade.
        if (ended)
            FUZZ_CHECK(fed.Heads.isEmpty() && !fed.Refusal);
        for (const remote::THttpHead& head : fed.Heads) {
            FUZZ_CHECK(!head.Method.isEmpty());
            FUZZ_CHECK(head.Target.startsWith('/'));
            FUZZ_CHECK(head.Version.startsWith("HTTP/1."));
            FUZZ_CHECK(head.ContentLength >= 0 && head.ContentLength <= limits.MaxBody);
            FUZZ_CHECK(head.Method.size() + head.Target.size() < limits.MaxHead);
            (void)head.Path();
            (void)head.Query("token");
            (void)remote::TokenOf(head);
            const QByteArray host = head.Header("host");
            (void)remote::HostAllowed(endpoint, host);
            (void)remote::OriginAllowed(head.Header("origin"), host);
        }
        if (fed.Refusal) {
            FUZZ_CHECK(fed.Refusal->Status >= 400 && fed.Refusal->Status < 500);
            FUZZ_CHECK(!fed.Refusal->Reason.isEmpty());
            refused = true;
        }
    }

    const QByteArray body(reinterpret_cast<const char*>(data + bodyAt), static_cast<qsizetype>(size - bodyAt));
    const remote::TEditBody edit = remote::ParseEditBody(body);
    if (!edit.Error.isEmpty())
        return 0;
    if (edit.Channel)
        FUZZ_CHECK(*edit.Channel >= 0 && *edit.Channel <= kMaxChannel);
    TSettingsSnapshot snapshot;
    snapshot.SetGenerator(TDeviceIdentity{.Manufacturer = QStringLiteral("JT"), .Model = QStringLiteral("6404+")});
    snapshot.ChannelCount = 8;
    snapshot.TimingResolution = 5e-9;
    for (const TSettingDescription& setting : SettingTable()) {
        QString why;
        const std::optional<double> value = remote::SettingValueOf(setting, edit.Value, why);
        if (!value) {
            FUZZ_CHECK(!why.isEmpty());
            continue;
        }
        const TEditCheck check = CheckNetworkEdit(snapshot, setting, edit.Channel.value_or(0), *value);
        FUZZ_CHECK(check.Value.has_value() == check.Error.isEmpty());
        if (check.Value) {
            const TValueRange range = setting.Range(snapshot.Variant());
            FUZZ_CHECK(std::isfinite(*check.Value));
            FUZZ_CHECK(*check.Value >= range.Minimum - 1e-9 * std::abs(range.Minimum) - 1e-15);
            FUZZ_CHECK(*check.Value <= range.Maximum + 1e-9 * std::abs(range.Maximum) + 1e-15);
            FUZZ_CHECK(!SetCommandOf(setting, edit.Channel.value_or(0), *check.Value).contains(QLatin1Char('\n')));
        }
    }
    return 0;
}
