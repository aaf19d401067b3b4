// The preview program as the program sees it: a process of its own that holds the preview
// window and its browser engine, so that nothing a page does (its storage, its textures, its
// dialogs and choosers, a crash, a hang at the engine's end) reaches the program's own process.
//
// It starts at the first call that needs it and talks over a socket pair (PreviewChannel.h):
// each call waits for its answer, and a failure comes back as the error it raised there. It
// ends with the program: when this object goes, and with the program's own process however
// that ends (the kernel's parent-death signal), and everything it started goes with it, being in
// its process group. A preview program that ended by itself (killed, crashed, or ended here for
// holding more memory than PreviewMemoryBoundKb allows) is forgotten: its window is gone, and
// the next call that needs it starts a new one.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "Form.h"
#include "PreviewChannel.h"

class QSocketNotifier;
class QTimer;

namespace framework {

// Tells of the preview's page loads, for whoever waits for one (a test, a probe): found as
// the child "tagpadPreviewLoads" of the browser control's widget.
class PreviewLoads final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void loadFinished(bool ok);
};

class PreviewProcess final : public QObject, public TFormElsewhere {
public:
    // `program` is the preview program's file; `loadsParent` gets the PreviewLoads child.
    PreviewProcess(QString program, QObject* loadsParent);
    ~PreviewProcess() override;

    // The preview window's calls (TFormElsewhere). Show starts the preview program when it
    // isn't running; a window whose program isn't running is not visible.
    void Show() override;
    bool Visible() override;
    void BringToFront() override;
    void Activate() override;

    // The browser's calls: activation, once per run of the preview program, and navigation.
    void ActivateBrowser();
    bool BrowserActive() const { return browserActive_; }
    void Navigate(const std::string& address);

    // The running preview program's process id (its process group's too), else 0.
    pid_t Pid() const { return pid_; }

private:
    bool Running() const { return pid_ > 0; }
    void Start();
    // Ends the preview program and everything it started; `asked` gives it up to a second to
    // end by itself first.
    void End(bool asked);
    std::string Ask(char kind, std::string_view payload = {});
    [[noreturn]] void Unavailable();
    void Tell(const PreviewMessage& message);
    void TakeNews();
    void WatchMemory();

    const QString program_;
    PreviewLoads* loads_;
    pid_t pid_ = 0;
    std::unique_ptr<PreviewChannel> channel_;
    QSocketNotifier* news_ = nullptr;
    QTimer* memoryWatch_;
    // Read from the system at the first start, not with the program's windows: 0 until then.
    long memoryBoundKb_ = 0;
    bool browserActive_ = false;
};

}  // namespace framework
