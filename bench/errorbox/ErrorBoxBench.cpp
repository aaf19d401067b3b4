// The central error box from the error to its closing, for an open error quoting a name of
// 20 bytes to 50 MB (a names-file line can be that long): the box lays out at most a screenful,
// so a huge name costs little more than copying it.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>

#include "Application.h"
#include "Errors.h"
#include "Events.h"
#include "Form.h"

namespace {

class BenchForm : public framework::TForm {
public:
    BenchForm() : TForm("Bench") {}
};

void BM_ErrorBox(benchmark::State& state) {
    const std::string message = "Cannot open file \"/tmp/" +
                                std::string(static_cast<size_t>(state.range(0)), 'x') +
                                "\". File name too long";
    BenchForm form;
    form.SetOuterSize(902, 693);
    form.Show();
    QApplication::processEvents();
    // Closes each box as soon as it is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    answer.start(0);
    for (auto _ : state)
        framework::Fire([&] { throw framework::EFOpenError(message); });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}

}  // namespace

BENCHMARK(BM_ErrorBox)->Arg(20)->Arg(1'000'000)->Arg(50'000'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    framework::TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
