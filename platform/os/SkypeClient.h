#pragma once
// The Skype client as the support call needs it: whether it is installed and runs, starting it, and placing a call
// by opening a "skype:" link with the desktop. The real client goes through the desktop's link handler and the
// process list; a recording stand-in answers tests while it exists.

#include <QString>
#include <QStringList>

namespace quorvel::os {

class SkypeClient {
public:
    virtual ~SkypeClient() = default;
    virtual bool installed() = 0;
    virtual bool isRunning() = 0;
    // Starts the client (minimised where it can be asked for); true when it was started or already runs.
    virtual bool start(bool minimised) = 0;
    // Opens the call link for the contact; true when the desktop took it.
    virtual bool openCall(const QString& contact) = 0;

    // The client the program uses: the desktop's, or a recording stand-in while one exists.
    static SkypeClient& instance();

    // "skype:<contact>?call" with the contact percent-encoded, so a contact cannot add to the link; empty for a
    // contact that is no Skype name.
    static QString callLink(const QString& contact);
};

class DesktopSkypeClient : public SkypeClient {
public:
    bool installed() override;
    bool isRunning() override;
    bool start(bool minimised) override;
    bool openCall(const QString& contact) override;
};

class RecordingSkypeClient : public SkypeClient {
public:
    RecordingSkypeClient();
    ~RecordingSkypeClient() override;
    RecordingSkypeClient(const RecordingSkypeClient&) = delete;
    RecordingSkypeClient& operator=(const RecordingSkypeClient&) = delete;

    bool installed() override { return isInstalled; }
    bool isRunning() override { return running; }
    bool start(bool minimised) override;
    bool openCall(const QString& contact) override;

    bool isInstalled = true;
    bool running = false;
    bool startsRunning = false;  // start() makes it run at once
    bool callAccepted = true;
    QStringList calls;  // "start minimised", "start", "call <link>"

private:
    SkypeClient* previous_;
};

}  // namespace quorvel::os
