// Filling the tag list from its file and drawing it: the bundled library's size and a
// million tags.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "Form.h"
#include "ListBox.h"

namespace {

// TForm's constructor is protected, so a form can only be made through a derived class such as
// this one.
class BenchForm : public framework::TForm {
public:
    BenchForm() : TForm("Bench") {}
};

void BM_ListBoxFill(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/names.txt";
    {
        std::ofstream names(path, std::ios::binary);
        char line[32];
        for (int64_t i = 0; i < state.range(0); ++i) {
            // Each line is 12 bytes, as tag0000042 with its CR LF, so it fits the 32-byte buffer.
            std::snprintf(line, sizeof line, "tag%07ld\r\n", static_cast<long>(i));
            names << line;
        }
    }
    BenchForm form;
    form.SetOuterSize(902, 693);
    framework::TListBox list(form);
    list.SetBounds(0, 464, 273, 201);
    // Shown and settled before the timed loop, so the window's first appearance isn't measured.
    form.Show();
    QApplication::processEvents();
    auto* view = static_cast<QListView*>(list.Widget());
    for (auto _ : state) {
        list.Items().LoadFromFile(path);
        QApplication::processEvents();  // the list lays its rows out
        // repaint draws at once; update would only queue the drawing, which could then fall
        // outside this pass.
        view->viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ListBoxFill)->Arg(110)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The platform must be chosen before QApplication is constructed, which is when Qt loads the
    // platform plugin.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
