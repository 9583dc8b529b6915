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

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <thread>

int main(int argc, char* argv[])
{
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
