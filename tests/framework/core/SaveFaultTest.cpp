// The save under a failing system call: every call that each way of the save makes fails in
// turn, with the errors that fit it, and each time the file is what the box says (old, new, or
// damaged with its old bytes in the copy the box names), nothing is left that the box doesn't
// name, and the box says it in the save's own texts. `--full` runs every error of every call,
// and two calls in a row failing, instead of one error a call.
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "CallFaults.h"
#include "Errors.h"
#include "FileBytes.h"
#include "FileSave.h"
#include "Files.h"
#include "SaveCopies.h"
#include "TestFiles.h"

using testsupport::faults::Fault;

namespace {

using testsupport::Entries;

const std::string kOldPage = "<p>the old page, which must survive</p>\r\n";
const std::string kNewPage =
    "<html>\r\n<p>the new page, longer than the old one</p>\r\n</html>\r\n";

enum class Way { kRename, kInPlace, kNewFile, kPipe };

// How a save ends when one call fails.
enum class End {
    kNew,           // saved, nothing to say
    kUnsynced,      // saved, but the folder not synced: "may not survive a power cut"
    kNotCreated,    // old, "Cannot create file" with the file's path
    kCopyNotMade,   // old, "Cannot create file" with the copy's path
    kNotWritten,    // old, "Stream write error"
    kDamaged,       // neither: the copy named holds the old bytes
    kNewIfLinked,   // a second way of linking a descriptor, which the system may allow: kNew
                    // where it does, else kNotCreated
    kCopyIfLinked,  // the same for the copy's name: kNew or kCopyNotMade
};

struct WayRow {
    const char* name;
    Way way;
    bool noUnnamedFiles;
};

const WayRow kWays[] = {
    {"rename", Way::kRename, false},
    {"in place", Way::kInPlace, false},
    {"new file", Way::kNewFile, false},
    {"pipe", Way::kPipe, false},
    {"rename, no unnamed files", Way::kRename, true},
    {"in place, no unnamed files", Way::kInPlace, true},
    {"new file, no unnamed files", Way::kNewFile, true},
};

std::string Read(const std::string& path) {
    try {
        return testsupport::ReadFileBytes(path);
    } catch (const framework::Exception& error) {
        return "unreadable: " + error.Message();
    }
}

// A folder with the file of one way in it and a cache folder of its own.
class Scene {
public:
    explicit Scene(Way way) : way_(way) {
        dir_ = root_.path().toStdString();
        target_ = dir_ + "/work/page.html";
        QVERIFY(::mkdir((dir_ + "/work").c_str(), 0755) == 0);
        QVERIFY(::setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1) == 0);
        if (way == Way::kRename || way == Way::kInPlace) {
            testsupport::Write(target_, kOldPage);
            QVERIFY(::chmod(target_.c_str(), 0640) == 0);
        }
        if (way == Way::kInPlace)
            QVERIFY(::link(target_.c_str(), (dir_ + "/work/other-name.html").c_str()) == 0);
        if (way == Way::kPipe) {
            QVERIFY(::mkfifo(target_.c_str(), 0644) == 0);
            reader_ = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(reader_ >= 0);
        }
    }
    ~Scene() {
        if (reader_ >= 0)
            ::close(reader_);
    }

    const std::string& target() const { return target_; }
    std::string work() const { return dir_ + "/work"; }
    Way way() const { return way_; }

    // The save's error, empty when it succeeded.
    std::string Save(std::vector<Fault> faults, bool noUnnamedFiles,
                     std::vector<std::string>* calls = nullptr) {
        std::string error;
        testsupport::faults::Start(std::move(faults), noUnnamedFiles);
        try {
            framework::WriteFileReplacing(target_, kNewPage);
        } catch (const framework::Exception& raised) {
            error = raised.Message();
        }
        std::vector<std::string> made = testsupport::faults::Stop();
        if (calls)
            *calls = std::move(made);
        return error;
    }

    // What the file holds now: for a pipe, what its reader gets.
    std::string Bytes() const {
        if (way_ != Way::kPipe)
            return ::access(target_.c_str(), F_OK) == 0 ? Read(target_) : "no file";
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<size_t>(n));
        return got;
    }

private:
    testsupport::TemporaryFolder root_;
    Way way_;
    std::string dir_;
    std::string target_;
    int reader_ = -1;
};

// Each call of each way, as "function#n", with how the save ends when it fails (with ENOSPC,
// EIO or EDQUOT alike).
using EndOfCalls = std::map<std::string, End>;

EndOfCalls Ends(const WayRow& row, int parents) {
    using enum End;
    // The steps every way begins with: the link followed, the file opened and looked at.
    const EndOfCalls start = {{"lstat#1", kNew}, {"open#1", kNotCreated}};
    // The folder synced once the new file has its name, and the copies of the file looked for.
    const auto named = [](int open, int fsync, int opendir) {
        return EndOfCalls{{"open#" + std::to_string(open), kUnsynced},
                          {"fsync#" + std::to_string(fsync), kUnsynced},
                          {"opendir#" + std::to_string(opendir), kNew}};
    };
    const auto join = [](std::initializer_list<EndOfCalls> parts) {
        EndOfCalls all;
        for (const EndOfCalls& part : parts)
            all.insert(part.begin(), part.end());
        return all;
    };
    // Any failure while the new file takes the old one's identity: written in place instead.
    const EndOfCalls identity = {
        {"fstat#2", kNew},        {"fchmod#1", kNew},        {"flistxattr#1", kNew},
        {"flistxattr#2", kNew},   {"flistxattr#3", kNew},    {"flistxattr#4", kNew},
        {"fstat#3", kNew},        {"pwrite#1", kNotWritten}, {"fdatasync#1", kNotWritten},
        {"fstat#1", kNotCreated}, {"statx#1", kNew}};
    // The copies' folder and its parents made; with `unnamed` opens the copy's unnamed file
    // (and, without unnamed files, the hidden one) and syncs of the records' folder, and the
    // end of a save in place after the copy has its name.
    const auto inPlace = [parents](bool unnamed) {
        const int o = unnamed ? 0 : 1;  // one open more where the unnamed file is refused
        EndOfCalls ends = {{"fstat#1", kNotCreated},     {"open#2", kNew},
                           {"opendir#1", kNew},          {"chmod#1", kCopyNotMade},
                           {"chmod#2", kCopyNotMade},    {"chmod#3", kCopyNotMade},
                           {"open#3", kCopyNotMade},     {"fsync#1", kCopyNotMade},
                           {"open#4", kCopyNotMade},     {"fsync#2", kCopyNotMade},
                           {"open#5", kCopyNotMade},     {"fsync#3", kCopyNotMade},
                           {"open#6", kCopyNotMade},     {"copy_file_range#1", kNew},
                           {"fdatasync#1", kNotWritten}, {"symlink#1", kCopyNotMade},
                           {"getrlimit#1", kNew},        {"fallocate#1", kNotWritten},
                           {"pwrite#1", kNotWritten},    {"ftruncate#1", kNotWritten},
                           {"fdatasync#2", kNotWritten}, {"unlink#1", kNew},
                           {"unlink#2", kNew},           {"opendir#2", kNew},
                           {"opendir#3", kNew}};
        // The folders on the way to the copies', which exist, then the three made.
        for (int n = 1; n <= parents + 3; ++n)
            ends["mkdir#" + std::to_string(n)] = kCopyNotMade;
        const auto at = [o](int n) { return std::to_string(n + o); };
        if (!unnamed)
            ends["open#7"] = kCopyNotMade;     // the hidden file of the copy
        ends["open#" + at(7)] = kCopyNotMade;  // the records' folder synced
        ends["fsync#4"] = kCopyNotMade;
        ends[unnamed ? "linkat#1" : "renameat2#1"] = unnamed ? kCopyIfLinked : kCopyNotMade;
        ends["open#" + at(8)] = kNotWritten;  // the copies' folder synced
        ends["fsync#5"] = kNotWritten;
        ends["open#" + at(9)] = kNew;  // both folders synced after the copy is gone, tried twice
        ends["fsync#6"] = kNew;
        ends["open#" + at(10)] = kNew;
        ends["fsync#7"] = kNew;
        return ends;
    };
    const std::map<std::string, EndOfCalls> ends = {
        {"rename", join({start,
                         identity,
                         {{"open#2", kNew}, {"linkat#1", kNewIfLinked}, {"rename#1", kNotCreated}},
                         named(3, 1, 1)})},
        {"rename, no unnamed files",
         join({start,
               identity,
               {{"open#2", kNew}, {"open#3", kNew}, {"rename#1", kNotCreated}},
               named(4, 1, 1)})},
        {"in place", join({start, inPlace(true)})},
        {"in place, no unnamed files", join({start, inPlace(false)})},
        {"new file", join({start,
                           {{"open#2", kNotCreated},
                            {"pwrite#1", kNotWritten},
                            {"fdatasync#1", kNotWritten},
                            {"linkat#1", kNewIfLinked}},
                           named(3, 1, 1)})},
        {"new file, no unnamed files", join({start,
                                             {{"open#2", kNotCreated},
                                              {"open#3", kNotCreated},
                                              {"pwrite#1", kNotWritten},
                                              {"fdatasync#1", kNotWritten},
                                              {"renameat2#1", kNotCreated}},
                                             named(4, 1, 1)})},
        {"pipe", join({start,
                       {{"fstat#1", kNotCreated},
                        {"fcntl#1", kNotWritten},
                        {"fcntl#2", kNotWritten},
                        {"write#1", kNotWritten},
                        {"opendir#1", kNew}}})},
    };
    return ends.at(row.name);
}

// The errors that fit a call: what a write, a sync, a naming or any other call fails with.
std::vector<int> FittingErrors(const std::string& function) {
    using testsupport::faults::kShort;
    if (function == "pwrite" || function == "write" || function == "copy_file_range")
        return {ENOSPC, EDQUOT, EIO, kShort, EINTR};
    if (function == "fdatasync" || function == "fsync" || function == "fallocate" ||
        function == "open" || function == "linkat" || function == "renameat2" ||
        function == "rename" || function == "link" || function == "symlink" ||
        function == "mkdir") {
        return {ENOSPC, EDQUOT, EIO, EINTR};
    }
    return {EIO, EINTR};
}

// One row of the table: a way, the faults, and how the save must end.
struct Row {
    const WayRow* way;
    std::vector<Fault> faults;
    End end;
    bool leftover = false;  // the box goes on to name what the save could not clean up
};

bool gFull = false;  // --full: every error of every call, and two calls in a row

std::string Text(int error) {
    return framework::SystemErrorText(error);
}

// Whether this process may link an unnamed file by its descriptor alone, as root may and, on
// newer systems, the file's opener.
bool LinksByDescriptor() {
    testsupport::TemporaryFolder folder;
    const std::string dir = folder.path().toStdString();
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const bool linked =
        fd >= 0 && ::linkat(fd, "", AT_FDCWD, (dir + "/probe").c_str(), AT_EMPTY_PATH) == 0;
    if (fd >= 0)
        ::close(fd);
    return linked;
}

// The end a row expects on this machine.
End Resolved(End end) {
    static const bool linked = LinksByDescriptor();
    if (end == End::kNewIfLinked)
        return linked ? End::kNew : End::kNotCreated;
    if (end == End::kCopyIfLinked)
        return linked ? End::kNew : End::kCopyNotMade;
    return end;
}

// Folders on the way to `path` that the save finds there already.
int ParentsOf(const std::string& path) {
    return static_cast<int>(std::count(path.begin(), path.end(), '/'));
}

// What the save left: the file's bytes and every entry beside it and in the copies' folders.
struct EndState {
    std::string box;
    std::string bytes;
    mode_t mode = 0;
    QStringList beside;  // entries of the file's folder the save added
    QStringList copies;  // full paths, the records' among them
};

// The promise every save makes: the box says what happened, and names whatever it left.
// Empty when kept, else what broke it.
QString BrokenPromise(const Scene& scene, const EndState& state) {
    const std::string& box = state.box;
    const bool isNew = state.bytes == kNewPage;
    const std::string old = scene.way() == Way::kNewFile ? "no file"
                            : scene.way() == Way::kPipe  ? std::string()
                                                         : kOldPage;
    const bool saved = box.empty() || box.starts_with("File \"" + scene.target() + "\" saved");
    const auto damaged = box.find("is damaged; its old bytes are in \"");
    if (saved && !isNew)
        return "the box says saved, the file holds: " + QString::fromStdString(state.bytes);
    if (!saved && damaged == std::string::npos && scene.way() != Way::kPipe && state.bytes != old) {
        return "the box says not saved, the file holds: " + QString::fromStdString(state.bytes);
    }
    if (damaged != std::string::npos) {
        const auto start = damaged + std::strlen("is damaged; its old bytes are in \"");
        const std::string copy = box.substr(start, box.find('"', start) - start);
        if (Read(copy) != kOldPage)
            return "the copy the box names holds no old bytes: " + QString::fromStdString(copy);
    }
    if (scene.way() == Way::kNewFile && isNew && state.mode != 0644)
        return "the new file's mode is " + QString::number(state.mode, 8);
    for (const QString& left : state.beside + state.copies) {
        const std::string path = left.toStdString();
        // A kept copy's record goes with the copy the box names.
        const std::string ofCopy = framework::SaveCopiesFolder() + "/" + framework::NameOf(path);
        const bool isRecord = path.starts_with(framework::save::RecordsFolder() + "/");
        if (box.find('"' + path + '"') == std::string::npos &&
            !(isRecord && box.find('"' + ofCopy + '"') != std::string::npos)) {
            return "left unnamed: " + left;
        }
    }
    return {};
}

EndState Run(Scene& scene, const std::vector<Fault>& faults, bool noUnnamedFiles) {
    const QStringList before = Entries(scene.work());
    EndState state;
    state.box = scene.Save(faults, noUnnamedFiles);
    state.bytes = scene.Bytes();
    struct stat st {};
    if (::stat(scene.target().c_str(), &st) == 0)
        state.mode = st.st_mode & 07777;
    for (const QString& entry : Entries(scene.work())) {
        if (!before.contains(entry) && entry != "page.html")
            state.beside << QString::fromStdString(scene.work() + "/") + entry;
    }
    for (const std::string& folder :
         {framework::SaveCopiesFolder(), framework::save::RecordsFolder()}) {
        for (const QString& entry : Entries(folder))
            state.copies << QString::fromStdString(folder + "/") + entry;
    }
    return state;
}

// The box the row expects, or its start where it goes on with the files it names.
std::string ExpectedBox(const Scene& scene, End end, int error) {
    const std::string file = '"' + scene.target() + '"';
    switch (end) {
        case End::kNew:
            return {};
        case End::kUnsynced:
            return "File " + file + " saved, but may not survive a power cut. " + Text(error);
        case End::kNotCreated:
            return "Cannot create file " + file + ". " + Text(error);
        case End::kCopyNotMade:
            return "Cannot create file \"" + framework::SaveCopiesFolder() + "/page.html\". " +
                   Text(error);
        case End::kNotWritten:
            return "Stream write error";
        case End::kDamaged:
            return "File " + file + " is damaged; its old bytes are in \"" +
                   framework::SaveCopiesFolder() + "/page.html.";
        default:
            return "not an end";
    }
}

QString Describe(const std::vector<Fault>& faults) {
    QStringList parts;
    for (const Fault& fault : faults) {
        const QString error = fault.error == testsupport::faults::kShort
                                  ? "short"
                                  : QString::fromStdString(Text(fault.error));
        parts << QString("%1#%2 %3%4")
                     .arg(QString::fromStdString(fault.function))
                     .arg(fault.nth)
                     .arg(error)
                     .arg(fault.times > 1 ? QString(" x%1").arg(fault.times) : QString());
    }
    return parts.join(", ");
}

}  // namespace

Q_DECLARE_METATYPE(Row)

class SaveFaultTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        std::setlocale(LC_MESSAGES, "C");
        ::umask(022);
    }

    void everyCallFails_data() {
        QTest::addColumn<Row>("row");
        QTest::addColumn<bool>("exact");  // false: only the promise is checked
        QTest::addColumn<bool>("known");  // false: a call of the save that the table lacks
        int rows = 0;
        for (const WayRow& way : kWays) {
            std::vector<std::string> calls;
            int parents = 0;
            {
                Scene scene(way.way);
                parents = ParentsOf(scene.work());  // its cache is a sibling of the work folder
                if (scene.Save({}, way.noUnnamedFiles, &calls) != std::string())
                    QFAIL(way.name);
            }
            const EndOfCalls ends = Ends(way, parents);
            std::map<std::string, int> seen;
            for (const std::string& function : calls) {
                const int nth = ++seen[function];
                const std::string call = function + "#" + std::to_string(nth);
                const auto found = ends.find(call);
                // A call the table doesn't know is failed all the same, then reported.
                const bool known = found != ends.end();
                const End expected = known ? found->second : End::kNew;
                std::vector<int> errors = FittingErrors(function);
                if (!gFull) {  // one failing error a call, in turn, and the short write
                    const int pick = errors[static_cast<size_t>(rows) % (errors.size() - 1)];
                    const bool writes = errors.back() == EINTR && errors.size() == 5;
                    errors = writes ? std::vector<int>{pick, testsupport::faults::kShort}
                                    : std::vector<int>{pick};
                }
                for (const int error : errors) {
                    const bool passes = error == EINTR || error == testsupport::faults::kShort;
                    AddRow({&way, {{function, nth, error}}, passes ? End::kNew : expected}, true,
                           known);
                    ++rows;
                    if (gFull && !passes)  // the same call failing again when tried again
                        AddRow({&way, {{function, nth, error, 2}}, expected}, false, known);
                }
            }
        }
        AddSpecialRows();
    }
    void everyCallFails() {
        QFETCH(Row, row);
        QFETCH(bool, exact);
        QFETCH(bool, known);
        Scene scene(row.way->way);
        const EndState state = Run(scene, row.faults, row.way->noUnnamedFiles);
        const QString broken = BrokenPromise(scene, state);
        QVERIFY2(broken.isEmpty(), qPrintable("broke a promise: " + broken +
                                              "; the box: " + QString::fromStdString(state.box)));
        QVERIFY2(known, "a call of the save that the table has no end for");
        if (!exact)
            return;
        const End end = Resolved(row.end);
        const std::string box = ExpectedBox(scene, end, row.faults.front().error);
        if (end == End::kDamaged || row.leftover) {
            QVERIFY2(state.box.starts_with(box) && state.box.size() > box.size(),
                     state.box.c_str());
        } else {
            QCOMPARE(QString::fromStdString(state.box), QString::fromStdString(box));
        }
        if (!row.leftover)  // else the promise holds that whatever is left is named
            QCOMPARE(state.beside.isEmpty() && state.copies.isEmpty(), end != End::kDamaged);
    }

private:
    static void AddRow(const Row& row, bool exact, bool known = true) {
        QTest::addRow("%s: %s", row.way->name, qPrintable(Describe(row.faults)))
            << row << (exact && known) << known;
    }

    // Two calls failing, each a cause of its own: a clean-up that fails twice, a write whose
    // undoing fails too.
    static void AddSpecialRows() {
        using enum End;
        const WayRow* rename = &kWays[0];
        const WayRow* inPlace = &kWays[1];
        const WayRow* hiddenRename = &kWays[4];
        const std::vector<Row> rows = {
            // The rename fails and so does removing the file named for it.
            {rename, {{"rename", 1, EIO}, {"unlink", 1, EIO, 2}}, kNotCreated, true},
            {hiddenRename, {{"rename", 1, EIO}, {"unlink", 1, EIO, 2}}, kNotCreated, true},
            // The copy of the old bytes can't be removed after the save.
            {inPlace, {{"unlink", 2, EIO, 2}}, kNew, true},
            // The record can't be removed twice: the look for the file's copies after the save
            // removes it, as a record without its copy.
            {inPlace, {{"unlink", 1, EIO, 2}}, kNew},
            // Neither copies' folder can be synced after the removal.
            {inPlace, {{"fsync", 6, EIO, 2}}, kNew, true},
            // The write fails, and so does putting the old bytes back.
            {inPlace, {{"pwrite", 1, EIO}, {"ftruncate", 1, EIO}}, kDamaged},
            {inPlace, {{"pwrite", 1, ENOSPC}, {"fdatasync", 2, EIO}}, kDamaged},
            {inPlace,
             {{"ftruncate", 1, EIO}, {"copy_file_range", 2, EIO}, {"pread", 1, EIO}},
             kDamaged},
        };
        for (const Row& row : rows)
            AddRow(row, true);
    }
};

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0)
            gFull = true;
        else
            args.push_back(argv[i]);
    }
    QCoreApplication app(argc, argv);
    SaveFaultTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, static_cast<int>(args.size()), args.data());
}

#include "SaveFaultTest.moc"
