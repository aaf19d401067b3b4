// The browser engine's sandbox as the kernel sees it, in the render process of a page shown in
// the real preview window: on for an ordinary user (a system-call filter, a user namespace of
// its own), off for root, whom the engine refuses with it.
#include <unistd.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <filesystem>
#include <string>

#include "PreviewTestSupport.h"
#include "ProcessTree.h"
#include "Unit2.h"

using namespace preview_test;

namespace {

const QColor kPage(0x20, 0x40, 0x60);

// The kernel's filter mode of a process's system calls: 0 none, 2 a filter program (seccomp).
long SeccompMode(pid_t pid) {
    return detail::ReadField("/proc/" + std::to_string(pid) + "/status", "Seccomp:");
}

// The user namespace a process is in, as the kernel names it ("user:[4026531837]"); empty
// when it can't be read.
std::string UserNamespace(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/user", error)
        .string();
}

}  // namespace

class EngineSandboxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        form_ = std::make_unique<TForm2>();
        const std::string page = dir_.path().toStdString() + "/page.html";
        QVERIFY(WriteFile(page, ColourPage(kPage)));
        form_->ShowAndActivate();
        QSignalSpy loaded(ViewOf(*form_->WebBrowser1), PREVIEW_LOAD_FINISHED);
        form_->WebBrowser1->Navigate(page);
        QVERIFY(loaded.wait(30000) && loaded.first().first().toBool());
        PREVIEW_VERIFY_SHOWS(ViewOf(*form_->WebBrowser1), kPage);
        // The page's own render process, as the engine names it.
        const auto* view = qobject_cast<QWebEngineView*>(ViewOf(*form_->WebBrowser1));
        QVERIFY(view);
        renderer_ = pid_t(view->page()->renderProcessPid());
        QVERIFY(renderer_ > 0);
    }
    void cleanupTestCase() { form_.reset(); }

    // With the sandbox on, the kernel filters the render process's system calls (seccomp's
    // filter mode, 2); the test's own process has no filter, whoever runs it. (The engine bars
    // its render processes from gaining privileges either way, so NoNewPrivs tells nothing.)
    void systemCallsFilteredUnlessRoot() {
        QCOMPARE(SeccompMode(getpid()), 0L);
        QCOMPARE(SeccompMode(renderer_), geteuid() == 0 ? 0L : 2L);
    }

    // With the sandbox on, the render process is in a user namespace of its own, where it
    // holds no user's rights outside; without, it is in the test's.
    void ownUserNamespaceUnlessRoot() {
        const std::string own = UserNamespace(getpid());
        const std::string renderer = UserNamespace(renderer_);
        QVERIFY(!own.empty());
        QVERIFY(!renderer.empty());
        QCOMPARE(renderer == own, geteuid() == 0);
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<TForm2> form_;
    pid_t renderer_ = 0;
};

int main(int argc, char** argv) {
    framework::PrepareBrowserEngine();
    QApplication app(argc, argv);
    EngineSandboxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EngineSandboxTest.moc"
