// The yardstick for the program's start-up: the same main window built from stock Qt widgets
// straight from its design, with the tag library read into its two lists, and nothing else (no
// editor component, no icon, no preview window, no framework of ours).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "Unit1Design.h"

namespace {

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The lines of one of the library's list files, in the current directory.
QStringList LibraryLines(const char* utf8Name) {
    QFile file(QString::fromUtf8(utf8Name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QWidget* StockControl(const framework::TControlDesign& design, QWidget* window) {
    using enum framework::TControlKind;
    switch (design.kind) {
        case Label:
            return new QLabel(Text(design.text), window);
        case Button:
            return new QPushButton(Text(design.text), window);
        case Memo: {
            auto* memo = new QPlainTextEdit(Text(design.text), window);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return memo;
        }
        case Edit:
            return new QLineEdit(Text(design.text), window);
        case DirectoryListBox: {
            auto* list = new QListWidget(window);
            list->addItems(QDir::currentPath().split('/'));
            return list;
        }
        case ListBox: {
            auto* list = new QListWidget(window);
            list->setUniformItemSizes(true);
            list->addItems(LibraryLines(design.name == "ListBox1" ? "Теги.txt" : "Тег.txt"));
            return list;
        }
        case SaveDialog:
        case OpenDialog:
            break;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(Text(form1::kDesign.caption));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    window.setFont(font);
    for (const framework::TControlDesign& design : form1::kDesign.controls)
        if (QWidget* control = StockControl(design, &window)) {
            control->setGeometry(design.left, design.top, design.width, design.height);
            if (design.kind == framework::TControlKind::Label)
                control->adjustSize();
        }
    window.resize(form1::kDesign.outerWidth, form1::kDesign.outerHeight);
    window.show();
    return application.exec();
}
