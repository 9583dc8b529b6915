// jt6400-tango: the Tango device server of the 6400 generators. Started as
// every Tango server is:
//   jt6400-tango INSTANCE                         (the site's database, TANGO_HOST)
//   jt6400-tango INSTANCE -nodb -dlist lab/timing/gen1 -ORBendPoint giop:tcp:127.0.0.1:PORT
//   jt6400-tango INSTANCE -file=FILE              (a file database)
// Tango serves its clients on threads of its own; the generators' services
// live on the main thread's event loop, which the server's end stops.
#include <tango.h>

#include "tango/GeneratorService.h"
#include "tango/Jt6400Device.h"

#include "jt6400/Version.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const char kHelp[] =
    "Usage: jt6400-tango INSTANCE [TANGO OPTIONS]\n"
    "The Tango device server of the 6400-series digital pulse and delay generators:\n"
    "one device of class JT6400 for each generator, on the same serial line rules\n"
    "as the control panel. Started as every Tango device server is:\n"
    "\n"
    "  jt6400-tango INSTANCE             with the site's Tango database (TANGO_HOST)\n"
    "  jt6400-tango INSTANCE -file=FILE  with a file database\n"
    "  jt6400-tango INSTANCE -nodb -dlist DEVICE -ORBendPoint giop:tcp:ADDRESS:PORT\n"
    "                                    without a database\n"
    "\n"
    "Device properties:\n"
    "  Port          the generator's serial port: 3, COM3 or /dev/ttyUSB0\n"
    "  SerialNumber  the serial number the generator must have\n"
    "\n"
    "With neither property the first generator the search finds is used, as the\n"
    "panel does it; without a database (-nodb) there are no properties.\n"
    "\n"
    "Attributes: one for every setting of the connected model, named after the\n"
    "panel's captions (Period, PulseMode, ChA_Width, ChB_Mode, ChA_Amplitude ...),\n"
    "with the panel's units, limits and lists; read-only Model, SerialNumber,\n"
    "Firmware, ShotCount, MeasuredPeriod and ErrorCode. Every attribute pushes\n"
    "change events.\n"
    "\n"
    "Commands: Run, Stop, Refresh, StoreBin(n), RecallBin(n), SendCommand(text),\n"
    "Query(text), and Tango's own Init, State and Status.\n"
    "\n"
    "States: INIT while the generator is looked for or read back, ON when it is\n"
    "stopped, RUNNING, ALARM when it reports an error, FAULT while it is away.\n"
    "\n"
    "Environment:\n"
    "  TANGO_HOST       the Tango database, HOST:PORT\n"
    "  JT6400_PORT_DIR  a folder whose COM<n> links are the serial ports\n"
    "\n"
    "Options:\n"
    "  --help     this text\n"
    "  --version  the program's version\n";

}  // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("jt6400-tango %s\n", JT6400_VERSION);
            return 0;
        }
    }
    Tango::Util* util = nullptr;
    try {
        // Before any other thread: Tango takes the end signals for a thread
        // of its own, which every later thread leaves to it.
        util = Tango::Util::init(argc, argv);
    } catch (const Tango::DevFailed& failed) {
        Tango::Except::print_exception(failed);
        return 1;
    }
    QCoreApplication app(argc, argv);
    int code = 0;
    {
        jttango::TServiceHost host;
        jttango::TJt6400Class::SetHost(&host);
        std::thread served;
        try {
            util->server_init(false);
            jttango::TJt6400Class::SetReady();
            served = std::thread([util, &app] {
                // Tango's server loop needs a thread that omniORB knows.
                omni_thread::ensure_self self;
                try {
                    util->server_run();
                } catch (const Tango::DevFailed& failed) {
                    Tango::Except::print_exception(failed);
                }
                QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
            });
            QCoreApplication::exec();
        } catch (const Tango::DevFailed& failed) {
            Tango::Except::print_exception(failed);
            code = 1;
        }
        host.Shutdown();
        if (served.joinable())
            served.join();
        jttango::TJt6400Class::SetHost(nullptr);
    }
    return code;
}
