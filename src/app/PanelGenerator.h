// The web page's generator in the panel: the program's own settings and
// status poll, and the page's requests carried out as the panel carries out
// a network client's: an edit is a guest's job on the line with the window's
// command text, and the window follows it by reading that setting back;
// Run, Stop, Refresh and the storage bins go through the window's own
// handlers.
#pragma once

#include "remote/WebGenerator.h"

#include <atomic>

class TJT6400App;
class TReadBack;
class TSettingsHandlers;
class TStatusPoll;
class TStorage;

class TPanelGenerator : public remote::TWebGenerator {
    Q_OBJECT
public:
    TPanelGenerator(TJT6400App& app, TReadBack& readBack, TSettingsHandlers& handlers, TStatusPoll& poll,
                    TStorage& storage, QObject* parent = nullptr);

    const TSettingsSnapshot& Snapshot() const override;
    remote::TWebStatus Status() const override;
    QString PortName() const override;
    bool Away() const override;
    void Edit(const QString& client, const TSettingDescription& setting, int channel, double value,
              TEditDone done) override;
    void Command(const QString& client, remote::TWebCommand command, int bin, TEditDone done) override;
    void Watch(bool) override {}
    // The panel's poll reads the status once a second all the time.
    void ReadStatus(std::function<void()> done) override { done(); }

    // Any thread: the panel lost its generator (true) or carries on with it.
    void SetAway(bool away) { FAway = away; }

private:
    TJT6400App& FApp;
    TReadBack& FReadBack;
    TSettingsHandlers& FHandlers;
    TStatusPoll& FPoll;
    TStorage& FStorage;
    std::atomic<bool> FAway{false};
};
