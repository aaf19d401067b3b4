// The main window on the screen it is run on, under a window manager that draws frames, the user
// played with real X input (xdotool). Where the work area is smaller than the window's design,
// the window fits it and its client area scrolls: every control the design shows can be brought
// into sight with the scroll bars and reached with the mouse, at its designed place and size on
// the area. On a screen that holds the design, nothing scrolls. Run at several screen sizes;
// TAGPAD_SCREENSHOTS=DIR keeps what each showed.
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "AnsiQt.h"
#include "FrameTestSupport.h"
#include "TagLibraryFiles.h"
#include "TestFiles.h"
#include "TestWindows.h"
#include "Unit1.h"
#include "Unit1Design.h"

using namespace testsupport;

namespace {

bool Xdo(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Moves the real pointer; xdotool's wait for the move would never end where it is already.
bool PointerTo(QPoint at) {
    return QCursor::pos() == at ||
           Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

// Counts the mouse presses that reach a widget or one of its parts (a list's viewport).
class Presses : public QObject {
public:
    explicit Presses(QWidget* widget) : widget_(widget) { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* receiver = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress && receiver &&
            (receiver == widget_ || widget_->isAncestorOf(receiver)))
            ++count;
        return false;
    }

private:
    QWidget* widget_;
};

const framework::TControlDesign& Design(const char* name) {
    return *std::find_if(std::begin(form1::kControls), std::end(form1::kControls),
                         [name](const auto& control) { return control.name == name; });
}

}  // namespace

class SmallScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(WriteTagLibrary(Folder(), TagLibraryFiles{.names = "a\r\nb\r\n",
                                                          .templates = "<a></a>\r\n<b></b>\r\n",
                                                          .descriptions = {{{"a", "A\r\n"}}}}));
    }
    void init() {
        {
            CurrentDirectoryScope scope(Folder());
            QVERIFY(scope.ok());
            form_ = std::make_unique<TForm1>();
        }
        QVERIFY(ShowActive(*form_));
        QTRY_VERIFY_WITH_TIMEOUT(frame_test::FrameExtents(Window()).top() > 0, 20000);
    }
    void cleanup() { form_.reset(); }

    // The whole frame lies on the work area, at the design's outer size or the work area's where
    // that is smaller; the controls are at their designed places and sizes; scroll bars only
    // where the window is smaller than what the controls cover.
    void fitsTheWorkArea() {
        const QSize outer(form1::kDesign.outerWidth, form1::kDesign.outerHeight);
        const QSize expected = outer.boundedTo(frame_test::WorkArea().size());
        QTRY_COMPARE_WITH_TIMEOUT(frame_test::FrameOnScreen(Window()).size(), expected, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            frame_test::WorkArea().contains(frame_test::FrameOnScreen(Window())), 20000);
        QVERIFY(HandlePendingEvents());
        Keep("start");

        QSize extent;
        for (const framework::TControlDesign& design : form1::kControls) {
            if (!framework::IsOnForm(design.kind))
                continue;
            const QWidget* control = form_->FindControl(design.name)->Widget();
            const QRect designed(design.left, design.top, design.width, design.height);
            if (design.kind == framework::TControlKind::Label)  // sized to its text
                QCOMPARE(control->pos(), designed.topLeft());
            else
                QCOMPARE(control->geometry(), designed);
            extent = extent.expandedTo(
                QSize(control->geometry().right() + 1, control->geometry().bottom() + 1));
        }
        const QSize client = Window()->size();
        const bool fits = extent.width() <= client.width() && extent.height() <= client.height();
        QCOMPARE(Bar(Qt::Vertical) != nullptr || Bar(Qt::Horizontal) != nullptr, !fits);
        if (outer == expected)
            QVERIFY(fits);  // a screen that holds the design: nothing scrolls
        // To a screen reader the window holds the same controls in the same order on any
        // screen; where it scrolls, its scroll bars follow them.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Window());
        QVERIFY(window);
        QStringList exposed;
        int scrollBars = 0;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            if (child->role() == QAccessible::ScrollBar) {
                ++scrollBars;
                continue;
            }
            QCOMPARE(scrollBars, 0);
            exposed << child->object()->objectName();
        }
        QStringList controls;
        for (const framework::TControlDesign& design : form1::kControls)
            if (framework::IsOnForm(design.kind))
                controls << QString::fromUtf8(design.name.data(), qsizetype(design.name.size()));
        QCOMPARE(exposed, controls);
        QCOMPARE(scrollBars,
                 int(Bar(Qt::Vertical) != nullptr) + int(Bar(Qt::Horizontal) != nullptr));
        // The scroll bars are the window's; the keyboard's Tab goes round the controls alone.
        for (QScrollBar* bar : Window()->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
            QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
    }

    // Each control the design shows, brought into sight with the scroll bars as the user does,
    // takes the mouse at its far corner: "Просмотр результата" is pressed, the data directory's
    // label is reached.
    void everyControlReachedWithTheMouse_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Button4", "Label1", "Button1", "Button2", "Button3", "Memo1",
                                 "Memo2", "Edit1", "ListBox1"})
            QTest::newRow(name) << name;
    }
    void everyControlReachedWithTheMouse() {
        QFETCH(QString, name);
        QWidget* control = form_->FindControl(name.toStdString())->Widget();
        // The buttons' clicks counted instead of run: no dialog, no preview window.
        int clicked = 0;
        for (framework::TButton* button :
             {form_->Button1, form_->Button2, form_->Button3, form_->Button4})
            button->OnClick = [&clicked, button, this] { clicked += button == form_->Button4; };
        Presses presses(control);
        // The far corner, a few pixels in; the label's whole text.
        const QPoint corner = control->rect().bottomRight() - QPoint(3, 3);
        QVERIFY(IntoSight(control, corner));
        QVERIFY(IntoSight(control, QPoint(3, 3)));
        QVERIFY(IntoSight(control, corner));
        Keep(name);

        const QPoint at =
            control->mapToGlobal(name == "Label1" ? control->rect().center() : corner);
        QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(at));
        QVERIFY(frame_test::WorkArea().contains(at));
        QVERIFY(PointerTo(at));
        QVERIFY(Xdo({"click", "1"}));
        QTRY_VERIFY(presses.count > 0);
        if (name == "Button4")
            QTRY_COMPARE(clicked, 1);
        // Still at its designed size, and its designed place relative to the others.
        const framework::TControlDesign& design = Design(name.toUtf8().constData());
        const framework::TControlDesign& edit = Design("Edit1");
        if (design.kind != framework::TControlKind::Label)
            QCOMPARE(control->size(), QSize(design.width, design.height));
        QCOMPARE(control->pos() - form_->Edit1->Widget()->pos(),
                 QPoint(design.left - edit.left, design.top - edit.top));
    }

    // The Tab key brings each control it goes to into sight, its top left corner first (the
    // hidden ones are out of sight by design: under the tag list, or no width at all).
    void tabBringsTheFocusIntoSight() {
        form_->Button1->Widget()->setFocus(Qt::TabFocusReason);
        for (const char* name : {"Button2", "Memo1", "Memo2", "Button3", "Button4", "Edit1",
                                 "DirectoryListBox1", "ListBox1", "ListBox2", "Button1"}) {
            QVERIFY(Xdo({"key", "Tab"}));
            QWidget* control = form_->FindControl(name)->Widget();
            QTRY_VERIFY2(
                QApplication::focusWidget() && (QApplication::focusWidget() == control ||
                                                control->isAncestorOf(QApplication::focusWidget())),
                name);
            QTRY_VERIFY2(Shown().contains(control->geometry().topLeft()), name);
        }
    }

    // Maximised, the window still lets every control be reached: the scroll bars follow its size.
    void maximisedStillScrolls() {
        form_->SetWindowState(framework::TWindowState::wsMaximized);
        QTRY_VERIFY_WITH_TIMEOUT(Window()->windowState() & Qt::WindowMaximized, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            frame_test::WorkArea().contains(frame_test::FrameOnScreen(Window())), 20000);
        QVERIFY(HandlePendingEvents());
        QWidget* button = form_->Button4->Widget();
        QVERIFY(IntoSight(button, button->rect().bottomRight() - QPoint(3, 3)));
        Keep("maximised");
        int clicked = 0;
        form_->Button4->OnClick = [&clicked] { ++clicked; };
        QVERIFY(PointerTo(button->mapToGlobal(button->rect().center())));
        QVERIFY(Xdo({"click", "1"}));
        QTRY_COMPARE(clicked, 1);
    }

private:
    QWidget* Window() const { return form_->Widget(); }
    std::string Folder() const { return dir_.path().toStdString(); }

    // The window's scroll bar of that orientation, when it shows one.
    QScrollBar* Bar(Qt::Orientation orientation) const {
        for (QScrollBar* bar : Window()->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
            if (bar->orientation() == orientation && bar->isVisible())
                return bar;
        return nullptr;
    }

    // The part of the client area that the scroll bars leave.
    QRect Shown() const {
        QRect shown = Window()->rect();
        if (QScrollBar* bar = Bar(Qt::Vertical))
            shown.setRight(bar->x() - 1);
        if (QScrollBar* bar = Bar(Qt::Horizontal))
            shown.setBottom(bar->y() - 1);
        return shown;
    }

    // Turns the wheel over the scroll bars with the real mouse until `local` in `control` is in
    // sight; false when it can't be brought there.
    bool IntoSight(QWidget* control, QPoint local) {
        for (int turns = 0; turns < 100; ++turns) {
            const QPoint at = control->mapTo(Window(), local);
            const QRect shown = Shown();
            if (shown.contains(at))
                return true;
            const bool down = at.y() < shown.top() || at.y() > shown.bottom();
            QScrollBar* bar = Bar(down ? Qt::Vertical : Qt::Horizontal);
            if (!bar)
                return false;
            const bool further = down ? at.y() > shown.bottom() : at.x() > shown.right();
            const int before = bar->value();
            if (!PointerTo(bar->mapToGlobal(bar->rect().center())) ||
                !Xdo({"click", further ? "5" : "4"}))
                return false;
            if (!QTest::qWaitFor([&] { return bar->value() != before; }, 5000))
                return false;
        }
        return false;
    }

    // Keeps a picture of the screen for the record, when asked to (TAGPAD_SCREENSHOTS).
    void Keep(const QString& what) const {
        const QString folder = qEnvironmentVariable("TAGPAD_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        // Drawn as the user sees it: the scrolled area painted.
        if (!HandlePendingEvents())
            return;
        QTest::qWait(300);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QProcess::execute("import", {"-window", "root",
                                     QStringLiteral("%1/main-window-%2x%3-%4.png")
                                         .arg(folder)
                                         .arg(screen.width())
                                         .arg(screen.height())
                                         .arg(what)});
    }

    TemporaryFolder dir_;
    std::unique_ptr<TForm1> form_;
};

TAGPAD_UI_TEST_MAIN(SmallScreenTest)
#include "SmallScreenTest.moc"
