// The description pane as the main window builds it, measured: the font its text is drawn in and
// the width its lines have without scrolling sideways.
#pragma once

#include <QFont>
#include <QString>
#include <memory>

namespace framework {
class TForm;
class TMemo;
}  // namespace framework

namespace rewrap {

class PaneMeasure {
public:
    // Builds a pane of the description pane's design size on a window of its own and shows it.
    PaneMeasure();
    ~PaneMeasure();

    const QFont& Font() const { return font_; }
    // The viewport's width less the text's own margins inside it, in pixels.
    int Room() const { return room_; }
    int Width(const QString& line) const;
    bool Fits(const QString& line) const { return Width(line) <= room_; }

private:
    std::unique_ptr<framework::TForm> form_;
    std::unique_ptr<framework::TMemo> pane_;
    QFont font_;
    int room_ = 0;
};

}  // namespace rewrap
