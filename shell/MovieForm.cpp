#include "shell/MovieForm.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace quorvel {

namespace {

bool playableFile(const QUrl& file)
{
    return file.isLocalFile() && QFileInfo(file.toLocalFile()).isFile();
}

// The desktop's default player opens the video. Qt's own media backends were tried and left out: the
// GStreamer one this system ships ends the whole program when its plugins are missing, which a practice's
// computer cannot be trusted to have.
class DesktopVideoPlayer : public VideoPlayer {
public:
    QWidget* videoWidget() override { return nullptr; }
    bool start(const QUrl& file) override { return playableFile(file) && QDesktopServices::openUrl(file); }
    void stop() override {}
};

bool desktopPlayerAvailable() { return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(); }

VideoPlayerProvider systemProvider()
{
    VideoPlayerProvider p;
    p.available = [] { return desktopPlayerAvailable(); };
    p.create = [](QWidget*) -> std::unique_ptr<VideoPlayer> { return std::make_unique<DesktopVideoPlayer>(); };
    return p;
}

VideoPlayerProvider& provider()
{
    static VideoPlayerProvider p = systemProvider();
    return p;
}

}  // namespace

void setVideoPlayerProvider(VideoPlayerProvider p)
{
    provider() = (p.available && p.create) ? std::move(p) : systemProvider();
}

bool videoPlayerAvailable() { return provider().available(); }

std::unique_ptr<VideoPlayer> createVideoPlayer(QWidget* parent) { return provider().create(parent); }

TMovieForm::TMovieForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MovieForm"));
    setWindowTitle(QStringLiteral("Видео запис"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    resize(809, 636);

    player_ = createVideoPlayer(this);
    MovieShockwaveFlash = player_ ? player_->videoWidget() : nullptr;
    if (!MovieShockwaveFlash) MovieShockwaveFlash = new QWidget(this);
    MovieShockwaveFlash->setObjectName(QStringLiteral("MovieShockwaveFlash"));
    MovieShockwaveFlash->setMinimumSize(320, 240);
    MovieShockwaveFlash->resize(801, 601);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(MovieShockwaveFlash);

    if (player_)
        player_->onFailure = [this] {
            // A topic video that fails while playing gives way to the fallback once; the fallback's own failure
            // is left alone.
            if (fallback.isValid() && current_ != fallback) {
                current_ = fallback;
                player_->start(fallback);
            }
        };
    setEnabled(false);  // made ready by the panel's first expansion or the welcome window
}

TMovieForm::~TMovieForm() = default;

void TMovieForm::LoadPlayer()
{
    setEnabled(true);
    loaded_ = player_ != nullptr;
}

bool TMovieForm::playsInside() const { return player_ && player_->videoWidget(); }

bool TMovieForm::StartMovie(const QUrl& file)
{
    if (!player_) return false;
    current_ = file;
    return player_->start(file);
}

void TMovieForm::StopMovieFunc()
{
    if (player_) player_->stop();
    current_.clear();
}

void TMovieForm::showCentred()
{
    if (!playsInside()) return;  // the desktop's player has its own window
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry()
                                                   : (screen() ? screen()->availableGeometry() : QRect());
    if (!isVisible() && over.isValid()) move(over.center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
}

void TMovieForm::closeEvent(QCloseEvent* e)
{
    // Closing stops the video and only hides the window; it lives for the whole run.
    StopMovieFunc();
    e->accept();
}

}  // namespace quorvel
