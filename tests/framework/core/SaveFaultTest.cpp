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
    testsupport::faults::Lacks lacks;  // what the file systems lack
};

const WayRow kWays[] = {
    {"rename", Way::kRename, {}},
    {"in place", Way::kInPlace, {}},
    {"new file", Way::kNewFile, {}},
    {"pipe", Way::kPipe, {}},
    {"rename, no unnamed files", Way::kRename, {true, false}},
    {"in place, no unnamed files", Way::kInPlace, {true, false}},
    {"new file, no unnamed files", Way::kNewFile, {true, false}},
    {"new file, no unnamed files nor links", Way::kNewFile, {true, true}},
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
    std::string Save(std::vector<Fault> faults, testsupport::faults::Lacks lacks,
                     std::vector<testsupport::faults::Call>* calls = nullptr) {
        std::string error;
        testsupport::faults::Start(std::move(faults), lacks);
        try {
            framework::WriteFileReplacing(target_, kNewPage);
        } catch (const framework::Exception& raised) {
            error = raised.Message();
        }
        std::vector<testsupport::faults::Call> made = testsupport::faults::Stop();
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

// Each call of each way, as "step: function#n" (the n-th call of the function within that step
// of the save), with how the save ends when it fails (with ENOSPC, EIO or EDQUOT alike).
using EndOfCalls = std::map<std::string, End>;

// The ends of the calls of one step: each call's function and place in the step, with its end.
EndOfCalls Step(const std::string& step, std::initializer_list<std::pair<const char*, End>> calls) {
    EndOfCalls ends;
    std::map<std::string, int> nth;
    for (const auto& [function, end] : calls)
        ends[step + ": " + function + "#" + std::to_string(++nth[function])] = end;
    return ends;
}

EndOfCalls Join(std::initializer_list<EndOfCalls> parts) {
    EndOfCalls all;
    for (const EndOfCalls& part : parts)
        all.insert(part.begin(), part.end());
    return all;
}

// The folders on the way to one of the cache's, `parents` of them there already, then `made`
// made, each made one's mode set and its parent synced: every call ending as `end`.
EndOfCalls CacheFolders(const std::string& step, int parents, int made, End end) {
    EndOfCalls ends;
    for (int n = 1; n <= parents + made; ++n)
        ends[step + ": mkdir#" + std::to_string(n)] = end;
    for (int n = 1; n <= made; ++n) {
        for (const char* call : {"chmod", "open", "fsync"})
            ends[step + ": " + call + "#" + std::to_string(n)] = end;
    }
    return ends;
}

EndOfCalls Ends(const WayRow& row, int parents) {
    using enum End;
    const bool hidden = row.lacks.unnamedFiles;
    // The link followed, the file opened and looked at.
    const EndOfCalls look = Step("look", {{"lstat", kNew}, {"open", kNotCreated}});
    const EndOfCalls looked = Step("look", {{"fstat", kNotCreated}});
    // Once the new file has its name its folder is synced; then the file's copies looked for.
    const EndOfCalls named =
        Join({Step("folder synced", {{"open", kUnsynced}, {"fsync", kUnsynced}}),
              Step("copies of the file", {{"opendir", kNew}})});
    // The new file made: unnamed, or where it can't be, hidden, the hidden files of cut saves
    // swept first, and recorded (which nothing depends on).
    const auto newFile = [&](End unmade) {
        if (!hidden)
            return Step("new file", {{"open", unmade}});
        return Join({Step("new file", {{"open", unmade}, {"open", unmade}}),
                     Step("hidden files swept", {{"opendir", kNew}}),
                     CacheFolders("hidden file recorded", parents, 2, kNew),
                     Step("hidden file recorded", {{"symlink", kNew}})});
    };
    const EndOfCalls written = Step("write", {{"pwrite", kNotWritten}, {"fdatasync", kNotWritten}});
    // Any failure while the new file takes the old one's identity: written in place instead.
    const EndOfCalls identity = Step("identity", {{"fstat", kNew},
                                                  {"fchmod", kNew},
                                                  {"flistxattr", kNew},
                                                  {"flistxattr", kNew},
                                                  {"flistxattr", kNew},
                                                  {"flistxattr", kNew},
                                                  {"fstat", kNew}});
    // The named new file's record goes, which nothing depends on.
    const EndOfCalls unrecorded = hidden ? Step("name", {{"unlink", kNew}}) : EndOfCalls();
    // The old bytes copied, and their copy named after its record, synced.
    const EndOfCalls copy =
        Join({Step("sweep", {{"opendir", kNew}}),
              CacheFolders("copies folder", parents, 3, kCopyNotMade),
              hidden ? Step("copy", {{"open", kNew},          // the file opened again for reading
                                     {"open", kCopyNotMade},  // the unnamed file refused
                                     {"open", kCopyNotMade},  // the hidden one
                                     {"open", kCopyNotMade},  // the records' folder synced
                                     {"open", kNotWritten},   // the copies' folder synced
                                     {"copy_file_range", kNew},
                                     {"fdatasync", kNotWritten},
                                     {"symlink", kCopyNotMade},
                                     {"fsync", kCopyNotMade},
                                     {"renameat2", kCopyNotMade},
                                     {"fsync", kNotWritten}})
                     : Step("copy", {{"open", kNew},
                                     {"open", kCopyNotMade},
                                     {"open", kCopyNotMade},
                                     {"open", kNotWritten},
                                     {"copy_file_range", kNew},
                                     {"fdatasync", kNotWritten},
                                     {"symlink", kCopyNotMade},
                                     {"fsync", kCopyNotMade},
                                     {"linkat", kCopyIfLinked},
                                     {"fsync", kNotWritten}})});
    const EndOfCalls inPlace = Join(
        {copy, Step("reserve", {{"getrlimit", kNew}, {"fallocate", kNotWritten}}),
         Step("write",
              {{"pwrite", kNotWritten}, {"ftruncate", kNotWritten}, {"fdatasync", kNotWritten}}),
         // The copy and its record removed, both folders synced, tried twice.
         Step("copy removed", {{"unlink", kNew},
                               {"unlink", kNew},
                               {"open", kNew},
                               {"fsync", kNew},
                               {"open", kNew},
                               {"fsync", kNew}}),
         Step("copies of the file", {{"opendir", kNew}, {"opendir", kNew}})});
    const std::map<std::string, EndOfCalls> ends = {
        {"rename",
         Join({look, looked, Step("look", {{"statx", kNew}}), newFile(kNew), identity, written,
               Step("name", {{"linkat", kNewIfLinked}, {"rename", kNotCreated}}), named})},
        {"rename, no unnamed files",
         Join({look, looked, Step("look", {{"statx", kNew}}), newFile(kNew), identity, written,
               Step("name", {{"rename", kNotCreated}}), unrecorded, named})},
        {"in place", Join({look, looked, inPlace})},
        {"in place, no unnamed files", Join({look, looked, inPlace})},
        {"new file", Join({look, newFile(kNotCreated), written,
                           Step("name", {{"linkat", kNewIfLinked}}), named})},
        {"new file, no unnamed files",
         Join({look, newFile(kNotCreated), written, Step("name", {{"renameat2", kNotCreated}}),
               unrecorded, named})},
        // Neither a rename that keeps an existing name nor a link names the hidden file: it goes,
        // and the file is made under its own name.
        {"new file, no unnamed files nor links",
         Join({look, newFile(kNotCreated), written,
               // The hidden file removed, then its record.
               Step("name", {{"renameat2", kNotCreated},
                             {"link", kNotCreated},
                             {"unlink", kNew},
                             {"unlink", kNew}}),
               Step("own name",
                    {{"open", kNotCreated}, {"pwrite", kNotWritten}, {"fdatasync", kNotWritten}}),
               named})},
        {"pipe",
         Join({look, looked,
               Step("device",
                    {{"fcntl", kNotWritten}, {"fcntl", kNotWritten}, {"write", kNotWritten}}),
               Step("copies of the file", {{"opendir", kNew}})})},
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
    // A file made under its own name that can't be removed again is named as left.
    const bool leftNamed =
        box.find("Cannot remove file \"" + scene.target() + "\"") != std::string::npos;
    if (!saved && damaged == std::string::npos && scene.way() != Way::kPipe && !leftNamed &&
        state.bytes != old) {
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

EndState Run(Scene& scene, const std::vector<Fault>& faults, testsupport::faults::Lacks lacks) {
    const QStringList before = Entries(scene.work());
    EndState state;
    state.box = scene.Save(faults, lacks);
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
        parts << QString("%1: %2#%3 %4%5")
                     .arg(QString::fromStdString(fault.step))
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
            std::vector<testsupport::faults::Call> calls;
            int parents = 0;
            {
                Scene scene(way.way);
                parents = ParentsOf(scene.work());  // its cache is a sibling of the work folder
                if (scene.Save({}, way.lacks, &calls) != std::string())
                    QFAIL(way.name);
            }
            const EndOfCalls ends = Ends(way, parents);
            std::map<std::string, int> seen;
            for (const auto& [step, function] : calls) {
                const std::string key = step + ": " + function;
                const int nth = ++seen[key];
                const std::string call = key + "#" + std::to_string(nth);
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
                    AddRow({&way, {{step, function, nth, error}}, passes ? End::kNew : expected},
                           true, known);
                    ++rows;
                    if (gFull && !passes)  // the same call failing again when tried again
                        AddRow({&way, {{step, function, nth, error, 2}}, expected}, false, known);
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
        const EndState state = Run(scene, row.faults, row.way->lacks);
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
        const WayRow* ownName = &kWays[7];
        const std::vector<Row> rows = {
            // The rename fails and so does removing the file named for it.
            {rename,
             {{"name", "rename", 1, EIO}, {"name", "unlink", 1, EIO, 2}},
             kNotCreated,
             true},
            {hiddenRename,
             {{"name", "rename", 1, EIO}, {"name", "unlink", 1, EIO, 2}},
             kNotCreated,
             true},
            // The copy of the old bytes can't be removed after the save.
            {inPlace, {{"copy removed", "unlink", 2, EIO, 2}}, kNew, true},
            // The record can't be removed twice: the look for the file's copies after the save
            // removes it, as a record without its copy.
            {inPlace, {{"copy removed", "unlink", 1, EIO, 2}}, kNew},
            // Neither copies' folder can be synced after the removal.
            {inPlace, {{"copy removed", "fsync", 1, EIO, 2}}, kNew, true},
            // The write fails, and so does putting the old bytes back.
            {inPlace, {{"write", "pwrite", 1, EIO}, {"put back", "ftruncate", 1, EIO}}, kDamaged},
            {inPlace,
             {{"write", "pwrite", 1, ENOSPC}, {"put back", "fdatasync", 1, EIO}},
             kDamaged},
            {inPlace,
             {{"write", "ftruncate", 1, EIO},
              {"put back", "copy_file_range", 1, EIO},
              {"put back", "pread", 1, EIO}},
             kDamaged},
            // A new file made under its own name can't be written, nor removed again.
            {ownName,
             {{"own name", "pwrite", 1, EIO}, {"own name", "unlink", 1, EIO, 2}},
             kNotWritten,
             true},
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
