#include "PreviewServer.h"

#include <fcntl.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "BrowserEngineFiles.h"
#include "Errors.h"
#include "Form.h"
#include "PreviewChannel.h"
#include "WebBrowser.h"
#include "WorkArea.h"

namespace framework {

namespace {

std::optional<int> ChannelFd() {
    const QString prefix = QStringLiteral("--preview-channel=");
    for (const QString& argument : QCoreApplication::arguments())
        if (argument.startsWith(prefix)) {
            bool number = false;
            const int fd = argument.mid(prefix.size()).toInt(&number);
            if (number && fd >= 0)
                return fd;
        }
    return std::nullopt;
}

// An error as it goes back to the program: its class, a NUL, its message.
std::string Described(const std::exception& error) {
    std::string className = "Exception";
    std::string message = error.what();
    if (const auto* own = dynamic_cast<const Exception*>(&error)) {
        className = own->ClassName();
        message = own->Message();
    } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
        className = "EOutOfMemory";
        message = "Out of memory";
    }
    className.push_back('\0');
    return className.append(message);
}

class Server final : public QObject {
    Q_OBJECT
public:
    Server(PreviewChannel& channel, TPreviewWindow window) : channel_(channel), window_(window) {
        const int fd = channel_.Fd();
        news_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(news_.get(), &QSocketNotifier::activated, [this] { TakeRequests(); });
    }

    bool Send(char kind, std::string_view payload = {}) { return channel_.Send(kind, payload); }

private slots:
    void Relay(bool ok) { Send(preview_message::kLoaded, ok ? "1" : "0"); }

private:
    void TakeRequests() {
        PreviewMessage request;
        for (;;) {
            switch (channel_.Receive(request, 0)) {
                case PreviewChannel::Received::message:
                    Answer(request);
                    continue;
                case PreviewChannel::Received::late:
                    return;
                case PreviewChannel::Received::gone:
                    // The program has ended, or is ending: so does this one.
                    news_->setEnabled(false);
                    QCoreApplication::exit(0);
                    return;
            }
        }
    }

    // Every request is answered, with its error when it raised one: the program that asked
    // shows it.
    void Answer(const PreviewMessage& request) {
        namespace m = preview_message;
        std::string answer;
        try {
            switch (request.kind) {
                case m::kVisible:
                    answer = window_.form.Visible() ? "1" : "0";
                    break;
                case m::kShow:
                    Show();
                    break;
                case m::kBringToFront:
                    BringToFront(window_.form);
                    break;
                case m::kActivateWindow:
                    ActivateWindow(window_.form);
                    break;
                case m::kActivateBrowser:
                    ActivateBrowser();
                    break;
                case m::kNavigate:
                    window_.browser.Navigate(request.payload);
                    break;
                default:
                    break;
            }
            WatchLoads();
        } catch (const std::exception& error) {
            Send(m::kError, Described(error));
            return;
        }
        Send(m::kDone, answer);
    }

    // The window gets its system window once, with the browser's view in it. Made before the
    // view, it would be made again when the view comes (the engine draws through OpenGL, which
    // the window's surface must then take), after the window manager had activated it: a
    // screen reader would hear the window open, close and open again. So at the first show
    // the browser is activated first, while the window is still hidden; should that fail, the
    // window is shown all the same and the failure is the answer to the browser's activation,
    // which the program asks for next, as where the window is shown first.
    void Show() {
        if (!window_.form.Visible() && !window_.browser.Active() && !activationFailed_) {
            try {
                window_.browser.Activate();
            } catch (...) {
                activationFailed_ = std::current_exception();
            }
        }
        window_.form.Show();
    }

    void ActivateBrowser() {
        if (activationFailed_)
            std::rethrow_exception(std::exchange(activationFailed_, nullptr));
        window_.browser.Activate();
    }

    // Once the engine's view is there, its loads are told to the program.
    void WatchLoads() {
        if (watching_)
            return;
        for (QWidget* child :
             window_.browser.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->inherits("QWebEngineView")) {
                watching_ = true;
                connect(child, SIGNAL(loadFinished(bool)), this, SLOT(Relay(bool)));
            }
    }

    PreviewChannel& channel_;
    TPreviewWindow window_;
    std::unique_ptr<QSocketNotifier> news_;
    bool watching_ = false;
    std::exception_ptr activationFailed_;
};

}  // namespace

int ServePreview(const std::function<TPreviewWindow()>& createWindow) {
    const std::optional<int> fd = ChannelFd();
    if (!fd)
        return 1;
    // Not for the engine's own processes.
    fcntl(*fd, F_SETFD, FD_CLOEXEC);
    SetBrowserEngineHome(BrowserEngineHome::servingAs);
    PreviewChannel channel(*fd);
    std::optional<TPreviewWindow> window;
    // The one error this side can't hand to a request's answer: the program's start of the
    // preview gets it instead.
    try {
        window.emplace(createWindow());
    } catch (const std::exception& error) {
        channel.Send(preview_message::kError, Described(error));
        return 1;
    }
    Server server(channel, *window);
    server.Send(preview_message::kReady);
    return QCoreApplication::exec();
}

}  // namespace framework

#include "PreviewServer.moc"
