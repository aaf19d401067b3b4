#include "StdCtrls.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>

#include "AnsiQt.h"

namespace framework {
namespace {

// A push button whose caption always shows whole: the design's sizes were made for a narrow
// font, and where the font in use is wider the caption's letters are narrowed just enough to
// fit instead of being cut off at both ends.
class CaptionButton : public QPushButton {
public:
    void FitCaption() {
        // Measured first in the form's font as it is (no stretch asked, as for every other
        // control): an explicit 100 would be a font of its own, loaded for this alone.
        QFont font = this->font();
        font.setStretch(QFont::AnyStretch);
        QStyleOptionButton option;
        initStyleOption(&option);
        const int room =
            style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width() - 4;
        // Each narrower try loads a font of its own: a caption already fitted to the same room
        // in the same font is left as it is (the window fits each caption when it is set and
        // again when it is first shown).
        const QString fitted = text() + QChar(0) + font.key() + QChar(0) + QString::number(room);
        if (fitted == fitted_)
            return;
        fitted_ = fitted;
        // The widest of the stretches 98, 96 ... 60 that fits (60 where none does). Each try
        // loads a font, so the first is where an exact scaling would fit; the font's own narrow
        // face, where it has one, may not scale exactly, so each try is measured and the search
        // goes on from there in steps of 2.
        const int width = QFontMetrics(font).horizontalAdvance(text());
        if (width > room) {
            const auto fits = [&](int stretch) {
                font.setStretch(stretch);
                return QFontMetrics(font).horizontalAdvance(text()) <= room;
            };
            int stretch = std::clamp(room * 100 / width / 2 * 2, 60, 98);
            if (fits(stretch)) {
                while (stretch < 98 && fits(stretch + 2))
                    stretch += 2;
            } else {
                do
                    stretch -= 2;
                while (stretch > 60 && !fits(stretch));
            }
            font.setStretch(stretch);
        }
        fitting_ = true;
        setFont(font);
        fitting_ = false;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        FitCaption();
    }
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::FontChange && !fitting_)
            FitCaption();
    }

private:
    bool fitting_ = false;
    QString fitted_;
};

}  // namespace

TButton::TButton(TForm& owner)
    : TControl(owner, new CaptionButton), button_(static_cast<QPushButton*>(Widget())) {
    button_->setAutoDefault(false);
    QObject::connect(button_, &QPushButton::clicked, [this] { Fire(OnClick); });
}

std::string TButton::Caption() const {
    return FromQString(button_->text());
}
void TButton::SetCaption(const std::string& caption) {
    button_->setText(ToQString(caption));
    static_cast<CaptionButton*>(button_)->FitCaption();
}

TLabel::TLabel(TForm& owner) : TControl(owner, new QLabel), label_(static_cast<QLabel*>(Widget())) {
    // Shown as it is: a directory's name may hold "<", "&" or anything else.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(false);
    label_->setFocusPolicy(Qt::NoFocus);
}

std::string TLabel::Caption() const {
    return FromQString(label_->text());
}

void TLabel::SetCaption(const std::string& caption) {
    label_->setText(ToQString(caption));
    label_->resize(label_->sizeHint());
}

TEdit::TEdit(TForm& owner)
    : TControl(owner, new QLineEdit), edit_(static_cast<QLineEdit*>(Widget())) {}

std::string TEdit::Text() const {
    return FromQString(edit_->text());
}
void TEdit::SetText(const std::string& text) {
    edit_->setText(ToQString(text));
}

}  // namespace framework
