#include "PreviewProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <thread>

#include "Errors.h"
#include "PreviewMemory.h"
#include "PreviewNetwork.h"

namespace framework {

namespace {

// How long a call waits for the preview program's answer: its first activation loads and
// starts the engine, which a busy machine may take seconds over.
constexpr int kAnswerMs = 30000;
// How long the preview program has to end by itself when the program ends.
constexpr int kEndMs = 1000;
constexpr int kMemoryWatchMs = 200;
// The preview program's end of the socket pair, where it finds it.
constexpr int kChannelFd = 3;
// The system's text for a call whose server has gone (RPC_S_SERVER_UNAVAILABLE), as a control
// that lives in a process of its own reports it.
constexpr char kUnavailable[] = "The RPC server is unavailable";

// The error a request raised in the preview program, raised again here.
[[noreturn]] void RaiseAgain(const std::string& payload) {
    const size_t nul = payload.find('\0');
    const std::string className = payload.substr(0, nul);
    const std::string message = nul == std::string::npos ? std::string() : payload.substr(nul + 1);
    if (className == "EOleError")
        throw EOleError(message);
    throw Exception(message);
}

}  // namespace

PreviewProcess::PreviewProcess(QString program, QObject* loadsParent)
    : program_(std::move(program)),
      loads_(new PreviewLoads(loadsParent)),
      memoryWatch_(new QTimer(this)) {
    loads_->setObjectName(QStringLiteral("tagpadPreviewLoads"));
    memoryWatch_->setInterval(kMemoryWatchMs);
    connect(memoryWatch_, &QTimer::timeout, this, &PreviewProcess::WatchMemory);
}

PreviewProcess::~PreviewProcess() {
    if (Running())
        End(true);
}

void PreviewProcess::Start() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw EOleError("OLE control activation failed");
    // Everything the new process needs is made before it exists: between fork and exec only
    // calls that are safe after a fork.
    const QByteArray file = QFile::encodeName(program_);
    // Started under the program's own name, so that its windows, its title and what a screen
    // reader hears are the program's.
    QByteArray name = QFile::encodeName(QCoreApplication::arguments().value(0));
    if (name.isEmpty())
        name = file;
    QByteArray channel = "--preview-channel=" + QByteArray::number(kChannelFd);
    char* argv[] = {name.data(), channel.data(), nullptr};
    // Whether it gets a network of its own, decided while the program can still ask its buses.
    const PreviewNetwork network(PreviewPeersReachedByPaths());
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, which the engine's processes join, to end them all together; and
        // gone with the program, however the program ends.
        setpgid(0, 0);
        // Nothing a page's engine opens reaches anything, where the display and the buses are
        // reached without the network.
        bool broken = false;
        network.Enter(broken);
        if (broken)
            _exit(1);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        // Where memory runs short anyway, the kernel takes the preview before the program.
        const int adjust = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
        if (adjust >= 0) {
            (void)!write(adjust, "500", 3);
            close(adjust);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (ends[1] == kChannelFd)
            fcntl(kChannelFd, F_SETFD, 0);
        else if (dup2(ends[1], kChannelFd) < 0)
            _exit(127);
        execv(file.constData(), argv);
        _exit(127);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        throw EOleError("OLE control activation failed");
    }
    setpgid(pid, pid);  // as the new process does itself, whichever comes first
    pid_ = pid;
    channel_ = std::make_unique<PreviewChannel>(ends[0]);
    // It tells when its window and browser are made, or why they couldn't be.
    PreviewMessage message;
    while (channel_->Receive(message, kAnswerMs) == PreviewChannel::Received::message &&
           message.kind == preview_message::kLoaded)
        ;
    if (message.kind != preview_message::kReady) {
        End(false);
        if (message.kind == preview_message::kError)
            RaiseAgain(message.payload);
        throw EOleError("OLE control activation failed");
    }
    news_ = new QSocketNotifier(channel_->Fd(), QSocketNotifier::Read, this);
    connect(news_, &QSocketNotifier::activated, this, &PreviewProcess::TakeNews);
    if (memoryBoundKb_ == 0)
        memoryBoundKb_ = PreviewMemoryBoundKb();
    memoryWatch_->start();
}

void PreviewProcess::End(bool asked) {
    memoryWatch_->stop();
    delete news_;
    news_ = nullptr;
    // Closing its end of the socket asks it to end.
    channel_.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndMs);
    siginfo_t info{};
    // Left unreaped meanwhile, so that its id still names its group for the kill below.
    while (asked && std::chrono::steady_clock::now() < deadline) {
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whatever is still running of it (its engine's processes, a shutdown that waits on a
    // page's file) ends now.
    killpg(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR)
        ;
    pid_ = 0;
    browserActive_ = false;
}

void PreviewProcess::Unavailable() {
    End(false);
    throw EOleError(kUnavailable);
}

std::string PreviewProcess::Ask(char kind, std::string_view payload) {
    if (!channel_->Send(kind, payload))
        Unavailable();
    for (;;) {
        PreviewMessage message;
        if (channel_->Receive(message, kAnswerMs) != PreviewChannel::Received::message)
            Unavailable();
        if (message.kind == preview_message::kDone)
            return message.payload;
        if (message.kind == preview_message::kError)
            RaiseAgain(message.payload);
        Tell(message);
    }
}

void PreviewProcess::Tell(const PreviewMessage& message) {
    if (message.kind == preview_message::kLoaded)
        emit loads_->loadFinished(message.payload == "1");
}

void PreviewProcess::TakeNews() {
    PreviewMessage message;
    for (;;) {
        switch (channel_->Receive(message, 0)) {
            case PreviewChannel::Received::message:
                Tell(message);
                continue;
            case PreviewChannel::Received::late:
                return;
            case PreviewChannel::Received::gone:
                // It ended by itself: its window went with it.
                End(false);
                return;
        }
    }
}

void PreviewProcess::WatchMemory() {
    if (Running() && ProcessTreeMemoryKb(pid_) > memoryBoundKb_)
        End(false);
}

void PreviewProcess::Show() {
    if (!Running())
        Start();
    Ask(preview_message::kShow);
}

bool PreviewProcess::Visible() {
    if (!Running())
        return false;
    if (!channel_->Send(preview_message::kVisible)) {
        End(false);
        return false;
    }
    for (;;) {
        PreviewMessage message;
        if (channel_->Receive(message, kAnswerMs) != PreviewChannel::Received::message) {
            End(false);
            return false;
        }
        if (message.kind == preview_message::kDone)
            return message.payload == "1";
        Tell(message);
    }
}

void PreviewProcess::BringToFront() {
    if (Running())
        Ask(preview_message::kBringToFront);
}

void PreviewProcess::Activate() {
    if (Running())
        Ask(preview_message::kActivateWindow);
}

void PreviewProcess::ActivateBrowser() {
    if (!Running())
        Start();
    if (browserActive_)
        return;
    Ask(preview_message::kActivateBrowser);
    browserActive_ = true;
}

void PreviewProcess::Navigate(const std::string& address) {
    ActivateBrowser();
    Ask(preview_message::kNavigate, address);
}

}  // namespace framework
