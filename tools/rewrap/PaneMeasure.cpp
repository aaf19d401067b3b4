/*
 * Shows a real memo once, in the constructor, and keeps the editor's font and the pixel width left
 * for text. Later width questions are answered from those two values without going back to the
 * widgets.
 */
#include "PaneMeasure.h"

#include <Qsci/qsciscintillabase.h>

#include <QFontMetrics>
#include <QTest>

#include "Form.h"
#include "Memo.h"

namespace rewrap {
namespace {

// The description pane's size in the main window's design.
constexpr int kPaneWidth = 401;
constexpr int kPaneHeight = 193;

class MeasureForm : public framework::TForm {
public:
    MeasureForm() : TForm("Rewrap") {}
};

}  // namespace

PaneMeasure::PaneMeasure()
    : form_(std::make_unique<MeasureForm>()), pane_(std::make_unique<framework::TMemo>(*form_)) {
    form_->SetOuterSize(kPaneWidth + 20, kPaneHeight + 20);
    pane_->SetBounds(0, 0, kPaneWidth, kPaneHeight);
    form_->Show();
    // A timeout only warns; the measurements below still run.
    if (!QTest::qWaitForWindowExposed(form_->Widget()))
        qWarning("the pane was not shown: its width is its design width less the scroll bar");
    auto* editor = qobject_cast<QsciScintillaBase*>(pane_->Widget());
    font_ = editor->font();
    // The viewport already leaves out the scroll bar, so only the text margins come off: a
    // 380-pixel viewport with margins of 1 and 1 would give 378.
    room_ = editor->viewport()->width() -
            static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT)) -
            static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINRIGHT));
}

PaneMeasure::~PaneMeasure() = default;

int PaneMeasure::Width(const QString& line) const {
    return QFontMetrics(font_).horizontalAdvance(line);
}

}  // namespace rewrap
