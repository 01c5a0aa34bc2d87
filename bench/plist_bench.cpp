// Property-list reading and writing speed on one dictionary of many keys
// (an action record of n entries "kNNNNNNN = N;"), beside a reference
// measured in the same run: splitting the same text into its lines and
// putting each key and number into a QHash, the least a reader that keeps
// every key looked up by name must do.

#include "PropertyListText.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

QString recordText(int keys)
{
    QString text = QStringLiteral("{\n");
    text.reserve(qsizetype(keys) * 24);
    for (int i = 0; i < keys; ++i)
        text += QStringLiteral("    k%1 = %2;\n").arg(i, 7, 10, QLatin1Char('0')).arg(i);
    text += QLatin1Char('}');
    return text;
}

void BM_PropertyListRead(benchmark::State &state)
{
    const QString text = recordText(int(state.range(0)));
    for (auto _ : state) {
        PropertyList value = propertyListFromText(text);
        benchmark::DoNotOptimize(value);
        if (value.keys().size() != state.range(0))
            state.SkipWithError("wrong number of keys");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PropertyListWrite(benchmark::State &state)
{
    const PropertyList value = propertyListFromText(recordText(int(state.range(0))));
    for (auto _ : state) {
        QString text = textFromPropertyList(value);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SplitIntoQHash(benchmark::State &state)
{
    const QString text = recordText(int(state.range(0)));
    for (auto _ : state) {
        QHash<QString, double> hash;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals < 0)
                continue;
            hash.insert(line.left(equals).trimmed(), line.mid(equals + 1).chopped(1).toDouble());
        }
        benchmark::DoNotOptimize(hash);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_PropertyListRead)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyListWrite)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitIntoQHash)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
