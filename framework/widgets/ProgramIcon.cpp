/*
 * Puts off finding an icon until something needs it. ProgramIcon returns a QIcon over an engine
 * that holds just the theme name and the fallback file; the first call that needs the real icon
 * goes through Found, which runs FoundProgramIcon and keeps its result for the calls after it.
 */
#include "ProgramIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <optional>

namespace framework {

namespace {

class ProgramIconEngine final : public QIconEngine {
public:
    ProgramIconEngine(QString themeName, QString fallbackFile)
        : themeName_(std::move(themeName)), fallbackFile_(std::move(fallbackFile)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Found().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Found().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Found().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // QIcon takes the scale before the mode, where the engine's own call has it last.
        return Found().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Found().availableSizes(mode, state);
    }
    QString iconName() override { return Found().name(); }
    // Asked before anything draws it: answered without the lookup (there is always the image).
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("tagpad-program-icon"); }
    // The copy takes along an icon already found; a copy made before that searches for itself.
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }

private:
    const QIcon& Found() {
        if (!found_)
            found_ = FoundProgramIcon(themeName_, fallbackFile_);
        return *found_;
    }

    QString themeName_;
    QString fallbackFile_;
    std::optional<QIcon> found_;
};

}  // namespace

QIcon FoundProgramIcon(const QString& themeName, const QString& fallbackFile) {
    // A theme may list an icon it can't draw here (an SVG without Qt's SVG plugin).
    QIcon icon = QIcon::fromTheme(themeName);
    // A theme without the name gives a null pixmap too, so one trial drawing covers both a missing
    // icon and one that can't be drawn.
    if (icon.pixmap(QSize(48, 48)).isNull())
        icon = QIcon(fallbackFile);
    return icon;
}

QIcon ProgramIcon(const QString& themeName, const QString& fallbackFile) {
    // The QIcon takes ownership of the engine.
    return QIcon(new ProgramIconEngine(themeName, fallbackFile));
}

}  // namespace framework
