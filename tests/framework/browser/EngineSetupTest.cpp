// What the browser needs before the engine starts, and the addresses it hands to the engine.
// Nothing here starts the engine, so no display and no application object are needed.
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "PreviewNetwork.h"
#include "WebBrowser.h"
#include "WebBrowserUrl.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kChildArgument = "--flags-after-preparing";

// The engine's flags that PrepareBrowserEngine leaves, run as `user` in a fresh process of this
// program (argument kChildArgument): a fork of this process, which has threads of Qt's, may
// only make system calls before it executes, so the environment is made before the fork.
QByteArray FlagsAfterPreparing(const QByteArray& before, uid_t user) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("QTWEBENGINE_CHROMIUM_FLAGS="))
            variables.emplace_back(*variable);
    if (!before.isNull())
        variables.push_back("QTWEBENGINE_CHROMIUM_FLAGS=" + before.toStdString());
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    char self[] = "/proc/self/exe";
    std::string argument = kChildArgument;
    char* arguments[] = {self, argument.data(), nullptr};

    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (dup2(channel[1], STDOUT_FILENO) < 0 || (geteuid() != user && setuid(user) != 0))
            _exit(2);
        execve(self, arguments, environment.data());
        _exit(4);
    }
    close(channel[1]);
    QByteArray reply;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        reply.append(buffer, n);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return reply;
}

// The child's part: prepares the engine and writes the flags it leaves to the standard output.
int WriteFlagsAfterPreparing() {
    framework::PrepareBrowserEngine();
    const char* after = getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::string reply = after ? std::string("=") + after : std::string("unset");
    return write(STDOUT_FILENO, reply.data(), reply.size()) == ssize_t(reply.size()) ? 0 : 3;
}

// What every run adds last, so that a page reaches nothing: its peer connections, loopback, the
// resolver, QUIC; the lists of disabled features come last of all.
const QByteArray kNoWayOut =
    " --force-webrtc-ip-handling-policy=disable_non_proxied_udp --proxy-server=127.0.0.1:0"
    " --proxy-bypass-list=<-loopback> \"--host-resolver-rules=MAP * ~NOTFOUND\" --disable-quic";
const QByteArray kDisabledBlinkFeatures = " --disable-blink-features=WebTransport";
const QByteArray kDisabledFeatures = " --disable-features=WebRtcHideLocalIpsWithMdns";
const QByteArray kNoPeerConnections = kNoWayOut + kDisabledBlinkFeatures + kDisabledFeatures;

}  // namespace

class EngineSetupTest : public QObject {
    Q_OBJECT

private slots:
    // The sandbox goes off only for root; Chromium's log is quietened unless the flags already
    // ask for it; the user's own flags are kept; peer connections are closed for everyone.
    void sandboxOffOnlyForRoot_data() {
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("root, no flags")
            << true << QByteArray()
            << QByteArray("=--log-level=3 --no-sandbox") + kNoPeerConnections;
        QTest::newRow("root, flags kept")
            << true << QByteArray("--enable-logging")
            << QByteArray("=--enable-logging --no-sandbox") + kNoPeerConnections;
        QTest::newRow("root, already off")
            << true << QByteArray("--no-sandbox --x")
            << QByteArray("=--no-sandbox --x --log-level=3") + kNoPeerConnections;
        QTest::newRow("user, no flags")
            << false << QByteArray() << QByteArray("=--log-level=3") + kNoPeerConnections;
        QTest::newRow("user, flags kept") << false << QByteArray("--enable-logging")
                                          << QByteArray("=--enable-logging") + kNoPeerConnections;
        QTest::newRow("user, a log level of the user's")
            << false << QByteArray("--log-level=0")
            << QByteArray("=--log-level=0") + kNoPeerConnections;
        // The engine reads the last of each flag: the user's lists keep their items, in ours.
        QTest::newRow("user, disabled features of the user's")
            << false
            << QByteArray(
                   "--disable-features=A,WebRtcHideLocalIpsWithMdns "
                   "--disable-blink-features=B --disable-features=C")
            << QByteArray("=--log-level=3") + kNoWayOut +
                   " --disable-blink-features=B,WebTransport"
                   " --disable-features=A,WebRtcHideLocalIpsWithMdns,C";
        // A flag of the user's with spaces in it stays one flag; the user's own rules come
        // before the program's, which win.
        QTest::newRow("user, a quoted flag of the user's")
            << false << QByteArray("\"--host-resolver-rules=MAP * 127.0.0.1\" \"--x=a b\"")
            << QByteArray("=\"--host-resolver-rules=MAP * 127.0.0.1\" \"--x=a b\" --log-level=3") +
                   kNoPeerConnections;
    }
    void sandboxOffOnlyForRoot() {
        QFETCH(bool, asRoot);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        if (geteuid() != 0) {
            if (asRoot)
                QSKIP("needs root");
            QCOMPARE(FlagsAfterPreparing(before, geteuid()), after);
            return;
        }
        QCOMPARE(FlagsAfterPreparing(before, asRoot ? 0 : kNobody), after);
    }

    void addresses_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QByteArray() << "about:blank";
        QTest::newRow("plain path") << QByteArray("/tmp/page.html") << "file:///tmp/page.html";
        QTest::newRow("space, #, ?, %") << QByteArray("/tmp/my pages/a#b?c%41.html")
                                        << "file:///tmp/my%20pages/a%23b%3Fc%2541.html";
        QTest::newRow("Cyrillic, UTF-8")
            << QByteArray("/tmp/Тест.html") << "file:///tmp/%D0%A2%D0%B5%D1%81%D1%82.html";
        QTest::newRow("Cyrillic, Windows-1251 bytes")
            << QByteArray("/tmp/\xD2\xE5\xF1\xF2.html") << "file:///tmp/%D2%E5%F1%F2.html";
        QTest::newRow("URL") << QByteArray("http://example.org/a b?q=1#top")
                             << "http://example.org/a%20b?q=1#top";
        QTest::newRow("file URL") << QByteArray("file:///tmp/x.html#top")
                                  << "file:///tmp/x.html#top";
        QTest::newRow("no scheme") << QByteArray("example.org/page") << "http://example.org/page";
    }
    void addresses() {
        QFETCH(QByteArray, address);
        QFETCH(QString, url);
        const QUrl made = framework::BrowserUrl(address.toStdString());
        QCOMPARE(made.toString(QUrl::FullyEncoded), url);
        // A name in UTF-8 gets the very URL that Qt makes of a local file.
        if (address.startsWith('/') && QString::fromUtf8(address).toUtf8() == address)
            QCOMPARE(made, QUrl::fromLocalFile(QString::fromUtf8(address)));
    }

    void unusableAddressesRaise_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("space in host") << QByteArray("http://exa mple.org/");
        QTest::newRow("unclosed bracket") << QByteArray("http://[");
        QTest::newRow("blank") << QByteArray(" ");
    }
    void unusableAddressesRaise() {
        QFETCH(QByteArray, address);
        try {
            framework::BrowserUrl(address.toStdString());
            QFAIL("an address no URL can be made of was taken");
        } catch (const framework::EOleError& error) {
            QVERIFY(!error.Message().empty());
        }
    }

    // Which displays and buses the preview program reaches from a network of its own: an X
    // display by its socket file (none over TCP), a bus by a unix:path= address among those
    // its client tries (none by an abstract socket or TCP alone).
    void pathsWithoutNetwork_data() {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("socket");
        QTest::newRow("local") << QByteArray(":0") << QByteArray("/tmp/.X11-unix/X0");
        QTest::newRow("screen") << QByteArray(":12.1") << QByteArray("/tmp/.X11-unix/X12");
        QTest::newRow("unix host") << QByteArray("unix:3") << QByteArray("/tmp/.X11-unix/X3");
        QTest::newRow("unix protocol") << QByteArray("unix/:4") << QByteArray("/tmp/.X11-unix/X4");
        QTest::newRow("path") << QByteArray("/run/x/sock") << QByteArray("/run/x/sock");
        QTest::newRow("ssh -X") << QByteArray("localhost:10.0") << QByteArray();
        QTest::newRow("host") << QByteArray("example:0") << QByteArray();
        QTest::newRow("ip6") << QByteArray("::1:0") << QByteArray();
        QTest::newRow("tcp protocol") << QByteArray("tcp/:0") << QByteArray();
        QTest::newRow("no number") << QByteArray(":x") << QByteArray();
        QTest::newRow("no colon") << QByteArray("0") << QByteArray();
    }
    void pathsWithoutNetwork() {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, socket);
        QCOMPARE(QByteArray::fromStdString(framework::XDisplaySocketFile(display.toStdString())),
                 socket);
    }
    void busesWithoutNetwork_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("reached");
        QTest::newRow("path") << QByteArray("unix:path=/run/user/0/bus") << true;
        QTest::newRow("path, guid first") << QByteArray("unix:guid=0123,path=/tmp/dbus-x") << true;
        QTest::newRow("abstract") << QByteArray("unix:abstract=/tmp/dbus-x,guid=0123") << false;
        QTest::newRow("tcp") << QByteArray("tcp:host=localhost,port=1234") << false;
        QTest::newRow("abstract, then path")
            << QByteArray("unix:abstract=/tmp/a;unix:path=/tmp/b") << true;
        QTest::newRow("tcp, then abstract")
            << QByteArray("tcp:host=localhost,port=1;unix:abstract=/tmp/a") << false;
        QTest::newRow("path as a value only") << QByteArray("unix:abstract=path=/x") << false;
        QTest::newRow("none") << QByteArray() << true;
    }
    void busesWithoutNetwork() {
        QFETCH(QByteArray, address);
        QFETCH(bool, reached);
        QCOMPARE(framework::BusReachedByPath(address.toStdString()), reached);
    }
};

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == kChildArgument)
        return WriteFlagsAfterPreparing();
    EngineSetupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EngineSetupTest.moc"
