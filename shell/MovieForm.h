#pragma once
// The video window: plays one help video at a time, in the desktop's own video player.

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace quorvel {

// What the help needs from a player. start() returns false when the call itself fails (no file, no backend);
// a failure found later while playing is reported through onFailure.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;
    // The widget that shows the picture; nullptr when the video plays outside the program.
    virtual QWidget* videoWidget() = 0;
    virtual bool start(const QUrl& file) = 0;
    virtual void stop() = 0;
    std::function<void()> onFailure;
};

// How players are made and whether one can be made at all. Tests install their own.
struct VideoPlayerProvider {
    std::function<bool()> available;
    std::function<std::unique_ptr<VideoPlayer>(QWidget* parent)> create;
};
void setVideoPlayerProvider(VideoPlayerProvider provider);  // an empty provider restores the system's
bool videoPlayerAvailable();
std::unique_ptr<VideoPlayer> createVideoPlayer(QWidget* parent);

class TMovieForm : public QWidget {
    Q_OBJECT
public:
    explicit TMovieForm(QWidget* parent = nullptr);
    ~TMovieForm() override;

    QWidget* MovieShockwaveFlash = nullptr;

    // Gets the window ready for its first video (the panel's first expansion or the welcome window).
    void LoadPlayer();
    bool playerLoaded() const { return loaded_; }
    // Plays the file; false when the call fails. A later playing failure of a topic video plays the fallback.
    bool StartMovie(const QUrl& file);
    void StopMovieFunc();
    // Shows the window over the main window when the picture plays inside the program.
    void showCentred();
    bool playsInside() const;
    // The video played when a topic's video fails.
    QUrl fallback;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    std::unique_ptr<VideoPlayer> player_;
    QUrl current_;
    bool loaded_ = false;
};

}  // namespace quorvel
