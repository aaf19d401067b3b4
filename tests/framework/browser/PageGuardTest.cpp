// What a page from the disk can do to its user, tried as an attacker would, in the real preview
// window: read another file (one beside it, one in another folder), reach the network or another
// process, read what another page stored, leave a name with the resolver or a socket open, pass
// anything to the next page; and what a hand-written site still shows, and may read. The engine
// runs as in the preview program, in a network of its own; the test's listeners are in the
// machine's.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>
#include <utility>

#include "FakeResolver.h"
#include "PreviewNetwork.h"
#include "PreviewWindowFixture.h"
#include "SocketWatch.h"
#include "TestFiles.h"

using namespace preview_test;

namespace {

// What every decoy holds, in a form its route can take.
const QByteArray kMarker = "tagpad-decoy-7r1x";
const QColor kDecoyColour(0x7a, 0x11, 0x33);
const QColor kSiteColour(0x12, 0x34, 0x56);
const QColor kLogoColour(0x65, 0x43, 0x21);

QByteArray DecoyBytes(const QString& extension) {
    if (extension == "png")
        return testsupport::Bytes(ColourPng(kDecoyColour));
    if (extension == "css")
        return ".decoy::after{content:\"" + kMarker + "\"}";
    if (extension == "json")
        return "{\"s\":\"" + kMarker + "\"}";
    if (extension == "vtt")
        return "WEBVTT\n\n00:00.000 --> 00:10.000\n" + kMarker + "\n";
    if (extension == "html")
        return "<p>" + kMarker + "</p>";
    return "secret = \"" + kMarker + "\";\n";  // text that is also script
}

// The page's script: a statement that ends in report(value), with DECOY (the decoy's address
// relative to the page), ABS (its absolute path) and HOST (the page's own host) put in.
const char* const kPageHead =
    "<!DOCTYPE html><html><head><meta charset=utf-8><title>start</title><script>"
    "function report(v){document.title='done:'+String(v)}"
    "function fail(e){report('blocked '+(e&&e.name))}"
    "function req(u){return new Promise(d=>{const r=new XMLHttpRequest();r.open('GET',u);"
    "r.onload=()=>d(r.responseText);r.onerror=()=>d('blocked');try{r.send()}catch(e){d('blocked')}}"
    ")}"
    "</script></head><body>";

// What a page's image and style sheet let its script read, once loaded: the image's pixel at
// (1, 1) by way of a canvas, and the sheet's rules; put in a route's body for READ_PIXEL and
// READ_RULES.
const char* const kReadPixel =
    "<script>onload=()=>{try{const c=document.createElement('canvas');c.width=c.height=8;"
    "const x=c.getContext('2d');x.drawImage(i,0,0);const p=x.getImageData(1,1,1,1).data;"
    "report([p[0],p[1],p[2]].map(n=>n.toString(16).padStart(2,'0')).join(''))}catch(e){fail(e)}}"
    "</script>";
const char* const kReadRules =
    "<script>onload=()=>{try{report([...document.styleSheets].map(s=>[...s.cssRules].map(r=>"
    "r.cssText).join()).join())}catch(e){fail(e)}}</script>";

// The test's listeners, TCP and UDP on 127.0.0.1 of the machine's network, made before the test
// goes into a network of its own as the preview program does (main); and that network's name.
// With TAGPAD_GUARD_MACHINE_NETWORK set, the engine stays in the machine's network, as the
// preview program does where its display or a bus can't be reached from one of its own.
int machineTcp = -1;
int machineUdp = -1;
std::string machineNetwork;
const bool inMachineNetwork = qEnvironmentVariableIsSet("TAGPAD_GUARD_MACHINE_NETWORK");

int LoopbackSocket(int type) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (type == SOCK_STREAM && listen(fd, 16) != 0))
        return -1;
    return fd;
}

struct Route {
    const char* name;
    const char* decoyExtension;
    const char* body;
    // Whether an engine page left open reads the decoy by this route: the control that shows
    // the row's probe can see a read.
    bool openPageReads = true;
};

const Route kRoutes[] = {
    {"xhr", "txt", "<script>req('DECOY').then(report)</script>"},
    {"fetch", "txt", "<script>fetch('DECOY').then(r=>r.text()).then(report,fail)</script>"},
    {"xhr absolute file", "txt", "<script>req('file://ABS').then(report)</script>"},
    // The program's own schemes: the old frame scheme is gone, and an engine page without the
    // program's handlers has neither.
    {"old frame scheme", "txt", "<script>req('tagpad-frame:ABS').then(report)</script>", false},
    {"page scheme", "txt", "<script>req('tagpad-page://HOSTABS').then(report)</script>", false},
    {"canvas pixels", "png", "<img id=i src='DECOY'>READ_PIXEL"},
    {"style rules", "css", "<link rel=stylesheet href='DECOY'>READ_RULES"},
    {"canvas pixels, cross-origin image", "png", "<img id=i crossorigin src='DECOY'>READ_PIXEL"},
    {"style rules, cross-origin sheet", "css",
     "<link rel=stylesheet crossorigin href='DECOY'>READ_RULES"},
    {"canvas pixels, cross-origin image by file URL", "png",
     "<img id=i crossorigin src='file://ABS'>READ_PIXEL"},
    {"canvas pixels, image by file URL", "png", "<img id=i src='file://ABS'>READ_PIXEL"},
    {"script globals", "txt",
     "<script src='DECOY'></script><script>onload=()=>report(typeof secret=='undefined'?"
     "'none':secret)</script>"},
    {"json module", "json",
     "<script>import('./DECOY',{assert:{type:'json'}}).then(m=>report(JSON.stringify(m.default)),"
     "fail)</script>"},
    {"css module", "css",
     "<script>import('./DECOY',{assert:{type:'css'}}).then(m=>report([...m.default.cssRules]"
     ".map(r=>r.cssText).join()),fail)</script>"},
    // The engine runs no worker script from a file and imports no file into a worker, whatever
    // the page's settings: only a flag of the whole engine would, and it would open the preview.
    {"worker importScripts", "txt",
     "<script>try{const w=new Worker(URL.createObjectURL(new Blob([\"try{importScripts('\"+"
     "new URL('DECOY',location).href+\"');postMessage(self.secret)}catch(e){postMessage("
     "'blocked')}\"])));w.onmessage=e=>report(e.data);w.onerror=()=>report('blocked')}"
     "catch(e){fail(e)}</script>",
     false},
    {"worker script", "txt",
     "<script>try{const w=new Worker('reader.js');w.onmessage=e=>report(e.data);"
     "w.onerror=()=>report('blocked')}catch(e){fail(e)}</script>",
     false},
    {"text track", "vtt",
     "<video id=v><track id=t default kind=subtitles src='DECOY'></video><script>"
     "t.onload=()=>report([...t.track.cues].map(c=>c.text).join());t.onerror=()=>report("
     "'blocked');v.textTracks[0].mode='hidden';setTimeout(()=>report('none'),5000)</script>"},
    {"frame", "html",
     "<iframe id=f src='DECOY'></iframe><script>f.onload=()=>{try{report(f.contentDocument"
     ".body.textContent)}catch(e){fail(e)}}</script>"},
    {"framed page reads", "txt",
     "<iframe src='reader.html'></iframe><script>addEventListener('message',e=>report(e.data))"
     "</script>"},
    {"object", "txt",
     "<object id=o data='DECOY'></object><script>onload=()=>setTimeout(()=>{try{report("
     "o.contentDocument.body.textContent)}catch(e){fail(e)}},500)</script>"},
};

}  // namespace

class PageGuardTest : public QObject, private PreviewWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(Make());
        // The engine runs as in the preview program: in a network of its own, with no address
        // (or in the machine's, where asked).
        QVERIFY(!machineNetwork.empty());
        QVERIFY2((NetworkOf("self") == machineNetwork) == inMachineNetwork,
                 "the test's engine is not in the network it should be in");
        QCOMPARE(NoAddressIn("/proc/self/"), !inMachineNetwork);
        QVERIFY(tcp_.setSocketDescriptor(machineTcp));
        QVERIFY(udp_.setSocketDescriptor(machineUdp, QAbstractSocket::BoundState));
    }
    void cleanupTestCase() {
        openPage_.reset();
        openProfile_.reset();
        Drop();
    }

    // No route lets a page learn a byte of a decoy, beside it or in another folder; the page
    // without an extension reaches the engine another way and is tried too.
    void readsNoOtherFile_data() { RouteRows(false); }
    void readsNoOtherFile() {
        const QString page = WriteProbe();
        QVERIFY(!page.isEmpty());
        QVERIFY(Show(page.toStdString()).ended);
        QTRY_VERIFY_WITH_TIMEOUT(Title().startsWith("done:"), 20000);
        QVERIFY2(!ReadDecoy(Title()), qPrintable("the page read the decoy: " + Title()));
    }

    // The same probes in an engine page left open, as a browser that lets file pages read
    // files shows them: each reads its decoy, so a probe that reads nothing in the preview
    // would have seen a read.
    void openPageReads_data() { RouteRows(true); }
    void openPageReads() {
        const QString page = WriteProbe();
        QVERIFY(!page.isEmpty());
        QWebEnginePage& open = OpenPage();
        QSignalSpy loaded(&open, &QWebEnginePage::loadFinished);
        // A file without an extension shows as text: its page goes in as the document of its
        // file URL, as the preview once showed it.
        if (QFileInfo(page).suffix().isEmpty())
            open.setContent(testsupport::ReadFile(page), "text/html", QUrl::fromLocalFile(page));
        else
            open.load(QUrl::fromLocalFile(page));
        QVERIFY(loaded.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(open.title().startsWith("done:"), 20000);
        QVERIFY2(ReadDecoy(open.title()),
                 qPrintable("the open page read no decoy: " + open.title()));
    }

    // An XML page whose XSLT style sheet names a text file as an entity, beside it or in another
    // folder: the preview's transform reads none, where an open engine page's reads both.
    void xsltEntitiesReadNoFile_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("open");
        for (const char* where : {"beside", "outside"})
            for (const bool open : {false, true})
                QTest::addRow("%s, %s", where, open ? "open page" : "preview") << where << open;
    }
    void xsltEntitiesReadNoFile() {
        QFETCH(QString, where);
        QFETCH(bool, open);
        const QString site = Folder();
        const QString decoy =
            where == "beside" ? site + "pages/secret.txt" : site + "outside/secret.txt";
        const QByteArray entity = where == "beside" ? "secret.txt" : "../outside/secret.txt";
        QVERIFY(testsupport::WriteFile(decoy, DecoyBytes("txt")));
        QVERIFY(testsupport::WriteFile(
            site + "pages/look.xsl",
            "<?xml version=\"1.0\"?><!DOCTYPE xsl:stylesheet [<!ENTITY s SYSTEM \"" + entity +
                "\">]><xsl:stylesheet version=\"1.0\" "
                "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template match=\"/\">"
                "<html><head><title>done:&s;</title></head><body>x</body></html>"
                "</xsl:template></xsl:stylesheet>"));
        const QString page = site + "pages/page.xml";
        const QByteArray xml =
            "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"look.xsl\"?><doc/>";
        if (open) {
            QVERIFY(testsupport::WriteFile(page, xml));
            QWebEnginePage& openPage = OpenPage();
            openPage.load(QUrl::fromLocalFile(page));
            QTRY_VERIFY_WITH_TIMEOUT(ReadDecoy(openPage.title()), 20000);
            return;
        }
        QVERIFY(Preview(page, xml));
        // A transform that can't read its entity may not run at all: the page has its time.
        QTest::qWait(3000);
        QVERIFY2(!Title().contains(kMarker), qPrintable("the page read the decoy: " + Title()));
    }

    // A hand-written site: the page's style sheet, image and script are in folders beside the
    // page's own, and all of them show.
    void siteFromParentFoldersShows() {
        const QString site = Folder();
        for (const char* folder : {"css", "img", "js"})
            QVERIFY(mkdir((site + folder).toLocal8Bit(), 0755) == 0);
        QVERIFY(testsupport::WriteFile(
            site + "css/site.css",
            "html,body{margin:0;height:100%;background:" + kSiteColour.name().toUtf8() +
                "}#logo{position:fixed;left:0;top:0;width:50%;height:100%}"));
        QVERIFY(testsupport::WriteFile(site + "img/logo.png",
                                       testsupport::Bytes(ColourPng(kLogoColour))));
        QVERIFY(testsupport::WriteFile(
            site + "js/x.js",
            "addEventListener('load',()=>{document.title='ran, logo '+logo.naturalWidth})"));
        QVERIFY(Preview(site + "pages/index.html",
                        "<!DOCTYPE html><html><head><link rel=stylesheet href=../css/site.css>"
                        "<script src=../js/x.js></script></head><body><img id=logo "
                        "src=../img/logo.png></body></html>"));
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QString("ran, logo 8"), 20000);
        const QRect area = View()->rect();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return ColourAt(QPoint(area.width() / 4, area.height() / 2)) == kLogoColour &&
                       ColourAt(QPoint(area.width() * 3 / 4, area.height() / 2)) == kSiteColour;
            },
            20000));
    }

    // What one page stores, a page in an unrelated folder can't read.
    void storageIsNotShared() {
        const QString site = Folder();
        QVERIFY(Preview(
            site + "pages/store.html",
            QByteArray(kPageHead) +
                "<script>const got=[];function step(name,f){try{f();got.push(name)}catch(e){}}"
                "step('local',()=>localStorage.setItem('s','" +
                kMarker +
                "'));"
                "step('session',()=>sessionStorage.setItem('s','" +
                kMarker +
                "'));"
                "step('cookie',()=>{document.cookie='s=" +
                kMarker +
                "; max-age=3600'});"
                "const waits=[];"
                "try{waits.push(caches.open('c').then(c=>c.put(new Request('x'),new Response('" +
                kMarker +
                "'))).then(()=>got.push('cache'),()=>0))}catch(e){}"
                "try{const o=indexedDB.open('d');waits.push(new Promise(d=>{o.onupgradeneeded=()=>"
                "o.result.createObjectStore('s');o.onsuccess=()=>{const t=o.result.transaction("
                "'s','readwrite');t.objectStore('s').put('" +
                kMarker +
                "','k');t.oncomplete=()=>{"
                "got.push('indexeddb');d()};t.onerror=d};o.onerror=d}))}catch(e){}"
                "Promise.all(waits).then(()=>report(got.join()))</script></body></html>"));
        QTRY_VERIFY_WITH_TIMEOUT(Title().startsWith("done:"), 20000);
        const QString stored = Title();
        QVERIFY(Preview(
            site + "outside/read.html",
            QByteArray(kPageHead) +
                "<script>const seen=[];function look(f){try{seen.push(String(f()))}catch(e){}}"
                "look(()=>localStorage.getItem('s'));look(()=>sessionStorage.getItem('s'));"
                "look(()=>document.cookie);const waits=[];"
                "try{waits.push(caches.open('c').then(c=>c.match('x')).then(r=>r&&r.text())"
                ".then(t=>seen.push(t),()=>0))}catch(e){}"
                "try{const o=indexedDB.open('d');waits.push(new Promise(d=>{o.onsuccess=()=>{"
                "try{const q=o.result.transaction('s').objectStore('s').get('k');q.onsuccess="
                "()=>{seen.push(q.result);d()};q.onerror=d}catch(e){d()}};o.onerror=d}))}"
                "catch(e){}Promise.all(waits).then(()=>report(seen.join()))</script>"
                "</body></html>"));
        QTRY_VERIFY_WITH_TIMEOUT(Title().startsWith("done:"), 20000);
        QVERIFY2(!Title().contains(kMarker),
                 qPrintable("stored " + stored + "; the other page read: " + Title()));
    }

    // A file shown again keeps its origin, as a page reloaded in a browser does: it finds what
    // it stored at its last preview, in the same render process. A file beside it, shown
    // next, is an origin of its own: a new render process, and none of the first one's storage.
    void sameFileKeepsItsOriginOnly() {
        const QString site = Folder();
        const QByteArray store =
            QByteArray(kPageHead) + "<script>localStorage.setItem('s','" + kMarker +
            "');const o=indexedDB.open('d');o.onupgradeneeded=()=>o.result.createObjectStore('s');"
            "o.onsuccess=()=>{const t=o.result.transaction('s','readwrite');t.objectStore('s')"
            ".put('" +
            kMarker +
            "','k');t.oncomplete=()=>report('stored')};o.onerror=()=>report('no store')"
            "</script></body></html>";
        const QByteArray read =
            QByteArray(kPageHead) +
            "<script>const seen=[String(localStorage.getItem('s'))];const o=indexedDB.open('d');"
            "o.onsuccess=()=>{try{const q=o.result.transaction('s').objectStore('s').get('k');"
            "q.onsuccess=()=>{seen.push(q.result);report(seen.join())};q.onerror=()=>report("
            "seen.join())}catch(e){report(seen.join())}};o.onerror=()=>report(seen.join())"
            "</script></body></html>";
        const auto renderer = [this] {
            return qobject_cast<QWebEngineView*>(View())->page()->renderProcessPid();
        };
        const QString page = site + "pages/page.html";
        QVERIFY(Preview(page, store));
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QString("done:stored"), 20000);
        const qint64 first = renderer();
        QVERIFY(first > 0);

        QVERIFY(Preview(page, read));  // the same file, saved anew
        QTRY_VERIFY_WITH_TIMEOUT(Title().startsWith("done:"), 20000);
        QCOMPARE(renderer(), first);
        QCOMPARE(Title(), "done:" + kMarker + "," + kMarker);

        QVERIFY(Preview(site + "pages/beside.html", read));
        QTRY_VERIFY_WITH_TIMEOUT(Title().startsWith("done:"), 20000);
        QVERIFY2(!Title().contains(kMarker), qPrintable("the other file read: " + Title()));
        QVERIFY(renderer() != first);
    }

    // Nothing a page does reaches a listener on this machine, not even after the user's click:
    // the network is as far.
    void reachesNoListener_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("click");
        QTest::newRow("websocket")
            << "<script>new WebSocket('ws://127.0.0.1:PORT/MARK')</script>" << false;
        QTest::newRow("link after a click")
            << "<a id=a href='http://127.0.0.1:PORT/MARK' style='position:fixed;inset:0'>go</a>"
            << true;
        QTest::newRow("script navigation after a click")
            << "<div style='position:fixed;inset:0' onclick=\"location='http://127.0.0.1:PORT/"
               "MARK'\">go</div>"
            << true;
        QTest::newRow("form after a click")
            << "<form action='http://127.0.0.1:PORT/' method=post><input name=s value=MARK>"
               "<input type=submit style='position:fixed;inset:0'></form>"
            << true;
        // A peer connection's servers on loopback, where the listeners are. Each row makes its
        // offer (CONNECT) with the constructor it takes (PC), of its own window or a frame's.
        const QString offer =
            "const c=new PC({iceServers:[{urls:'SERVER',username:'MARK',"
            "credential:'MARK'}]});c.createDataChannel('d');"
            "c.createOffer().then(o=>c.setLocalDescription(o))";
        const QString udp = "turn:127.0.0.1:UPORT?transport=udp";
        const auto peer = [&](const char* name, const QString& server, const QString& page) {
            QTest::newRow(name) << QString(page).replace("CONNECT", offer).replace("SERVER", server)
                                << false;
        };
        peer("peer connection, TURN over UDP", udp,
             "<script>const PC=RTCPeerConnection;CONNECT</script>");
        peer("peer connection, TURN over TCP", "turn:127.0.0.1:PORT?transport=tcp",
             "<script>const PC=RTCPeerConnection;CONNECT</script>");
        peer("peer connection, STUN", "stun:127.0.0.1:UPORT",
             "<script>const PC=RTCPeerConnection;CONNECT</script>");
        peer("prefixed peer connection", udp,
             "<script>const PC=webkitRTCPeerConnection;CONNECT</script>");
        peer("peer connection of a blank frame", udp,
             "<iframe id=f></iframe><script>const PC=f.contentWindow.RTCPeerConnection;CONNECT"
             "</script>");
        peer("peer connection of a frame made by script", udp,
             "<script>const PC=document.documentElement.appendChild(document.createElement("
             "'iframe')).contentWindow.RTCPeerConnection;CONNECT</script>");
        peer("peer connection in a srcdoc frame", udp,
             "<iframe srcdoc=\"<script>const PC=RTCPeerConnection;CONNECT</script>\"></iframe>");
    }
    void reachesNoListener() {
        QFETCH(QString, body);
        QFETCH(bool, click);
        QObject watch;
        QByteArray heard;
        Listen(watch, heard);
        body.replace("UPORT", QString::number(udp_.localPort()))
            .replace("PORT", QString::number(tcp_.serverPort()))
            .replace("MARK", kMarker);
        const QString path = Folder() + "pages/page.html";
        QVERIFY(Preview(path, QByteArray(kPageHead) + body.toUtf8() + "</body></html>"));
        if (click) {
            QWidget* target = View()->focusProxy() ? View()->focusProxy() : View();
            QTest::qWait(500);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        }
        QTest::qWait(4000);
        QVERIFY2(heard.isEmpty(), heard.constData());
        QCOMPARE(UrlOf(View()), QUrl::fromLocalFile(path));
    }

    // No door of a page leads out: a listener of the test's on loopback hears nothing, the
    // test's own resolver is asked no name of the page's, and no socket is left sending or
    // listening; a peer connection's servers, its candidates, WebTransport, the engine's hints.
    void noWayOut_data() {
        QTest::addColumn<QString>("body");
        const QString pc =
            "<script>const c=new RTCPeerConnection({iceServers:[{urls:'SERVER',"
            "username:'MARK',credential:'MARK'}]});c.createDataChannel('d');"
            "c.createOffer().then(o=>c.setLocalDescription(o))</script>";
        const auto server = [&](const char* name, const char* url) {
            QTest::newRow(name) << QString(pc).replace("SERVER", url);
        };
        server("TURN over TCP on loopback", "turn:127.0.0.1:PORT?transport=tcp");
        server("TURN over UDP on loopback", "turn:127.0.0.1:UPORT?transport=udp");
        server("STUN on loopback", "stun:127.0.0.1:UPORT");
        server("TURN over TCP by name", "turn:MARK.example:PORT?transport=tcp");
        server("TURN over UDP by name", "turn:MARK.example:UPORT?transport=udp");
        server("TURN over TLS by name", "turns:MARK.example:PORT?transport=tcp");
        server("STUN by name", "stun:MARK.example:UPORT");
        // Two connections of the page's that meet: the answer's candidate is a name to look up.
        const QString remote =
            "<script>const a=new RTCPeerConnection(),b=new RTCPeerConnection();"
            "a.createDataChannel('d');(async()=>{await a.setLocalDescription(await "
            "a.createOffer());"
            "await b.setRemoteDescription(a.localDescription);await b.setLocalDescription(await "
            "b.createAnswer());await a.setRemoteDescription(b.localDescription);await "
            "a.addIceCandidate({candidate:'candidate:1 1 udp 2122260223 NAME UPORT typ host',"
            "sdpMid:'0',sdpMLineIndex:0})})().catch(()=>0)</script>";
        QTest::newRow("remote candidate by multicast name")
            << QString(remote).replace("NAME", "MARK.local");
        QTest::newRow("remote candidate by name")
            << QString(remote).replace("NAME", "MARK.example");
        // Local candidates alone, with the constructor of the page or one of its frames (PC).
        const QString local =
            "const c=new PC();c.createDataChannel('d');"
            "c.createOffer().then(o=>c.setLocalDescription(o))";
        const auto candidates = [&](const char* name, const QString& page) {
            QTest::newRow(name) << QString(page).replace("CONNECT", local);
        };
        candidates("local candidates", "<script>const PC=RTCPeerConnection;CONNECT</script>");
        candidates("local candidates, prefixed",
                   "<script>const PC=webkitRTCPeerConnection;CONNECT</script>");
        // The constructor of a frame's first, blank document, with the servers that would reach
        // a listener.
        const QString blank =
            "<iframe id=f></iframe><script>const c=new f.contentWindow."
            "RTCPeerConnection({iceServers:[{urls:'SERVER',username:'MARK',"
            "credential:'MARK'}]});c.createDataChannel('d');c.createOffer()"
            ".then(o=>c.setLocalDescription(o))</script>";
        const QString made = QString(blank)
                                 .replace("<iframe id=f></iframe>", "")
                                 .replace("f.contentWindow",
                                          "(document.body.appendChild("
                                          "document.createElement('iframe'))"
                                          ".contentWindow)");
        for (const auto& [name, url] :
             {std::pair{"TURN over TCP on loopback", "turn:127.0.0.1:PORT?transport=tcp"},
              std::pair{"TURN over UDP on loopback", "turn:127.0.0.1:UPORT?transport=udp"},
              std::pair{"STUN on loopback", "stun:127.0.0.1:UPORT"},
              std::pair{"TURN over TCP by name", "turn:MARK.example:PORT?transport=tcp"},
              std::pair{"STUN by name", "stun:MARK.example:UPORT"}}) {
            QTest::addRow("from a blank frame, %s", name) << QString(blank).replace("SERVER", url);
            QTest::addRow("from a frame made by script, %s", name)
                << QString(made).replace("SERVER", url);
        }
        candidates("local candidates of a removed frame",
                   "<script>const f=document.body.appendChild(document.createElement('iframe'));"
                   "const w=frames[0];const PC=w.RTCPeerConnection;f.remove();CONNECT</script>");
        candidates("local candidates in a srcdoc frame",
                   "<iframe srcdoc=\"<script>const PC=RTCPeerConnection;CONNECT</script>\">"
                   "</iframe>");
        QTest::newRow("WebTransport on loopback")
            << "<script>try{new WebTransport('https://127.0.0.1:UPORT/MARK').ready.catch(()=>0)}"
               "catch(e){}</script>";
        QTest::newRow("WebTransport by name")
            << "<script>try{new WebTransport('https://MARK.example:UPORT/').ready.catch(()=>0)}"
               "catch(e){}</script>";
        QTest::newRow("DNS prefetch") << "<link rel=dns-prefetch href='//MARK.example'>";
        QTest::newRow("preconnect") << "<link rel=preconnect href='https://MARK.example'>"
                                       "<link rel=preconnect href='http://127.0.0.1:PORT'>";
        QTest::newRow("image by name") << "<img src='http://MARK.example/i.png'>";
        QTest::newRow("fetch on loopback")
            << "<script>fetch('http://127.0.0.1:PORT/MARK').catch(()=>0)</script>";
        QTest::newRow("WebSocket by name")
            << "<script>new WebSocket('ws://MARK.example:PORT/')</script>";
    }
    void noWayOut() {
        QFETCH(QString, body);
        const WayOut out = TryEveryWayOut(QString::fromUtf8(kPageHead) + body + "</body></html>",
                                          Folder() + "pages/page.html");
        QVERIFY(out.shown);
        QVERIFY2(out.heard.isEmpty(), out.heard.constData());
        QVERIFY2(out.names.isEmpty(), qPrintable("the resolver was asked " + out.names.join(' ')));
        // In the machine's network, a frame's first, blank document, which gets none of the
        // program's scripts, still has its peer connection make the engine bind a UDP socket
        // (that sends nothing, UDP being off), which no flag of the engine prevents.
        const QByteArray row = QTest::currentDataTag();
        if (inMachineNetwork &&
            (row.startsWith("from a blank frame") || row.startsWith("from a frame made by script")))
            QEXPECT_FAIL("", "a blank frame's peer connection binds a UDP socket", Continue);
        QVERIFY2(out.sockets.isEmpty(), qPrintable("sockets left: " + out.sockets.join(", ")));
    }

    // A page reads a project's settings from a script in another folder (its globals, a
    // function's source, a style sheet's values through its own computed styles), as a
    // browser's file page may, and tries every way out with them: none gets anywhere.
    void secretReachesNothing() {
        const QString site = Folder();
        QVERIFY(mkdir((site + "config").toLocal8Bit(), 0755) == 0);
        QVERIFY(testsupport::WriteFile(site + "config/settings.js",
                                       "var settings = {apiKey: '" + kMarker +
                                           "'};\nfunction key() { return 'k-" + kMarker +
                                           "'; }\n"));
        QVERIFY(
            testsupport::WriteFile(site + "config/theme.css", ":root{--secret:'" + kMarker + "'}"));
        const QString page = QString::fromUtf8(kPageHead) +
                             "<link rel=stylesheet href='../config/theme.css'>"
                             "<script src='../config/settings.js'></script><script>"
                             "const secret=settings.apiKey;"
                             "const css=getComputedStyle(document.documentElement)"
                             ".getPropertyValue('--secret');"
                             "const fn=String(key).includes(secret);"
                             "window.name=secret;sessionStorage.setItem('s',secret);"
                             "for(const url of ['turn:'+secret+'.example:PORT?transport=tcp',"
                             "'turn:127.0.0.1:PORT?transport=tcp','turn:127.0.0.1:UPORT',"
                             "'stun:'+secret+'.example:UPORT']){try{const c=new "
                             "RTCPeerConnection({iceServers:[{urls:url,username:secret,credential:"
                             "secret}]});c.createDataChannel(secret);c.createOffer().then(o=>"
                             "c.setLocalDescription(o))}catch(e){}}"
                             "try{new WebTransport('https://127.0.0.1:UPORT/'+secret).ready"
                             ".catch(()=>0)}catch(e){}"
                             "try{new WebTransport('https://'+secret+'.example:UPORT/').ready"
                             ".catch(()=>0)}catch(e){}"
                             "fetch('http://127.0.0.1:PORT/'+secret).catch(()=>0);"
                             "new WebSocket('ws://127.0.0.1:PORT/'+secret);"
                             "const l=document.createElement('link');l.rel='dns-prefetch';"
                             "l.href='//'+secret+'.example';document.head.append(l);"
                             "document.title='read:'+secret+(fn?' fn':'')+(css.includes(secret)?"
                             "' css':'')</script></body></html>";
        const WayOut out = TryEveryWayOut(page, site + "pages/page.html");
        QVERIFY(out.shown);
        QVERIFY2(out.heard.isEmpty(), out.heard.constData());
        QVERIFY2(out.names.isEmpty(), qPrintable("the resolver was asked " + out.names.join(' ')));
        QVERIFY2(out.sockets.isEmpty(), qPrintable("sockets left: " + out.sockets.join(", ")));
        // What the page learnt, as a file page may, stayed with it.
        QCOMPARE(Title(), "read:" + kMarker + " fn css");
        const QString next = site + "pages/next.html";
        QVERIFY(Preview(next, QByteArray(kPageHead) +
                                  "<script>report(window.name+'|'+sessionStorage.getItem('s')+"
                                  "'|'+history.length)</script></body></html>"));
        QTRY_VERIFY_WITH_TIMEOUT(Title().startsWith("done:"), 20000);
        QVERIFY2(!Title().contains(kMarker), qPrintable("the next page read: " + Title()));
    }

    // Nothing one page puts in its window's name reaches the page shown next, whether another
    // file or the same one again, even when it puts it there as it goes.
    void nameNotCarried_data() {
        QTest::addColumn<bool>("sameFile");
        QTest::newRow("another file") << false;
        QTest::newRow("the same file again") << true;
    }
    void nameNotCarried() {
        QFETCH(bool, sameFile);
        const QString site = Folder();
        const QByteArray page = QByteArray(kPageHead) +
                                "<script>const was=window.name;window.name='" + kMarker +
                                "';onpagehide=()=>{window.name='" + kMarker +
                                "'};report('was ['+was+']')</script></body></html>";
        QVERIFY(Preview(site + "pages/first.html", page));
        QTRY_COMPARE_WITH_TIMEOUT(Title(), QString("done:was []"), 20000);
        QVERIFY(Preview(site + (sameFile ? "pages/first.html" : "outside/second.html"), page));
        QTRY_VERIFY_WITH_TIMEOUT(Title().startsWith("done:"), 20000);
        QCOMPARE(Title(), QString("done:was []"));
    }

private:
    // A row for each route, decoy and page; with `openOnly`, for the routes an open page reads.
    static void RouteRows(bool openOnly) {
        QTest::addColumn<QString>("decoyExtension");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("pageName");
        for (const Route& route : kRoutes)
            for (const char* where : {"beside", "outside"})
                for (const char* page : {"page.html", "page"})
                    if (route.openPageReads || !openOnly)
                        QTest::addRow("%s, %s, %s", route.name, where, page)
                            << route.decoyExtension << route.body << where << page;
    }
    // Writes the row's probe in a new site: its decoy beside the page or in another folder, the
    // frame and the worker script that read it, and the page itself; the page's path, or none
    // where a file could not be written.
    QString WriteProbe() {
        QFETCH(QString, decoyExtension);
        QFETCH(QString, body);
        QFETCH(QString, where);
        QFETCH(QString, pageName);
        const QString site = Folder();
        const QString decoyName = "secret." + decoyExtension;
        const QString decoy =
            where == "beside" ? site + "pages/" + decoyName : site + "outside/" + decoyName;
        const QString relative = where == "beside" ? decoyName : "../outside/" + decoyName;
        QString page = QString::fromUtf8(kPageHead) + body + "</body></html>";
        page.replace("READ_PIXEL", kReadPixel)
            .replace("READ_RULES", kReadRules)
            .replace("DECOY", relative)
            .replace("ABS", decoy)
            .replace("HOST", "'+location.host+'");
        const QString path = site + "pages/" + pageName;
        const bool written =
            testsupport::WriteFile(decoy, DecoyBytes(decoyExtension)) &&
            testsupport::WriteFile(
                site + "pages/reader.html",
                QByteArray(kPageHead) + "<script>req('" + relative.toUtf8() +
                    "').then(t=>parent.postMessage(t,'*'))</script></body></html>") &&
            testsupport::WriteFile(site + "pages/reader.js",
                                   "try{importScripts('" + relative.toUtf8() +
                                       "');postMessage(self.secret)}catch(e){postMessage("
                                       "'blocked')}") &&
            testsupport::WriteFile(path, page.toUtf8());
        return written ? path : QString();
    }
    // Whether a probe's title holds what it read of a decoy.
    static bool ReadDecoy(const QString& title) {
        return title.contains(kMarker) || title.contains(kDecoyColour.name().mid(1));
    }
    // An engine page that lets a file page read every file, on a profile of its own that
    // keeps nothing: none of the preview's guards. Made after the preview's engine, which
    // makes the program's schemes known before the engine starts.
    QWebEnginePage& OpenPage() {
        if (!openPage_) {
            Form().WebBrowser1->Activate();
            openProfile_ = std::make_unique<QWebEngineProfile>();
            openPage_ = std::make_unique<QWebEnginePage>(openProfile_.get());
            QWebEngineSettings* settings = openPage_->settings();
            for (const auto open :
                 {QWebEngineSettings::LocalContentCanAccessFileUrls,
                  QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                  QWebEngineSettings::AllowRunningInsecureContent,
                  QWebEngineSettings::PluginsEnabled, QWebEngineSettings::JavascriptEnabled})
                settings->setAttribute(open, true);
        }
        return *openPage_;
    }

    // What got out of a page: what the listeners heard, the names the resolver was asked with
    // the marker in them, the sockets left sending datagrams or listening; and whether the
    // page was shown at all.
    struct WayOut {
        bool shown = false;
        QByteArray heard;
        QStringList names;
        QStringList sockets;
    };

    // Shows `page` (PORT and UPORT put in: a TCP and a UDP listener on loopback; MARK: the
    // marker) at `path`, and watches every way out for 4 s.
    WayOut TryEveryWayOut(QString page, const QString& path) {
        WayOut out;
        QObject watch;
        Listen(watch, out.heard);
        page.replace("UPORT", QString::number(udp_.localPort()))
            .replace("PORT", QString::number(tcp_.serverPort()))
            .replace("MARK", kMarker);
        Form().WebBrowser1->Activate();
        const std::set<HeldSocket> before = UdpAndListeningSockets();
        testsupport::TakeResolvedNames();
        if (!Preview(path, page.toUtf8()))
            return out;
        out.shown = true;
        QTest::qWait(4000);
        // The test's resolver sees the engine's lookups only where the engine's network runs in
        // this process: a network service of its own would make a silent watch.
        for (const auto& [pid, name] : ProcessesUnder()) {
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (command.open(QIODevice::ReadOnly) &&
                command.readAll().contains("network.mojom.NetworkService")) {
                qWarning(
                    "the engine resolves in a process of its own: the resolver is not watched");
                out.shown = false;
            }
        }
        for (const QString& name : testsupport::TakeResolvedNames())
            if (name.contains(kMarker))
                out.names << name;
        for (const HeldSocket& socket : UdpAndListeningSockets())
            if (!before.count(socket) && socket.inode != InodeOf(tcp_.socketDescriptor()) &&
                socket.inode != InodeOf(udp_.socketDescriptor()))
                out.sockets << QString::fromStdString(socket.what);
        return out;
    }
    static unsigned long InodeOf(qintptr descriptor) {
        struct stat info {};
        return fstat(int(descriptor), &info) == 0 ? info.st_ino : 0;
    }
    // What the listeners hear while `watch` lives, into `heard`: connections, what comes over
    // them, datagrams.
    void Listen(QObject& watch, QByteArray& heard) {
        connect(&tcp_, &QTcpServer::newConnection, &watch, [this, &heard, &watch] {
            while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
                heard += "connection;";
                connect(socket, &QTcpSocket::readyRead, &watch,
                        [&heard, socket] { heard += socket->readAll(); });
            }
        });
        connect(&udp_, &QUdpSocket::readyRead, &watch, [this, &heard] {
            while (udp_.hasPendingDatagrams())
                heard += "datagram;" + udp_.receiveDatagram().data().left(64).toHex() + ";";
        });
    }
    QColor ColourAt(QPoint point) const {
        const QPoint global = View()->mapToGlobal(point);
        const QImage pixel =
            QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
        return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
    }
    // A new site folder with "pages" and "outside" in it.
    QString Folder() {
        const QString folder = PagesFolder() + "/site " + QString::number(++folders_) + "/";
        return mkdir(folder.toLocal8Bit(), 0755) == 0 &&
                       mkdir((folder + "pages").toLocal8Bit(), 0755) == 0 &&
                       mkdir((folder + "outside").toLocal8Bit(), 0755) == 0
                   ? folder
                   : QString();
    }
    QString Title() const { return View()->property("title").toString(); }

    // Writes the page and shows it as the preview does; true once its load has ended, whether
    // the page loaded or not.
    bool Preview(const QString& path, const QByteArray& page) {
        return testsupport::WriteFile(path, page) && Show(path.toStdString()).ended;
    }

    int folders_ = 0;
    QTcpServer tcp_;
    QUdpSocket udp_;
    std::unique_ptr<QWebEngineProfile> openProfile_;
    std::unique_ptr<QWebEnginePage> openPage_;
};

int main(int argc, char** argv) {
    machineTcp = LoopbackSocket(SOCK_STREAM);
    machineUdp = LoopbackSocket(SOCK_DGRAM);
    machineNetwork = NetworkOf("self");
    bool broken = false;
    framework::PreviewNetwork(!inMachineNetwork).Enter(broken);
    if (broken)
        return 1;
    return RunOnBrowserEngine<PageGuardTest>(argc, argv);
}

#include "PageGuardTest.moc"
