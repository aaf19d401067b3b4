// bench_report GOALS RESULT.json...
//
// Prints one table: what was measured, the figure, its side-by-side baseline, their ratio and
// the goal, from the benchmarks' JSON results and a goals table. Each line of the goals table
// holds, separated by tabs: what is measured; the figure; the baseline or "-"; the goal.
// A figure or baseline is a benchmark's name, optionally followed by ":counter" to read one of
// its counters instead of its real time (in ms). A goal "<=N" bounds the ratio to the baseline,
// or the figure itself when there is no baseline; a goal "-" reports the figure alone.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

namespace {

struct Figure {
    bool found = false;
    double value = 0;
    QString unit;
};

double ToMilliseconds(double time, const QString& unit) {
    if (unit == "ns")
        return time / 1e6;
    if (unit == "us")
        return time / 1e3;
    if (unit == "s")
        return time * 1e3;
    return time;
}

Figure Lookup(const QMap<QString, QJsonObject>& results, const QString& reference) {
    const QString name = reference.section(':', 0, 0);
    const QString counter = reference.section(':', 1);
    // A name stands for itself or, when unique, for the one run whose name it begins.
    auto found = results.find(name);
    if (found == results.end()) {
        for (auto it = results.begin(); it != results.end(); ++it) {
            if (!it.key().startsWith(name + "/"))
                continue;
            if (found != results.end())
                return {};
            found = it;
        }
    }
    if (found == results.end())
        return {};
    if (counter.isEmpty()) {
        return {true,
                ToMilliseconds(found->value("real_time").toDouble(),
                               found->value("time_unit").toString()),
                "ms"};
    }
    if (!found->contains(counter))
        return {};
    return {true, found->value(counter).toDouble(), counter};
}

QString Format(const Figure& figure) {
    if (!figure.found)
        return "not run";
    return QString::number(figure.value, 'g', 4) + " " + figure.unit;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_report GOALS RESULT.json...\n");
        return 2;
    }

    QMap<QString, QJsonObject> results;
    for (const QString& path : args.mid(2)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto benchmarks = QJsonDocument::fromJson(file.readAll())["benchmarks"].toArray();
        for (const auto& entry : benchmarks) {
            const QJsonObject benchmark = entry.toObject();
            // Repeated runs: the median stands for the benchmark.
            const QString aggregate = benchmark.value("aggregate_name").toString();
            if (!aggregate.isEmpty() && aggregate != "median")
                continue;
            results[benchmark.value("run_name").toString(benchmark.value("name").toString())] =
                benchmark;
        }
    }

    QFile goals(args[1]);
    if (!goals.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "bench_report: can't read %s\n", qPrintable(args[1]));
        return 2;
    }
    QTextStream out(stdout);
    out << "| measured | figure | baseline | ratio | goal | met |\n";
    out << "|---|---|---|---|---|---|\n";
    int goalsMet = 0, goalsMissed = 0, notRun = 0;
    while (!goals.atEnd()) {
        const QString line = QString::fromUtf8(goals.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList cells = line.split('\t', Qt::SkipEmptyParts);
        if (cells.size() != 4)
            continue;
        const Figure figure = Lookup(results, cells[1]);
        const bool hasBaseline = cells[2] != "-";
        const Figure baseline = hasBaseline ? Lookup(results, cells[2]) : Figure{};
        const bool hasGoal = cells[3] != "-";
        const double limit = cells[3].mid(2).toDouble();
        QString ratio = "-";
        double compared = figure.value;
        if (hasBaseline && figure.found && baseline.found && baseline.value > 0) {
            compared = figure.value / baseline.value;
            ratio = QString::number(compared, 'f', 2);
        }
        const bool measurable = figure.found && (!hasBaseline || baseline.found);
        const bool met = measurable && compared <= limit;
        if (hasGoal && measurable)
            ++(met ? goalsMet : goalsMissed);
        if (hasGoal && !measurable)
            ++notRun;
        out << "| " << cells[0] << " | " << Format(figure) << " | "
            << (hasBaseline ? Format(baseline) : QString("-")) << " | " << ratio << " | "
            << (hasBaseline && hasGoal ? "ratio " : "") << cells[3] << " | "
            << (!measurable ? "not run"
                : !hasGoal  ? "-"
                : met       ? "yes"
                            : "NO")
            << " |\n";
    }
    out << "\n"
        << goalsMet << " goals met, " << goalsMissed << " missed, " << notRun << " not run\n";
    out.flush();
    return 0;
}
