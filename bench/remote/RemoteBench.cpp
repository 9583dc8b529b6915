// A query's round trip, and a set followed by a query, through the network
// server against the same exchanges made directly on the serial line, in one
// run against one simulated 6404+ paced at line rate (jt6400-sim, a process
// of its own): the direct exchanges through the command channel, and a socket
// client's lines through the server, the line owner and the same command
// channel. The query-only client turns Nagle's algorithm off as tuned clients
// do; the set+query client leaves it on, as VISA libraries do by default, so
// that a server which acknowledges late shows it. Passes alternate so that
// both paths see the same machine. Target: server / direct <= 1.10 for each.
#include "BenchClock.h"
#include "SimProcess.h"
#include "comm/Communication.h"
#include "comm/LineOwner.h"
#include "remote/ChannelLine.h"
#include "remote/ScpiServer.h"
#include "serial/JTComPort.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kQuery = ":PULS0:PER";
const char* const kAnswer = "0.001000000000";
const char* const kSet = ":PULS1:WIDT 0.000002";
const char* const kSetQuery = ":PULS1:WIDT";
const char* const kSetAnswer = "0.000002000000";

// What one timed round consists of.
enum class TRound { Query, SetQuery };

struct TStats {
    std::vector<double> Wall;
    bool Ok = true;
    double Mean() const
    {
        double sum = 0;
        for (double w : Wall)
            sum += w;
        return Wall.empty() ? 0 : sum / static_cast<double>(Wall.size());
    }
    double Quantile(double q) const
    {
        std::vector<double> sorted = Wall;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))];
    }
};

// A blocking socket client: Count rounds, each timed from its first write to
// the whole reply line.
void ClientRounds(quint16 port, int count, TRound round, TStats& stats)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        stats.Ok = false;
        ::close(fd);
        return;
    }
    if (round == TRound::Query) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    const std::string set = std::string(kSet) + "\n";
    const std::string query = std::string(round == TRound::Query ? kQuery : kSetQuery) + "?\n";
    const char* const expected = round == TRound::Query ? kAnswer : kSetAnswer;
    const auto send = [fd](const std::string& line) {
        return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    for (int i = 0; i < count && stats.Ok; ++i) {
        const double t0 = WallMs();
        // Two writes, as a script's write() and query() make them.
        if ((round == TRound::SetQuery && !send(set)) || !send(query)) {
            stats.Ok = false;
            break;
        }
        std::string reply;
        char c = 0;
        while (::read(fd, &c, 1) == 1 && c != '\n')
            reply += c;
        stats.Wall.push_back(WallMs() - t0);
        if (reply != expected)
            stats.Ok = false;
    }
    ::close(fd);
}

}  // namespace

const char kUsage[] =
    "Usage: bench_remote [--count N]\n"
    "\n"
    "Times a query, and a set followed by a query, through the network server\n"
    "against the same exchanges made directly on the serial line, in\n"
    "alternating passes against one simulated 6404+ (jt6400-sim beside this\n"
    "program), and prints both. Target: server / direct <= 1.10 for each.\n"
    "\n"
    "  --count N   rounds of each kind on each path (default 1000, at least 10)\n"
    "  --help      this text\n";

int main(int argc, char** argv)
{
    int count = 1000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            count = std::max(10, std::atoi(argv[++i]));
            continue;
        }
        std::fprintf(stderr, "bench_remote: unknown option %s\n\n%s", argv[i], kUsage);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int passes = 5;
    const int perPass = count / passes;

    QTemporaryDir ports;
    qputenv("JT6400_PORT_DIR", ports.path().toLocal8Bit());
    TSimProcess sim(ports.path());

    TScriptedDialogs dialogs;
    TJTComPort port(nullptr, &dialogs);
    port.SetPort(3);
    port.SetBaud(115200);
    port.SetEndOfResponse(QByteArray(1, '\r'));
    port.SetShowErrors(false);
    port.SetResponseTime(kAnswerTimeMs);
    TCommunication comm(port, dialogs);
    if (!port.Open()) {
        std::fprintf(stderr, "bench_remote: the simulator's port does not open\n");
        return 1;
    }
    comm.SendCommand(QStringLiteral(":SYST:COMM:USB:ECH OFF"));
    comm.ReadResponse();  // the echo's own line, if the generator sent one

    // Direct: the command channel on the serial line, on this thread.
    const auto directRound = [&comm](TRound round, TStats& stats) {
        const double t0 = WallMs();
        if (round == TRound::SetQuery)
            comm.SendCommand(QString::fromLatin1(kSet));
        const QString answer = comm.QueryDevice(QString::fromLatin1(round == TRound::Query ? kQuery : kSetQuery));
        stats.Wall.push_back(WallMs() - t0);
        if (answer != QLatin1String(round == TRound::Query ? kAnswer : kSetAnswer))
            stats.Ok = false;
    };
    // Through the server: a client on a thread of its own, the server on
    // this thread's event loop, the exchanges on the line owner's thread.
    const auto servedRounds = [&comm](TRound round, int rounds, TStats& stats) {
        TLineOwner owner;
        remote::TChannelLine line([&owner](remote::TChannelLine::TJob job, remote::TChannelLine::TDropped dropped) {
            owner.Post(std::move(job), std::move(dropped));
        });
        owner.Start(comm);
        remote::TScpiServer server(line);
        remote::TServerOptions options;
        options.Listen.Port = 0;
        if (!server.Start(options)) {
            std::fprintf(stderr, "bench_remote: %s\n", qPrintable(server.ErrorText()));
            stats.Ok = false;
        } else {
            QEventLoop loop;
            std::thread client([&] {
                ClientRounds(server.Port(), rounds, round, stats);
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
            loop.exec();
            client.join();
            server.Stop();
        }
        owner.Stop();
        owner.Join();
    };

    const TRound rounds[] = {TRound::Query, TRound::SetQuery};
    TStats direct[2];
    TStats served[2];
    for (int pass = 0; pass < passes; ++pass) {
        for (int r = 0; r < 2; ++r) {
            for (int i = 0; i < perPass; ++i)
                directRound(rounds[r], direct[r]);
            servedRounds(rounds[r], perPass, served[r]);
        }
    }
    port.Close();

    std::printf("Network server against jt6400-sim paced at 115200 baud: %d rounds of each kind on each path, "
                "%d passes in turns\n\n",
                perPass * passes, passes);
    std::printf("%-46s %10s %10s %10s\n", "round and path", "mean ms", "p50 ms", "p95 ms");
    bool ok = true;
    bool met = true;
    double ratios[2] = {0, 0};
    const char* const names[2] = {"query", "set + query"};
    for (int r = 0; r < 2; ++r) {
        std::printf("%-46s %10.3f %10.3f %10.3f\n", (std::string(names[r]) + ", serial line, command channel").c_str(),
                    direct[r].Mean(), direct[r].Quantile(0.5), direct[r].Quantile(0.95));
        std::printf("%-46s %10.3f %10.3f %10.3f\n", (std::string(names[r]) + ", socket client -> server -> line").c_str(),
                    served[r].Mean(), served[r].Quantile(0.5), served[r].Quantile(0.95));
        ratios[r] = direct[r].Mean() > 0 ? served[r].Mean() / direct[r].Mean() : 0;
        ok = ok && direct[r].Ok && served[r].Ok;
        met = met && ratios[r] <= 1.10;
    }
    std::printf("\n");
    for (int r = 0; r < 2; ++r)
        std::printf("%-12s server / direct (mean): %.3f   target <= 1.10   %s\n", names[r], ratios[r],
                    ratios[r] <= 1.10 ? "met" : "MISSED");
    if (!ok)
        std::printf("FAILED: a wrong or missing answer\n");
    return ok ? 0 : 1;
}
